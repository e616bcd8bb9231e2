#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/runtime/NSException.h"
#include "tests/foundation/TestFiles.h"

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;  // the sanitizer's own bookkeeping would be counted
#else
constexpr bool kMeasureMemory = true;
#endif

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A binary property list from hand-made objects: each entry is one object's encoded bytes, references
// `refSize` wide. Lets the tests build what no well-behaved writer would.
std::vector<uint8_t> binaryList(const std::vector<std::vector<uint8_t>>& objects, uint64_t top, int refSize) {
  std::vector<uint8_t> out = bytesOf("bplist00");
  std::vector<uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), object.begin(), object.end());
  }
  auto putBE = [&](uint64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
  };
  uint64_t table = out.size();
  for (uint64_t offset : offsets) putBE(offset, 4);
  out.insert(out.end(), 6, 0);
  out.push_back(4);
  out.push_back(static_cast<uint8_t>(refSize));
  putBE(objects.size(), 8);
  putBE(top, 8);
  putBE(table, 8);
  return out;
}

// An array object of the given references.
std::vector<uint8_t> arrayObject(const std::vector<uint64_t>& refs, int refSize) {
  std::vector<uint8_t> out;
  if (refs.size() < 15) {
    out.push_back(static_cast<uint8_t>(0xA0 | refs.size()));
  } else {
    out.push_back(0xAF);
    out.push_back(0x13);
    for (int k = 7; k >= 0; --k) out.push_back(static_cast<uint8_t>(refs.size() >> (8 * k)));
  }
  for (uint64_t ref : refs) {
    for (int k = refSize - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(ref >> (8 * k)));
  }
  return out;
}

// Arrays nested `depth` deep, each holding the next.
std::vector<uint8_t> nestedBinary(size_t depth) {
  std::vector<std::vector<uint8_t>> objects;
  for (size_t i = 0; i < depth; ++i) objects.push_back(arrayObject({i + 1}, 4));
  objects.push_back({0x08});
  return binaryList(objects, 0, 4);
}

std::vector<uint8_t> nestedXml(size_t depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (size_t i = 0; i < depth; ++i) text += "<array>";
  for (size_t i = 0; i < depth; ++i) text += "</array>";
  return bytesOf(text + "</plist>");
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
  EXPECT_THROW(PropertyList::writeXml(NSDictionary::make({{NSNumber::make(int64_t{1}), NSString::make("x")}})),
               NSException);
  Id deep = NSArray::make({});
  for (size_t i = 0; i < PropertyList::kMaxDepth; ++i) deep = NSArray::make({deep});
  EXPECT_THROW(PropertyList::writeBinary(deep), NSException);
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
      {"NUL in a key", [] { return binaryList({{0xD1, 1, 2}, {0x52, 'a', 0}, {0x09}}, 0, 1); }},
      {"cycle", [] { return binaryList({arrayObject({0}, 1)}, 0, 1); }},
      {"cycle through two", [] { return binaryList({arrayObject({1}, 1), arrayObject({0}, 1)}, 0, 1); }},
      {"binary nested 100000 deep", [] { return nestedBinary(100000); }},
      {"XML nested 100000 deep", [] { return nestedXml(100000); }},
      {"shared references doubling 30 times", [] { return doublingBinary(30); }},
      {"unterminated XML", [] { return bytesOf("<plist><dict><key>a</key>"); }},
  };
  for (const auto& c : kCases) EXPECT_THROW(PropertyList::read(c.bytes()), NSException) << c.name;
}

TEST(PropertyList, NestingWithinTheLimitIsRead) {
  for (size_t depth : {size_t{10}, PropertyList::kMaxDepth - 1}) {
    EXPECT_NO_THROW(PropertyList::read(nestedBinary(depth))) << depth;
    EXPECT_NO_THROW(PropertyList::read(nestedXml(depth))) << depth;
  }
}

// No input of a megabyte or less may take more than 64 MiB. The worst accepted inputs are the ones that
// reach the expansion limits: as many values as allowed, and as much shared text as allowed.
TEST(PropertyList, InputsOfAMegabyteStayWithinTheMemoryBudget) {
  std::vector<uint8_t> bigString = {0x5F, 0x13};
  for (int k = 7; k >= 0; --k) bigString.push_back(static_cast<uint8_t>(1'000'000ull >> (8 * k)));
  bigString.insert(bigString.end(), 1'000'000, 'x');
  static const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
  } kCases[] = {
      {"most values allowed", flatShared(PropertyList::kMaxNodes - 1), true},
      {"one value too many", flatShared(PropertyList::kMaxNodes), false},
      {"most shared text allowed", binaryList({arrayObject({1, 1, 1, 1, 1, 1, 1, 1}, 4), bigString}, 0, 4), true},
      {"shared text over the limit", binaryList({arrayObject(std::vector<uint64_t>(9, 1), 4), bigString}, 0, 4), false},
      {"XML of small values", bytesOf("<plist><array>" + [] {
         std::string s;
         for (int i = 0; i < 140000; ++i) s += "<true/>";
         return s;
       }() + "</array></plist>"), true},
  };
  for (const auto& c : kCases) {
    ASSERT_LE(c.bytes.size(), 1u << 20) << c.name;
    long before = testfiles::peakResidentKiB();
    bool accepted = true;
    try {
      PropertyList::read(c.bytes);
    } catch (const NSException&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << c.name;
    if (kMeasureMemory) {
      EXPECT_LT(testfiles::peakResidentKiB() - before, 64 * 1024) << c.name;
    }
  }
}

// Reading is linear in the number of values: four times the values take about four times as long, not
// sixteen. (The library's indexed array access is quadratic on lists it read from binary.)
TEST(PropertyList, ReadingTimeGrowsLinearlyWithTheValues) {
  auto fastest = [](const std::vector<uint8_t>& bytes) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
      auto start = std::chrono::steady_clock::now();
      PropertyList::read(bytes);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  double small = fastest(flatShared(40000));
  double large = fastest(flatShared(160000));
  EXPECT_LT(large / small, 8.0);
}
}  // namespace
