#include "platform/foundation/ValueJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/runtime/NSException.h"
#include "tests/foundation/TestFiles.h"

namespace {
// An array holding the next one twice, `levels` deep: 2^(levels+1)-1 values once shared objects are
// copied out, from `levels` objects.
Id doubling(size_t levels) {
  Id value = NSString::make("x");
  for (size_t i = 0; i < levels; ++i) value = NSArray::make({value, value});
  return value;
}

Id nested(size_t depth) {
  Id value = NSArray::make({});
  for (size_t i = 1; i < depth; ++i) value = NSArray::make({value});
  return value;
}

Id manyNumbers(size_t count) { return NSArray::make(std::vector<Id>(count, NSNumber::make(int64_t{1}))); }

TEST(ValueJson, AValueOverTheBudgetIsRefusedWithThePlatformsException) {
  const JsonBudget budget;
  static const struct {
    const char* name;
    std::function<Id()> value;
    bool fits;
  } kCases[] = {
      {"shared arrays 16 levels", [] { return doubling(16); }, true},
      {"shared arrays 40 levels", [] { return doubling(40); }, false},
      {"nested as deep as allowed", [&] { return nested(budget.depth); }, true},
      {"nested one deeper", [&] { return nested(budget.depth + 1); }, false},
      {"as many values as allowed", [&] { return manyNumbers(budget.values - 1); }, true},
      {"one value more", [&] { return manyNumbers(budget.values); }, false},
      {"text over the limit", [&] { return NSString::make(std::string(budget.bytes + 1, 'a')); }, false},
      {"data whose hex is over the limit", [&] { return NSData::make(std::vector<uint8_t>(budget.bytes / 2 + 1)); }, false},
      {"a key that is no string, over the limit",
       [] { return NSDictionary::make({{doubling(40), NSString::make("v")}}); }, false},
  };
  for (const auto& c : kCases) {
    Id value = c.value();
    if (c.fits) {
      EXPECT_NO_THROW(toJson(value)) << c.name;
    } else {
      EXPECT_THROW(toJson(value), NSException) << c.name;
    }
  }
}

TEST(ValueJson, KeysThatAreNoStringsGoByTheirJsonText) {
  auto dictionary = NSDictionary::make({
      {NSArray::make({NSString::make("k"), NSNumber::make(int64_t{1})}), NSString::make("a")},
      {NSString::make("plain"), NSString::make("b")},
      {NSArray::make({NSString::make("\xFF")}), NSString::make("c")},  // not UTF-8: replaced, never thrown
  });
  Json json = toJson(dictionary);
  EXPECT_EQ(json["[\"k\",1]"], "a");
  EXPECT_EQ(json["plain"], "b");
  EXPECT_EQ(json["[\"\xEF\xBF\xBD\"]"], "c");
}

// Building an object takes time linear in its keys. The peer is an array of the same strings, which
// needs no keys: an object costs a few times as much, not the 95 to 160 times that a search of all earlier
// keys for each new one costs at this size (measured with such a search, optimised and under
// ThreadSanitizer).
TEST(ValueJson, AnObjectCostsAboutWhatAnArrayOfItsKeysCosts) {
  constexpr int kCount = 20'000;
  NSDictionary::Entries entries;
  std::vector<Id> strings;
  for (int i = 0; i < kCount; ++i) {
    strings.push_back(NSString::make("key-" + std::to_string(i)));
    entries.emplace_back(strings.back(), NSNull::null());
  }
  const Id object = NSDictionary::make(std::move(entries));
  const Id array = NSArray::make(std::move(strings));
  EXPECT_LT(testfiles::fastestRatio([&] { toJson(object); }, [&] { toJson(array); }), 20.0);
}
}  // namespace
