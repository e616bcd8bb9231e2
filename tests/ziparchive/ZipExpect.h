// Test support: what the packing promises of an archive, checked on what the independent reader saw
// (ZipInspect.h). Shared by the zip wrapper's tests and the database backup's.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ziparchive/ZipInspect.h"

inline uint32_t crcOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  uLong crc = ::crc32(0, nullptr, 0);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
  }
  return static_cast<uint32_t>(crc);
}

// Every property the archive promises for the entry of the file at `source`. The content itself is compared
// only when the reader kept it; its CRC and size always are.
inline void expectEntryOf(const ZipEntryView& entry, const std::filesystem::path& source,
                          const std::string& context, EntryContent kept = EntryContent::kKept) {
  SCOPED_TRACE(context + ": entry " + entry.name);
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  EXPECT_EQ(entry.name, source.filename().string());
  EXPECT_EQ(entry.localName, entry.name);
  EXPECT_TRUE(entry.localSignatureOk);
  EXPECT_EQ(entry.method, 8);
  EXPECT_EQ(entry.localMethod, 8);
  EXPECT_TRUE(entry.flags & (1u << 11)) << "central flags " << entry.flags;
  EXPECT_TRUE(entry.localFlags & (1u << 11)) << "local flags " << entry.localFlags;
  EXPECT_TRUE(entry.localHasExtra(0x0001)) << "no Zip64 extended information";
  EXPECT_FALSE(entry.encrypted);
  EXPECT_EQ(entry.comment, "");
  EXPECT_EQ(entry.createSystem, 3);
  EXPECT_EQ(entry.createVersion, 45);
  EXPECT_EQ(entry.externalAttr >> 16, info.st_mode & 0xFFFF);
  struct tm local {};
  ::localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(entry.dateTime, (std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                              local.tm_min, local.tm_sec / 2 * 2}));
  EXPECT_EQ(entry.fileSize, static_cast<uint64_t>(info.st_size));
  EXPECT_EQ(entry.readSize, static_cast<uint64_t>(info.st_size));
  EXPECT_EQ(entry.crc, crcOfFile(source));
  EXPECT_EQ(entry.localCrc, entry.crc);
  EXPECT_EQ(entry.localFileSize, entry.fileSize);
  EXPECT_EQ(entry.localCompressSize, entry.compressSize);
  EXPECT_EQ(entry.localVersionNeeded, 45);
  if (kept == EntryContent::kKept) {
    EXPECT_TRUE(entry.content == readWholeFile(source)) << "content differs, " << entry.content.size() << " bytes";
  }
}

// The archive is exactly one archive from its first byte to its last: nothing before or after it.
inline void expectWholeFile(const ZipView& view, const std::string& context) {
  ASSERT_TRUE(view.readable) << context << ": " << view.error;
  EXPECT_EQ(view.comment, "") << context;
  EXPECT_EQ(static_cast<size_t>(view.eocdOffset) + 22, view.fileSize) << context;
  if (!view.entries.empty()) {
    EXPECT_EQ(view.entries.front().headerOffset, 0u) << context;
  }
}
