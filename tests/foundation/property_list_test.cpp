#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/foundation/ValueJson.h"
#include "platform/runtime/NSException.h"
#include "tests/foundation/BinaryLists.h"
#include "tests/foundation/TestFiles.h"

namespace {
using testfiles::appendBigEndian;
using testfiles::arrayObject;
using testfiles::binaryList;
using testfiles::binaryListAt;
using testfiles::bytesOf;
using testfiles::kMeasureMemory;
using testfiles::markerWithCount;

// `depth` arrays and dictionaries, each holding the next, around a string: a dictionary of one key
// (as a preferences file's top level is) holding arrays nested `depth - 1` deep.
std::vector<uint8_t> nestedBinary(size_t depth) {
  std::vector<uint8_t> top = markerWithCount(0xD0, 1);
  appendBigEndian(top, 1, 4);
  appendBigEndian(top, 2, 4);
  std::vector<std::vector<uint8_t>> objects{top, {0x51, 'k'}};
  for (size_t i = 1; i < depth; ++i) objects.push_back(arrayObject({i + 2}, 4));
  objects.push_back({0x54, 'd', 'e', 'e', 'p'});
  return binaryList(objects, 0, 4);
}

std::vector<uint8_t> nestedXml(size_t depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
  for (size_t i = 1; i < depth; ++i) text += "<array>";
  text += "<string>deep</string>";
  for (size_t i = 1; i < depth; ++i) text += "</array>";
  return bytesOf(text + "</dict></plist>");
}

// A chain of `links` arrays, each holding the one before it (the first is empty), every link also listed
// in one flat array, the root. The chain is met at depth 2 at most, yet the root is links + 1 tall.
std::vector<uint8_t> sharedChain(size_t links) {
  std::vector<uint64_t> all;
  for (uint64_t i = 1; i <= links; ++i) all.push_back(i);
  std::vector<std::vector<uint8_t>> objects{arrayObject(all, 2), arrayObject({}, 2)};
  for (uint64_t i = 2; i <= links; ++i) objects.push_back(arrayObject({i - 1}, 2));
  return binaryList(objects, 0, 2);
}

// Object i is [i+1, i+1]: a few bytes that expand to 2^levels values when shared references are copied.
std::vector<uint8_t> doublingBinary(size_t levels) {
  std::vector<std::vector<uint8_t>> objects;
  for (size_t i = 0; i < levels; ++i) objects.push_back(arrayObject({i + 1, i + 1}, 1));
  objects.push_back({0x09});
  return binaryList(objects, 0, 1);
}

// One array of `count` references to one small integer.
std::vector<uint8_t> flatShared(size_t count) {
  return binaryList({arrayObject(std::vector<uint64_t>(count, 1), 4), {0x10, 0x05}}, 0, 4);
}

TEST(PropertyList, ReadsWhatPlistlibWroteInBothForms) {
  for (const char* name : {"defaults-binary.plist", "defaults-xml.plist"}) {
    auto root = as<NSDictionary>(PropertyList::read(testfiles::fixture(name)));
    ASSERT_TRUE(root) << name;
    EXPECT_TRUE(isEqual(root->objectForKey("launches"), NSNumber::make(int64_t{3}))) << name;
    EXPECT_TRUE(as<NSData>(root->objectForKey("cached-identity"))) << name;
  }
}

TEST(PropertyList, XmlUidDictionariesAndBinaryUidsReadAlike) {
  auto binary = as<NSDictionary>(PropertyList::read(testfiles::fixture("identity-all.archive")));
  auto xml = as<NSDictionary>(PropertyList::read(testfiles::fixture("identity-all-xml.archive")));
  ASSERT_TRUE(binary && xml);
  EXPECT_TRUE(isEqual(binary, xml));
  auto top = as<NSDictionary>(xml->objectForKey("$top"));
  ASSERT_TRUE(top);
  EXPECT_TRUE(as<PlistUID>(top->objectForKey("root")));
  // Only a dictionary of the one key CF$UID with an integer is a UID.
  auto two = as<NSDictionary>(PropertyList::read(bytesOf(
      "<plist><dict><key>CF$UID</key><integer>1</integer><key>x</key><true/></dict></plist>")));
  EXPECT_TRUE(two && two->count() == 2);
}

TEST(PropertyList, WritesAndReadsBackEveryValueKind) {
  auto value = NSDictionary::make({
      {NSString::make("text"), NSString::make("h\xC3\xA9llo")},
      {NSString::make("data"), NSData::make({0, 1, 255})},
      {NSString::make("int"), NSNumber::make(int64_t{-5})},
      {NSString::make("big"), NSNumber::make(int64_t{1} << 40)},
      {NSString::make("real"), NSNumber::make(2.5)},
      {NSString::make("bool"), NSNumber::make(true)},
      {NSString::make("date"), std::make_shared<NSDate>(3600.0)},  // the XML form keeps whole seconds
      {NSString::make("uid"), std::make_shared<PlistUID>(7)},
      {NSString::make("list"), NSArray::make({NSString::make("a"), NSArray::make({})})},
  });
  Id fromBinary = PropertyList::read(PropertyList::writeBinary(value));
  Id fromXml = PropertyList::read(bytesOf(PropertyList::writeXml(value)));
  EXPECT_TRUE(isEqual(fromBinary, value));
  EXPECT_TRUE(isEqual(fromXml, value));
  EXPECT_TRUE(as<NSNumber>(as<NSDictionary>(fromBinary)->objectForKey("bool"))->isBool());
}

TEST(PropertyList, WritingRefusesWhatAListCannotHold) {
  EXPECT_THROW(PropertyList::writeBinary(nullptr), NSException);
  EXPECT_THROW(PropertyList::writeBinary(NSArray::make({NSNull::null()})), NSException);
  EXPECT_THROW(PropertyList::writeBinary(std::make_shared<NSDate>(1e300)), NSException);
  EXPECT_THROW(PropertyList::writeXml(NSDictionary::make({{NSNumber::make(int64_t{1}), NSString::make("x")}})),
               NSException);
  Id deep = NSArray::make({});
  for (size_t i = 0; i < PropertyList::kMaxDepth; ++i) deep = NSArray::make({deep});
  EXPECT_THROW(PropertyList::writeBinary(deep), NSException);
  // The library would write it as a negative number.
  EXPECT_THROW(PropertyList::writeBinary(NSNumber::make(uint64_t{1} << 63)), NSException);
}

TEST(PropertyList, RefusesDamagedAndHostileInput) {
  auto valid = PropertyList::writeBinary(NSArray::make({NSString::make("a"), NSNumber::make(int64_t{1})}));
  auto truncated = std::vector<uint8_t>(valid.begin(), valid.end() - 5);
  auto badRef = valid;
  badRef[valid.size() - 32 + 7] = 8;  // reference width beyond the object bytes
  static const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } kCases[] = {
      {"empty", [] { return std::vector<uint8_t>(); }},
      {"not a list", [] { return bytesOf("hello, world"); }},
      {"header only", [] { return bytesOf("bplist00"); }},
      {"truncated", [&] { return truncated; }},
      {"reference width", [&] { return badRef; }},
      {"reference out of range", [] { return binaryList({arrayObject({5}, 1)}, 0, 1); }},
      {"top out of range", [] { return binaryList({{0x08}}, 3, 1); }},
      {"unknown marker", [] { return binaryList({{0x70}}, 0, 1); }},
      {"string past its end", [] { return binaryList({{0x5F, 0x10, 0xFF}}, 0, 1); }},
      {"non-string key", [] { return binaryList({{0xD1, 1, 1}, {0x10, 1}}, 0, 1); }},
      {"cycle", [] { return binaryList({arrayObject({0}, 1)}, 0, 1); }},
      {"cycle through two", [] { return binaryList({arrayObject({1}, 1), arrayObject({0}, 1)}, 0, 1); }},
      {"nested 100000 deep", [] { return nestedBinary(100000); }},
      {"XML nested 100000 deep", [] { return nestedXml(100000); }},
      {"nested one deeper than the limit", [] { return nestedBinary(PropertyList::kMaxDepth + 1); }},
      {"XML nested one deeper than the limit", [] { return nestedXml(PropertyList::kMaxDepth + 1); }},
      // Met at a shallow place first, then shared: counted as tall as it is.
      {"a shared chain one taller than the limit", [] { return sharedChain(PropertyList::kMaxDepth); }},
      {"a set", [] { return binaryList({{0xC0}}, 0, 1); }},
      // Objects that no writer lays out: they would let a small list claim the same bytes again and again.
      {"one object under two offsets", [] { return binaryListAt({0xA2, 1, 2, 0x43, 'a', 'b', 'c'}, {0, 3, 3}, 0, 1); }},
      {"an object inside another", [] { return binaryListAt({0xA2, 1, 2, 0x43, 0x41, 'x', 'y'}, {0, 3, 4}, 0, 1); }},
      {"an array of itself and more", [] { return binaryListAt({0xA2, 1, 1, 0xA1, 1}, {0, 0}, 0, 1); }},
      {"unterminated XML", [] { return bytesOf("<plist><dict><key>a</key>"); }},
  };
  for (const auto& c : kCases) EXPECT_THROW(PropertyList::read(c.bytes()), NSException) << c.name;
}

