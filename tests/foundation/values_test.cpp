#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/ValueJson.h"
#include "platform/foundation/Values.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"
#include "tests/foundation/TestFiles.h"

namespace fs = std::filesystem;

namespace {
using testfiles::freshDirectory;

TEST(Values, ValueClassesAreRegisteredUnderTheirPlatformNames) {
  for (const char* name : {"NSString", "NSMutableString", "NSData", "NSMutableData", "NSNumber", "NSArray",
                           "NSMutableArray", "NSDictionary", "NSMutableDictionary", "NSDate", "NSNull"}) {
    Id made = instantiateClass(name);
    ASSERT_TRUE(made) << name;
    EXPECT_EQ(made->className(), name);
  }
}

TEST(Values, DictionaryWithObjectsForKeysRaisesOnANullObject) {
  auto key = NSString::make("sessionToken");
  auto dictionary = NSDictionary::dictionaryWithObjectsForKeysCount({NSString::make("t")}, {key});
  EXPECT_TRUE(isEqual(dictionary->objectForKey("sessionToken"), NSString::make("t")));
  EXPECT_THROW(NSDictionary::dictionaryWithObjectsForKeysCount({NSString::make("t"), nullptr},
                                                               {key, NSString::make("objectId")}),
               NSException);
}

TEST(Values, NumbersCompareAcrossStorage) {
  EXPECT_TRUE(isEqual(NSNumber::make(int64_t{3}), NSNumber::make(3.0)));
  EXPECT_FALSE(isEqual(NSNumber::make(int64_t{-1}), NSNumber::make(UINT64_MAX)));
  EXPECT_TRUE(isEqual(NSNumber::make(uint64_t{7}), NSNumber::make(int64_t{7})));
}

TEST(Values, LongLongValueOfARealTruncatesWithinTheIntegerRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  static const struct {
    const char* name;
    NSNumber::Storage value;
    int64_t expected;
  } kCases[] = {
      {"1e300", 1e300, INT64_MAX},
      {"-1e300", -1e300, INT64_MIN},
      {"NaN", nan, 0},
      {"-NaN", -nan, 0},
      {"inf", inf, INT64_MAX},
      {"-inf", -inf, INT64_MIN},
      {"2^63", 9223372036854775808.0, INT64_MAX},
      {"-2^63", -9223372036854775808.0, INT64_MIN},
      {"largest double below 2^63", 9223372036854774784.0, INT64_C(9223372036854774784)},
      {"2.9", 2.9, 2},
      {"-2.9", -2.9, -2},
      {"a whole real", 30.0, 30},
      {"an integer", int64_t{-7}, -7},
      {"true", true, 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NSNumber::make(c.value)->longLongValue(), c.expected) << c.name;
  }
}

TEST(Values, JsonRoundTripKeepsShapeAndTypes) {
  Json json = Json::parse(R"({"ab":{"c":[1,2.5,"x",true,null]},"n":-4})");
  EXPECT_EQ(toJson(fromJson(json)), json);
  EXPECT_EQ(toJson(NSData::make({0xde, 0xad})), "dead");
}

TEST(Url, FilePathsAndComponents) {
  auto url = NSURL::fileURLWithPath("/home/app/Documents")->URLByAppendingPathComponent("backup.zip");
  EXPECT_EQ(url->path(), "/home/app/Documents/backup.zip");
  EXPECT_EQ(url->lastPathComponent(), "backup.zip");
  EXPECT_EQ(NSURL::URLWithString("tallyfold://oauth?code=1")->absoluteString(), "tallyfold://oauth?code=1");
  EXPECT_EQ(NSURL::URLWithString("no scheme"), nullptr);
  EXPECT_EQ(NSURL::URLWithString("https://example.com/a/b?q")->path(), "/a/b");
}

TEST(FileManager, DocumentsLieUnderTheHomeAndTildeExpandsToIt) {
  setHomeDirectory("");
  EXPECT_TRUE(NSFileManager::defaultManager()->URLsForDirectoryInDomains(NSDocumentDirectory, NSUserDomainMask).empty());
  setHomeDirectory("/containers/app/");
  auto urls = NSFileManager::defaultManager()->URLsForDirectoryInDomains(NSDocumentDirectory, NSUserDomainMask);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls.back()->path(), "/containers/app/Documents");
  EXPECT_EQ(stringByExpandingTildeInPath("~/Library/x"), "/containers/app/Library/x");
  EXPECT_EQ(stringByExpandingTildeInPath("/abs/~"), "/abs/~");
}

TEST(StringFromFile, ReadsExactUtf8TextOrNothing) {
  fs::path dir = freshDirectory("strings");
  static const struct {
    const char* name;
    std::string bytes;
    bool readable;
  } kCases[] = {
      {"trailing line break", "abc-123\n", true},
      {"empty", "", true},
      {"multibyte", "caf\xC3\xA9", true},
      {"invalid byte", "ab\xFF", false},
      {"truncated sequence", "ab\xC3", false},
      {"overlong encoding", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
  };
  for (const auto& c : kCases) {
    fs::path file = dir / "f";
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto text = NSString::stringWithContentsOfFileEncoding(file.string(), NSString::NSUTF8StringEncoding);
    ASSERT_EQ(text != nullptr, c.readable) << c.name;
    if (text) {
      EXPECT_EQ(text->utf8(), c.bytes) << c.name;
    }
  }
  EXPECT_EQ(NSString::stringWithContentsOfFileEncoding((dir / "missing").string(), 4), nullptr);
  EXPECT_EQ(NSString::stringWithContentsOfFileEncoding(dir.string(), 4), nullptr) << "a directory";
  fs::remove_all(dir);
}
}  // namespace
