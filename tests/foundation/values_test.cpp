/*
 * Checks the foundation value classes, URLs and whole-file reads: registering value classes by
 * name, number equality and truncation, JSON round trips, file URLs and the home directory, and
 * reading a file whole or not at all. The file tests build each case under a fresh directory from
 * testfiles and remove it at the end. Around each read they count the descriptors in
 * /proc/self/fd, so a read that leaves a descriptor open fails on any of its exits.
 * setHomeDirectory sets state that later directory lookups and tilde expansion read, so its test
 * sets the home before each result it checks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Each name must make an instance through the class registry whose className is exactly that name,
// so a mutable class that reports its immutable parent's name fails here.
TEST(Values, ValueClassesAreRegisteredUnderTheirPlatformNames) {
  for (const char* name : {"NSString", "NSMutableString", "NSData", "NSMutableData", "NSNumber", "NSArray",
                           "NSMutableArray", "NSDictionary", "NSMutableDictionary", "NSDate", "NSNull"}) {
    Id made = instantiateClass(name);
    // ASSERT ends the test at the first name that makes nothing, before className is called on a
    // null Id.
    ASSERT_TRUE(made) << name;
    EXPECT_EQ(made->className(), name);
  }
}

// Objects pair with keys by position, and a null among the objects raises NSException even when
// its key is a proper string.
TEST(Values, DictionaryWithObjectsForKeysRaisesOnANullObject) {
  auto key = NSString::make("sessionToken");
  auto dictionary = NSDictionary::dictionaryWithObjectsForKeysCount({NSString::make("t")}, {key});
  // Lookup with a plain string finds the entry stored under an equal NSString key.
  EXPECT_TRUE(isEqual(dictionary->objectForKey("sessionToken"), NSString::make("t")));
  EXPECT_THROW(NSDictionary::dictionaryWithObjectsForKeysCount({NSString::make("t"), nullptr},
                                                               {key, NSString::make("objectId")}),
               NSException);
}

// Equality goes by numeric value, not by the stored alternative: integer 3 equals real 3.0 and
// unsigned 7 equals signed 7, yet -1 differs from UINT64_MAX although both share one 64-bit
// pattern.
TEST(Values, NumbersCompareAcrossStorage) {
  EXPECT_TRUE(isEqual(NSNumber::make(int64_t{3}), NSNumber::make(3.0)));
  EXPECT_FALSE(isEqual(NSNumber::make(int64_t{-1}), NSNumber::make(UINT64_MAX)));
  EXPECT_TRUE(isEqual(NSNumber::make(uint64_t{7}), NSNumber::make(int64_t{7})));
}

TEST(Values, LongLongValueOfARealTruncatesWithinTheIntegerRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Reals outside the int64 range saturate to INT64_MAX or INT64_MIN, NaN of either sign gives 0,
  // and reals inside truncate toward zero, so 2.9 gives 2 and -2.9 gives -2. The edge lies at 2^63
  // itself, where a plain cast would be undefined, while -2^63 is INT64_MIN exactly and the
  // largest double below 2^63 is kept unchanged.
  static const struct {
    const char* name;
    // The cases store reals, an int64 and a bool, so Storage takes each of these alternatives
    // directly.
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
  // Converting to values and back must give equal JSON: nested keys, the split between 1 and 2.5
  // as integer and real, booleans and null all survive.
  Json json = Json::parse(R"({"ab":{"c":[1,2.5,"x",true,null]},"n":-4})");
  EXPECT_EQ(toJson(fromJson(json)), json);
  // NSData becomes lowercase hex text, not an array of numbers.
  EXPECT_EQ(toJson(NSData::make({0xde, 0xad})), "dead");
}

// One appended component joins with a single slash. URLWithString keeps an absolute string as
// written and gives null for text without a scheme, and path() drops the query.
TEST(Url, FilePathsAndComponents) {
  auto url = NSURL::fileURLWithPath("/home/app/Documents")->URLByAppendingPathComponent("backup.zip");
  EXPECT_EQ(url->path(), "/home/app/Documents/backup.zip");
  EXPECT_EQ(url->lastPathComponent(), "backup.zip");
  EXPECT_EQ(NSURL::URLWithString("tallyfold://oauth?code=1")->absoluteString(), "tallyfold://oauth?code=1");
  EXPECT_EQ(NSURL::URLWithString("no scheme"), nullptr);
  EXPECT_EQ(NSURL::URLWithString("https://example.com/a/b?q")->path(), "/a/b");
}

TEST(FileManager, DocumentsLieUnderTheHomeAndTildeExpandsToIt) {
  // An empty home gives no Documents URL at all. A home with a trailing slash gives Documents
  // without a doubled slash, and only a leading tilde expands, so /abs/~ stays as written.
  setHomeDirectory("");
  EXPECT_TRUE(NSFileManager::defaultManager()->URLsForDirectoryInDomains(NSDocumentDirectory, NSUserDomainMask).empty());
  setHomeDirectory("/containers/app/");
  auto urls = NSFileManager::defaultManager()->URLsForDirectoryInDomains(NSDocumentDirectory, NSUserDomainMask);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls.back()->path(), "/containers/app/Documents");
  EXPECT_EQ(stringByExpandingTildeInPath("~/Library/x"), "/containers/app/Library/x");
  EXPECT_EQ(stringByExpandingTildeInPath("/abs/~"), "/abs/~");
}

// The iterator holds a descriptor of its own while it runs, but it does so on both counts of a
// comparison, so the difference still shows a descriptor left open.
size_t openDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// What is no regular file, or more than a whole-file read takes, gives nothing; it is refused before
// anything is allocated for it, and no descriptor stays open whatever the way out.
TEST(FileManager, AFileThatCannotBeReadWholeGivesNothingAndLeavesNoDescriptorOpen) {
  // Each kind reaches a different refusal: no file, a file that is not regular, a link whose
  // target is a device, and regular files over kMaxWholeFileSize.
  enum class Kind { kMissing, kDirectory, kFifo, kLinkToDevZero, kSparse };
  static const struct {
    const char* name;
    Kind kind;
    uintmax_t size;  // of a sparse file
  } kCases[] = {
      {"missing", Kind::kMissing, 0},
      {"a directory", Kind::kDirectory, 0},
      {"a FIFO", Kind::kFifo, 0},
      {"a link to /dev/zero", Kind::kLinkToDevZero, 0},
      {"one byte over the ceiling (sparse)", Kind::kSparse, kMaxWholeFileSize + 1},
      {"1 TiB (sparse)", Kind::kSparse, uintmax_t{1} << 40},
  };
  const fs::path dir = freshDirectory("whole-files");
  const fs::path file = dir / "f";
  for (const auto& c : kCases) {
    // One path serves every case, so whatever the last case left is removed first; remove_all
    // takes a directory, a FIFO or a link alike, and removes the link, not its target.
    fs::remove_all(file);
    if (c.kind == Kind::kDirectory) fs::create_directory(file);
    if (c.kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << c.name;
    }
    if (c.kind == Kind::kLinkToDevZero) fs::create_symlink("/dev/zero", file);
    if (c.kind == Kind::kSparse) {
      // The file is made empty and resize_file then extends it as a hole, so even 1 TiB needs
      // almost no disk and only the reported size can cause the refusal.
      std::ofstream{file};
      fs::resize_file(file, c.size);
    }
    // Counted after the setup, so descriptors opened by setup steps are not charged to the read.
    const size_t before = openDescriptors();
    EXPECT_FALSE(contentsOfRegularFile(file)) << c.name;
    EXPECT_EQ(openDescriptors(), before) << c.name;
  }
  fs::remove_all(dir);
}

// A FIFO's type is checked without opening it: an open would release a writer that waits for a reader.
TEST(FileManager, AFifoIsNeverOpened) {
  const fs::path dir = freshDirectory("fifo");
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir / "link");
  // The watch reports any open of the FIFO's inode, through the link as well. Nonblocking, a read
  // with no pending event returns -1 at once instead of waiting.
  const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(::inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
  // Room for one event with the longest name, aligned as the kernel lays out inotify_event
  // records.
  alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
  for (const fs::path& path : {fifo, dir / "link"}) {
    EXPECT_FALSE(contentsOfRegularFile(path)) << path;
    EXPECT_LT(::read(opens, event, sizeof event), 0) << path << " was opened";
  }
  ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  EXPECT_GT(::read(opens, event, sizeof event), 0) << "the watch sees an open";
  ::close(opens);
  fs::remove_all(dir);
}

// Only the size found at open is read, so a file that grows meanwhile is not read without end. A file of
// /proc stands for one: it is regular, reports no size at all, and yet yields text.
TEST(FileManager, NoMoreThanTheSizeFoundAtOpenIsRead) {
  // Through stat, this file reports size 0. Reading only that size gives an empty vector, not the
  // text the kernel would produce.
  const std::optional<std::vector<uint8_t>> bytes = contentsOfRegularFile("/proc/self/status");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty()) << std::string(bytes->begin(), bytes->end());
}

// A file under the ceiling that memory cannot hold reads as unreadable, whether its bytes or the text
// made from them find no room; with room, the same file is read.
TEST(FileManager, AFileThatMemoryCannotHoldReadsAsUnreadable) {
  // Under a sanitizer a failed allocation ends the process instead of failing the read, so the
  // test runs only where kMeasureMemory holds.
  if (!testfiles::kMeasureMemory) GTEST_SKIP() << "the sanitizers end the process when an allocation fails";
  constexpr size_t kSize = size_t{64} << 20;
  static const struct {
    const char* name;
    // Half the file size is too little for the bytes. One and a half times holds the bytes but not
    // a second copy as text, so the text case must fail on the string made from them.
    size_t headroom;
    bool (*reads)(const std::string& path);
  } kCases[] = {
      {"bytes", kSize / 2, [](const std::string& path) { return contentsOfRegularFile(path).has_value(); }},
      {"text", kSize * 3 / 2,
       [](const std::string& path) {
         return NSString::stringWithContentsOfFileEncoding(path, NSString::NSUTF8StringEncoding) != nullptr;
       }},
  };
  const fs::path dir = freshDirectory("no-room");
  const fs::path file = dir / "f";
  std::ofstream{file};
  fs::resize_file(file, kSize);
  for (const auto& c : kCases) {
    bool read = true;
    {
      // The limit holds only inside this block, so the read with room below runs after it is
      // lifted.
      testfiles::AddressSpaceLimit limit(c.headroom);
      // Running out of memory must show as a null or empty result, never as an exception.
      EXPECT_NO_THROW(read = c.reads(file)) << c.name;
    }
    EXPECT_FALSE(read) << c.name;
    EXPECT_TRUE(c.reads(file)) << c.name << " with room";
  }
  fs::remove_all(dir);
}

TEST(StringFromFile, ReadsExactUtf8TextOrNothing) {
  fs::path dir = freshDirectory("strings");
  // Only well-formed UTF-8 reads; empty text reads as an empty string, and each malformed kind
  // gives null.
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
    // Binary mode writes the bytes unchanged, so what is read back can be compared byte for byte,
    // trailing line break included.
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto text = NSString::stringWithContentsOfFileEncoding(file.string(), NSString::NSUTF8StringEncoding);
    ASSERT_EQ(text != nullptr, c.readable) << c.name;
    if (text) {
      EXPECT_EQ(text->utf8(), c.bytes) << c.name;
    }
  }
  // A missing path and a directory both give null, not an exception.
  EXPECT_EQ(NSString::stringWithContentsOfFileEncoding((dir / "missing").string(), 4), nullptr);
  EXPECT_EQ(NSString::stringWithContentsOfFileEncoding(dir.string(), 4), nullptr) << "a directory";
  fs::remove_all(dir);
}
}  // namespace