// Both forms count the arrays and dictionaries on a path, as JSON does: the value inside the innermost
// adds no level. Whatever is read converts to JSON and is written back in either form.
TEST(PropertyList, NestingUpToTheLimitIsReadInEitherFormAndWrittenBack) {
  static const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } kCases[] = {
      {"nested 10 deep", [] { return nestedBinary(10); }},
      {"XML nested 10 deep", [] { return nestedXml(10); }},
      {"nested as deep as the limit", [] { return nestedBinary(PropertyList::kMaxDepth); }},
      {"XML nested as deep as the limit", [] { return nestedXml(PropertyList::kMaxDepth); }},
  };
  for (const auto& c : kCases) {
    try {
      const Id value = PropertyList::read(c.bytes());
      toJson(value);
      EXPECT_TRUE(isEqual(PropertyList::read(PropertyList::writeBinary(value)), value)) << c.name;
      EXPECT_TRUE(isEqual(PropertyList::read(bytesOf(PropertyList::writeXml(value))), value)) << c.name;
    } catch (const NSException& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
  // Not written back: writing copies its shared links out, 131,000 values.
  EXPECT_NO_THROW(toJson(PropertyList::read(sharedChain(PropertyList::kMaxDepth - 1))));
}

// Every integer from INT64_MIN to UINT64_MAX is read as the number it is (writers keep those above
// INT64_MAX in sixteen bytes), and any other is refused, as the XML form does.
TEST(PropertyList, BinaryIntegersAreReadAsTheNumbersTheyAre) {
  using Number = NSNumber::Storage;
  auto sixteen = [](uint64_t high, uint64_t low) {
    std::vector<uint8_t> object{0x14};
    appendBigEndian(object, high, 8);
    appendBigEndian(object, low, 8);
    return binaryList({object}, 0, 1);
  };
  static const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<Number> value;  // none: refused
  } kCases[] = {
      {"UINT64_MAX", sixteen(0, UINT64_MAX), Number(UINT64_MAX)},
      {"2^63", sixteen(0, uint64_t{1} << 63), Number(uint64_t{1} << 63)},
      {"INT64_MAX in sixteen bytes", sixteen(0, INT64_MAX), Number(int64_t{INT64_MAX})},
      {"-1 in sixteen bytes", sixteen(UINT64_MAX, UINT64_MAX), Number(int64_t{-1})},
      {"INT64_MIN in sixteen bytes", sixteen(UINT64_MAX, uint64_t{1} << 63), Number(int64_t{INT64_MIN})},
      {"-1 in eight bytes", binaryList({{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 0, 1),
       Number(int64_t{-1})},
      {"255 in one byte", binaryList({{0x10, 0xFF}}, 0, 1), Number(int64_t{255})},
      {"2^64", sixteen(1, 0), std::nullopt},
      {"below INT64_MIN", sixteen(UINT64_MAX, INT64_MAX), std::nullopt},
  };
  for (const auto& c : kCases) {
    if (!c.value) {
      EXPECT_THROW(PropertyList::read(c.bytes), NSException) << c.name;
      continue;
    }
    auto number = as<NSNumber>(PropertyList::read(c.bytes));
    ASSERT_TRUE(number) << c.name;
    EXPECT_EQ(number->value(), *c.value) << c.name;
  }
}

TEST(PropertyList, AnObjectReferredToTwiceIsReadOnceAndShared) {
  constexpr size_t kLevels = 64;  // 2^64 values, were shared references copied out
  Id value = PropertyList::read(doublingBinary(kLevels));
  for (size_t level = 0; level < kLevels; ++level) {
    auto array = as<NSArray>(value);
    ASSERT_TRUE(array && array->count() == 2) << level;
    ASSERT_EQ(array->objects()[0], array->objects()[1]) << level;
    value = array->objects()[0];
  }
  EXPECT_TRUE(isEqual(value, NSNumber::make(true)));
}

// Strings always hold valid UTF-8, whatever bytes the list holds.
TEST(PropertyList, TextComesOutAsValidUtf8) {
  static const struct {
    const char* name;
    std::vector<uint8_t> object;
    std::string text;
  } kCases[] = {
      {"ASCII", {0x52, 'h', 'i'}, "hi"},
      {"ASCII string with high bytes", {0x53, 'a', 0xFF, 0x80}, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-16", {0x62, 0x00, 0xE9, 0x20, 0xAC}, "\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16 surrogate pair", {0x62, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
      {"UTF-16 lone high surrogate", {0x62, 0xD8, 0x3D, 0x00, 'a'}, "\xEF\xBF\xBD" "a"},
      {"UTF-16 lone low surrogate", {0x61, 0xDE, 0x00}, "\xEF\xBF\xBD"},
      {"UTF-16 high surrogate at the end", {0x62, 0x00, 'a', 0xD8, 0x3D}, "a\xEF\xBF\xBD"},
      {"NUL", {0x53, 'a', 0, 'b'}, std::string("a\0b", 3)},
  };
  for (const auto& c : kCases) {
    const Id value = PropertyList::read(binaryList({c.object}, 0, 1));
    const std::string* text = stringValue(value);
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(*text, c.text) << c.name;
    // The same bytes as a dictionary key.
    auto dictionary = as<NSDictionary>(PropertyList::read(binaryList({{0xD1, 1, 2}, c.object, {0x09}}, 0, 1)));
    ASSERT_TRUE(dictionary) << c.name;
    EXPECT_TRUE(dictionary->objectForKey(c.text)) << c.name;
  }
}

TEST(PropertyList, ALaterDuplicateKeyReplacesTheEarlierValueInItsPlace) {
  auto dictionary = as<NSDictionary>(PropertyList::read(
      binaryList({{0xD3, 1, 2, 1, 3, 4, 5}, {0x51, 'a'}, {0x51, 'b'}, {0x10, 1}, {0x10, 2}, {0x10, 3}}, 0, 1)));
  ASSERT_TRUE(dictionary);
  ASSERT_EQ(dictionary->count(), 2u);
  EXPECT_TRUE(isEqual(dictionary->entries()[0].first, NSString::make("a")));
  EXPECT_TRUE(isEqual(dictionary->entries()[0].second, NSNumber::make(int64_t{5 - 2})));
  EXPECT_TRUE(isEqual(dictionary->objectForKey("b"), NSNumber::make(int64_t{2})));
}

// Memory grows with the list's size, never beyond a small multiple of it: the list's own bytes and the
// values read from them stay within 22 times its size, plus a constant. The cases are the cheapest bytes
// per value that a list can have: one-byte references to one value, and the smallest distinct objects,
// whose references and offsets are three bytes wide at the least once a list holds more than 65,536
// objects. The worst is one-byte data (the object, its own small buffer, and 16-byte references to it
// from the list it sits in and from the reader's table of objects, for 8 bytes of the list).
TEST(PropertyList, MemoryStaysWithinASmallMultipleOfTheListsSize) {
  // A million values make each list large beside what the measurement itself may move. Under the
  // sanitizers, which measure nothing, the lists are only read back: enough values that three-byte
  // references are the narrowest a writer could use.
  constexpr size_t kCount = kMeasureMemory ? 1'000'000 : 70'000;
  // kCount copies of `object`, with references and offsets `width` bytes wide.
  auto distinct = [](std::vector<uint8_t> object, int width = 4) {
    std::vector<uint64_t> offsets{0};
    std::vector<uint64_t> refs;
    for (size_t i = 1; i <= kCount; ++i) refs.push_back(i);
    std::vector<uint8_t> objects = arrayObject(refs, width);
    for (size_t i = 0; i < kCount; ++i) {
      offsets.push_back(objects.size());
      objects.insert(objects.end(), object.begin(), object.end());
    }
    return binaryListAt(objects, offsets, 0, width, width);
  };
  auto xmlArray = [](const std::string& element) {
    std::string text = "<plist><array>";
    for (size_t i = 0; i < kCount; ++i) text += element;
    return bytesOf(text + "</array></plist>");
  };
  static const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } kCases[] = {
      {"references to one value",
       [] { return binaryList({arrayObject(std::vector<uint64_t>(kCount, 1), 1), {0x08}}, 0, 1); }},
      {"small integers", [&] { return distinct({0x10, 7}); }},
      {"empty strings", [&] { return distinct({0x50}); }},
      {"empty arrays", [&] { return distinct({0xA0}); }},
      {"empty arrays, three-byte references and offsets", [&] { return distinct({0xA0}, 3); }},
      {"one-byte data", [&] { return distinct({0x41, 'x'}); }},
      {"one-byte data, three-byte references and offsets", [&] { return distinct({0x41, 'x'}, 3); }},
      {"empty XML data", [&] { return xmlArray("<data/>"); }},
  };
  for (const auto& c : kCases) {
    const std::vector<uint8_t> bytes = c.bytes();
    testfiles::resetPeakResident();
    long before = testfiles::residentKiB();
    auto root = as<NSArray>(PropertyList::read(bytes));
    ASSERT_TRUE(root && root->count() == kCount) << c.name;
    if (kMeasureMemory) {
      const long listKiB = static_cast<long>(bytes.size() / 1024);
      const long grownKiB = testfiles::peakResidentSinceResetKiB() - before;
      EXPECT_LT(listKiB + grownKiB, 22 * listKiB + 4 * 1024) << c.name;
    }
  }
}

// A list that memory cannot hold is refused as any list that cannot be used, in either form; with room,
// the same list is read.
TEST(PropertyList, AListThatMemoryCannotHoldIsRefused) {
  if (!kMeasureMemory) GTEST_SKIP() << "the sanitizers end the process when an allocation fails";
  constexpr size_t kCount = 4'000'000;  // 64 MiB of references to values
  static const struct {
    const char* name;
    std::vector<uint8_t> (*bytes)();
  } kCases[] = {
      {"binary", [] { return binaryList({arrayObject(std::vector<uint64_t>(kCount, 1), 1), {0x08}}, 0, 1); }},
      {"XML",
       [] {
         std::string text = "<plist><array>";
         for (size_t i = 0; i < kCount; ++i) text += "<true/>";
         return bytesOf(text + "</array></plist>");
       }},
  };
  for (const auto& c : kCases) {
    const std::vector<uint8_t> bytes = c.bytes();
    {
      testfiles::AddressSpaceLimit limit(size_t{16} << 20);
      EXPECT_THROW(PropertyList::read(bytes), NSException) << c.name;
    }
    auto root = as<NSArray>(PropertyList::read(bytes));
    EXPECT_TRUE(root && root->count() == kCount) << c.name << " with room";
  }
}

// Reading is linear in the number of values: sixteen times the values take about sixteen times as long (a
// few times that once they outgrow the processor's caches), far from the two hundred and fifty-six of a
// quadratic reader.
TEST(PropertyList, ReadingTimeGrowsLinearlyWithTheValues) {
  const std::vector<uint8_t> small = flatShared(50'000), large = flatShared(800'000);
  const double ratio = testfiles::fastestRatio([&] { PropertyList::read(large); },
                                               [&] { PropertyList::read(small); });
  EXPECT_LT(ratio, 64.0);
}
}  // namespace
