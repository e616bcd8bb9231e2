#include "platform/ziparchive/ZipArchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/ziparchive/ZipExpect.h"

namespace fs = std::filesystem;

namespace {

constexpr time_t kNoTime = 0;

// This process's scratch directories, removed when the test process ends.
struct ScratchRoot {
  fs::path path = fs::temp_directory_path() / ("tf-zip-" + std::to_string(::getpid()));
  ~ScratchRoot() { fs::remove_all(path); }
};
const ScratchRoot kScratch;

fs::path freshDirectory(const std::string& name) {
  fs::path dir = kScratch.path / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A local time with an even second, as DOS time keeps it.
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return ::mktime(&t);
}

void setModeAndTime(const fs::path& path, mode_t mode, time_t modified) {
  ::chmod(path.c_str(), mode);
  if (modified != kNoTime) {
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

void writeFile(const fs::path& path, const std::string& content, mode_t mode = 0644, time_t modified = kNoTime) {
  std::ofstream(path, std::ios::binary) << content;
  setModeAndTime(path, mode, modified);
}

// Several read chunks' worth of text with repeats and noise, so deflate has work in every chunk.
std::string mixedContent(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if (random() % 3 == 0) {
      for (int i = 0; i < 64 && out.size() < size; ++i) out.push_back(static_cast<char>(random()));
    } else {
      out += "INSERT INTO line_items VALUES(" + std::to_string(random() % 100000) + ",'Labour, per hour');\n";
    }
  }
  out.resize(size);
  return out;
}

TEST(ZipArchive, PacksFilesInListOrderWithTheirNamesTimesAndPermissions) {
  fs::path dir = freshDirectory("format");
  fs::create_directories(dir / "a" / "b");
  fs::path large = dir / "a" / "b" / "backup.sqlite";
  fs::path small = dir / "app.realm";
  fs::path unicode = dir / "Übersicht 2021.txt";
  fs::path empty = dir / "empty";
  writeFile(large, mixedContent(1'300'000, 1), 0640, localTime(2021, 6, 15, 10, 20, 30));
  writeFile(small, "realm\0bytes", 0600, localTime(1999, 12, 31, 23, 59, 58));
  writeFile(unicode, "größe", 0755, localTime(2024, 2, 29, 0, 0, 0));
  writeFile(empty, "", 0644);
  fs::path archive = dir / "backup.zip";

  ASSERT_TRUE(createZipArchive(archive, {large.string(), small.string(), unicode.string(), empty.string()}));

  ZipView view = inspectZip(archive);
  expectWholeFile(view, "format");
  ASSERT_EQ(view.names(), (std::vector<std::string>{"backup.sqlite", "app.realm", "Übersicht 2021.txt", "empty"}));
  expectEntryOf(view.entries[0], large, "format");
  expectEntryOf(view.entries[1], small, "format");
  expectEntryOf(view.entries[2], unicode, "format");
  expectEntryOf(view.entries[3], empty, "format");
  EXPECT_LT(fs::file_size(archive), fs::file_size(large)) << "the content is not compressed";
}

// A listed file that is missing, not a regular file, or fails while being read: the packing fails and every
// other file is still packed whole, in order. A FIFO without a writer must not block the packing: a hang
// shows as the test's timeout.
TEST(ZipArchive, AFileThatCannotBeReadFailsThePackingButTheRestArePacked) {
  enum class Fault { kMissing, kDirectory, kFifo, kCharacterDevice, kReadError };
  static const struct {
    const char* name;
    Fault fault;
    bool hasEntry;  // the bad file's entry was begun before the fault
  } kCases[] = {
      {"missing", Fault::kMissing, false},
      {"directory", Fault::kDirectory, false},
      {"FIFO", Fault::kFifo, false},
      {"symlink to /dev/zero", Fault::kCharacterDevice, false},
      {"read error", Fault::kReadError, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::path dir = freshDirectory(std::string("unreadable-") + std::to_string(&c - kCases));
    fs::path first = dir / "backup.sqlite";
    fs::path last = dir / "notes.txt";
    writeFile(first, mixedContent(300'000, 2));
    writeFile(last, "after the bad one");
    fs::path bad = dir / "app.realm";
    if (c.fault == Fault::kDirectory) fs::create_directories(bad);
    if (c.fault == Fault::kFifo) {
      ASSERT_EQ(::mkfifo(bad.c_str(), 0644), 0);
    }
    if (c.fault == Fault::kCharacterDevice) fs::create_symlink("/dev/zero", bad);
    if (c.fault == Fault::kReadError) {
      // A regular file whose first read fails with EIO, for root too.
      bad = "/proc/self/mem";
      if (!fs::exists(bad)) GTEST_SKIP() << "no /proc/self/mem";
    }
    fs::path archive = dir / "backup.zip";

    EXPECT_FALSE(createZipArchive(archive, {first.string(), bad.string(), last.string()}));

    ZipView view = inspectZip(archive);
    expectWholeFile(view, c.name);
    std::vector<std::string> expected{"backup.sqlite"};
    if (c.hasEntry) expected.push_back(bad.filename().string());
    expected.push_back("notes.txt");
    ASSERT_EQ(view.names(), expected);
    expectEntryOf(view.entries.front(), first, c.name);
    expectEntryOf(view.entries.back(), last, c.name);
  }
}

// The archive's own file: it cannot be created, or every write to it fails as on a full disk. A symlink to
// /dev/full gives ENOSPC to every writer, root included.
TEST(ZipArchive, AnArchiveThatCannotBeWrittenFailsThePacking) {
  static const struct {
    const char* name;
    void (*prepare)(const fs::path& archive);
  } kCases[] = {
      {"a directory in its place", [](const fs::path& archive) { fs::create_directories(archive / "keep"); }},
      {"its directory missing", [](const fs::path& archive) { fs::remove_all(archive.parent_path()); }},
      {"the disk full", [](const fs::path& archive) { fs::create_symlink("/dev/full", archive); }},
  };
  fs::path source = freshDirectory("unwritable-source") / "app.realm";
  writeFile(source, mixedContent(200'000, 3));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::path archive = freshDirectory(std::string("unwritable-") + std::to_string(&c - kCases)) / "backup.zip";
    c.prepare(archive);

    EXPECT_FALSE(createZipArchive(archive, {source.string()}));
    if (fs::is_directory(archive)) {
      EXPECT_TRUE(fs::exists(archive / "keep")) << "the directory was changed";
    }
  }
}

// An entry of 4 GiB and more has Zip64 sizes, and like every entry records Unix as its host with the file's
// mode and time; so does the entry after it. The big file is sparse (no disk used) with content at its
// start, across the 4 GiB mark and at its end, so its CRC depends on where the bytes land; it deflates to a
// few MiB, so the archive itself stays far below 4 GiB.
TEST(ZipArchive, AnEntryOf4GiBOrMoreKeepsItsUnixHostModeAndTime) {
  fs::path dir = freshDirectory("beyond-4gib");
  fs::path big = dir / "app.realm";
  fs::path after = dir / "notes.txt";
  constexpr off_t k4GiB = off_t{1} << 32;
  constexpr off_t kBigSize = k4GiB + 3 * 1024 * 1024 + 17;
  {
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, kBigSize), 0);
    for (off_t at : {off_t{0}, k4GiB - 5000, kBigSize - 4096}) {
      std::string chunk = mixedContent(10'000, static_cast<unsigned>(at));
      if (at + static_cast<off_t>(chunk.size()) > kBigSize) chunk.resize(kBigSize - at);
      EXPECT_EQ(::pwrite(fd, chunk.data(), chunk.size(), at), static_cast<ssize_t>(chunk.size()));
    }
    ASSERT_EQ(::close(fd), 0);
  }
  setModeAndTime(big, 0640, localTime(2023, 11, 5, 8, 30, 44));
  writeFile(after, "written after the big one", 0604, localTime(2020, 1, 2, 3, 4, 6));
  ASSERT_EQ(fs::file_size(big), static_cast<uintmax_t>(kBigSize));
  fs::path archive = dir / "backup.zip";

  ASSERT_TRUE(createZipArchive(archive, {big.string(), after.string()}));

  ZipView view = inspectZip(archive, EntryContent::kOnlyChecked);
  expectWholeFile(view, "beyond 4 GiB");
  ASSERT_EQ(view.names(), (std::vector<std::string>{"app.realm", "notes.txt"}));
  expectEntryOf(view.entries[0], big, "beyond 4 GiB", EntryContent::kOnlyChecked);
  expectEntryOf(view.entries[1], after, "beyond 4 GiB", EntryContent::kOnlyChecked);
  fs::remove(big);
  fs::remove(archive);
}

TEST(ZipArchive, AnOlderLargerArchiveIsReplacedWhole) {
  fs::path dir = freshDirectory("replace");
  fs::path archive = dir / "backup.zip";
  fs::path old1 = dir / "old-one";
  fs::path old2 = dir / "old-two";
  writeFile(old1, mixedContent(500'000, 4));
  writeFile(old2, mixedContent(500'000, 5));
  ASSERT_TRUE(createZipArchive(archive, {old1.string(), old2.string()}));
  auto olderSize = fs::file_size(archive);
  fs::path source = dir / "app.realm";
  writeFile(source, "small");

  ASSERT_TRUE(createZipArchive(archive, {source.string()}));

  EXPECT_LT(fs::file_size(archive), olderSize);
  ZipView view = inspectZip(archive);
  expectWholeFile(view, "replace");
  ASSERT_EQ(view.names(), (std::vector<std::string>{"app.realm"}));
  expectEntryOf(view.entries[0], source, "replace");
}

}  // namespace
