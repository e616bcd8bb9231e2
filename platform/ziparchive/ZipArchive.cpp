#include "platform/ziparchive/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>

namespace {

// Read size per call. Large enough that system calls and deflate calls are few, small enough that the
// memory of a packing stays a fixed few hundred KiB (with the deflate state) whatever the file sizes.
constexpr size_t kChunkSize = 256 * 1024;

constexpr uLong kVersionMadeByUnix = (3u << 8) | 45u;  // host Unix; zip format 4.5 (Zip64)
constexpr uLong kFlagUtf8Name = 1u << 11;

// The archive file behind our file-function table: plain POSIX calls on one descriptor, so nothing is
// buffered between the zip library and the kernel and every failed write, seek or close is seen here and
// remembered, whether or not the library passes it on. The descriptor outlives the library's close: the
// central directory is mended after it (see setUnixHost), then createZipArchive closes it.
struct ArchiveFile {
  int fd = -1;
  int error = 0;  // the first errno of a failed call; 0 while all went well

  void fail(int code) {
    if (error == 0) error = code != 0 ? code : EIO;
  }
};

ArchiveFile& fileOf(voidpf stream) { return *static_cast<ArchiveFile*>(stream); }

voidpf ZCALLBACK openArchive(voidpf opaque, const void* filename, int mode) {
  auto& file = *static_cast<ArchiveFile*>(opaque);
  // Only ever asked to create: the archive is written from empty, in place. Read access too, whatever the
  // library asks for, so that its central directory can be read back.
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) == 0 || file.fd >= 0) return nullptr;
  int fd;
  do {
    fd = ::open(static_cast<const char*>(filename), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  file.fd = fd;
  return &file;
}

uLong ZCALLBACK readArchive(voidpf, voidpf stream, void* buf, uLong size) {
  auto& file = fileOf(stream);
  ssize_t n;
  do {
    n = ::read(file.fd, buf, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    file.fail(errno);
    return 0;
  }
  return static_cast<uLong>(n);
}

// A failed write is remembered and then reported to the library as done, and later writes are dropped:
// the packing fails on the remembered error once the archive is closed. The library is thus never taken
// down its own write-error paths, which differ between implementations (one drops such errors at close,
// another leaks an entry's header when its local header cannot be written).
uLong ZCALLBACK writeArchive(voidpf, voidpf stream, const void* buf, uLong size) {
  auto& file = fileOf(stream);
  const auto* bytes = static_cast<const unsigned char*>(buf);
  uLong written = 0;
  while (file.error == 0 && written < size) {
    ssize_t n = ::write(file.fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.fail(n < 0 ? errno : ENOSPC);
      break;
    }
    written += static_cast<uLong>(n);
  }
  return size;
}

ZPOS64_T ZCALLBACK tellArchive(voidpf, voidpf stream) {
  auto& file = fileOf(stream);
  off_t at = ::lseek(file.fd, 0, SEEK_CUR);
  if (at < 0) {
    file.fail(errno);
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(at);
}

long ZCALLBACK seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto& file = fileOf(stream);
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  if (::lseek(file.fd, static_cast<off_t>(offset), whence) < 0) {
    file.fail(errno);
    return -1;
  }
  return 0;
}

// The library is done with the file; the descriptor stays open for setUnixHost.
int ZCALLBACK closeArchive(voidpf, voidpf stream) { return fileOf(stream).error == 0 ? 0 : -1; }

int ZCALLBACK archiveError(voidpf, voidpf stream) { return fileOf(stream).error; }

// Reads exactly `size` bytes at `offset` through the functions above; false on an error or a short read.
bool readAt(ArchiveFile& file, ZPOS64_T offset, unsigned char* buf, uLong size) {
  if (seekArchive(nullptr, &file, offset, ZLIB_FILEFUNC_SEEK_SET) != 0) return false;
  for (uLong got = 0; got < size;) {
    uLong n = readArchive(nullptr, &file, buf + got, size - got);
    if (n == 0) return false;
    got += n;
  }
  return true;
}

uint64_t littleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

constexpr uint64_t kCentralHeaderSignature = 0x02014b50;
constexpr uint64_t kEndSignature = 0x06054b50;
constexpr uint64_t kZip64EndSignature = 0x06064b50;
constexpr uint64_t kZip64LocatorSignature = 0x07064b50;
constexpr ZPOS64_T kEndSize = 22;  // without comment: the archive has none
constexpr ZPOS64_T kZip64LocatorSize = 20;
constexpr ZPOS64_T kZip64EndSize = 56;
constexpr uLong kCentralHeaderSize = 46;

// Gives every central directory record the Unix host in "version made by" where it lacks it. zlib's
// minizip overwrites that field with a bare 45 (host 0) when it closes an entry whose sizes or local header
// offset need Zip64, and writes the record so at zipClose. So once the library is done the directory is
// found as a reader finds it, from the end record or, where that cannot hold the directory's size or
// offset, from the Zip64 end record, and walked record by record by its size (not by the entry count: at
// 65535 entries and more zlib's minizip writes 0xFFFF there without a Zip64 end record). One read of a
// record's fixed part per entry, never past the directory. False when the directory does not read back as
// a well-formed one, or on a read, seek or write error (which the file functions also remember).
bool setUnixHost(ArchiveFile& file) {
  if (seekArchive(nullptr, &file, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return false;
  ZPOS64_T size = tellArchive(nullptr, &file);
  unsigned char end[kEndSize];
  if (file.error != 0 || size < kEndSize || !readAt(file, size - kEndSize, end, kEndSize) ||
      littleEndian(end, 4) != kEndSignature) {
    return false;
  }
  uint64_t directorySize = littleEndian(end + 12, 4);
  uint64_t directoryOffset = littleEndian(end + 16, 4);
  ZPOS64_T directoryEnd = size - kEndSize;  // the directory runs up to the end records
  if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    unsigned char locator[kZip64LocatorSize];
    unsigned char zip64End[kZip64EndSize];
    if (directoryEnd < kZip64LocatorSize + kZip64EndSize ||
        !readAt(file, directoryEnd - kZip64LocatorSize, locator, kZip64LocatorSize) ||
        littleEndian(locator, 4) != kZip64LocatorSignature) {
      return false;
    }
    ZPOS64_T zip64EndAt = littleEndian(locator + 8, 8);
    if (zip64EndAt > directoryEnd - kZip64LocatorSize - kZip64EndSize ||
        !readAt(file, zip64EndAt, zip64End, kZip64EndSize) || littleEndian(zip64End, 4) != kZip64EndSignature) {
      return false;
    }
    directorySize = littleEndian(zip64End + 40, 8);
    directoryOffset = littleEndian(zip64End + 48, 8);
    directoryEnd = zip64EndAt;
  }
  if (directoryOffset > directoryEnd || directorySize != directoryEnd - directoryOffset) return false;

  const unsigned char unixHost = kVersionMadeByUnix >> 8;
  ZPOS64_T at = directoryOffset;
  while (at < directoryEnd) {
    unsigned char record[kCentralHeaderSize];
    if (directoryEnd - at < kCentralHeaderSize || !readAt(file, at, record, kCentralHeaderSize) ||
        littleEndian(record, 4) != kCentralHeaderSignature) {
      return false;
    }
    if (record[5] != unixHost) {
      if (seekArchive(nullptr, &file, at + 5, ZLIB_FILEFUNC_SEEK_SET) != 0) return false;
      writeArchive(nullptr, &file, &unixHost, 1);
    }
    at += kCentralHeaderSize + littleEndian(record + 28, 2) + littleEndian(record + 30, 2) +
          littleEndian(record + 32, 2);
  }
  return at == directoryEnd && file.error == 0;
}

// The file's modification time as a DOS date and time (local time), clamped to the range DOS can hold.
uLong dosDateTime(time_t modified) {
  struct tm local {};
  if (::localtime_r(&modified, &local) == nullptr) local = tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  int year = local.tm_year + 1900;
  if (year < 1980) {
    year = 1980;
    local = tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  } else if (year > 2107) {
    year = 2107;
    local = tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
  }
  return (static_cast<uLong>(year - 1980) << 25) | (static_cast<uLong>(local.tm_mon + 1) << 21) |
         (static_cast<uLong>(local.tm_mday) << 16) | (static_cast<uLong>(local.tm_hour) << 11) |
         (static_cast<uLong>(local.tm_min) << 5) | static_cast<uLong>(local.tm_sec / 2);
}

std::string lastPathComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens `path` for reading; only a regular file counts (a directory, FIFO or device opens but cannot be
// packed). The open does not block: a FIFO without a writer would otherwise hold the caller's queue for
// ever. Once the file is known to be regular, reads block again as usual.
bool openRegularFile(const std::string& path, Descriptor& source, struct stat& info) {
  do {
    source.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (source.fd < 0 && errno == EINTR);
  if (source.fd < 0) return false;
  if (::fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  int flags = ::fcntl(source.fd, F_GETFL);
  if (flags < 0 || ::fcntl(source.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  ::posix_fadvise(source.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Streams the rest of `source` into the entry that is open; false on a read or write error. Stops early
// once the archive file has failed: nothing more of it can be kept.
bool copyIntoEntry(zipFile zip, int source, unsigned char* buffer, const ArchiveFile& archive) {
  while (archive.error == 0) {
    ssize_t n = ::read(source, buffer, kChunkSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) != ZIP_OK) return false;
  }
  return false;
}

}  // namespace

bool createZipArchive(const std::string& archivePath, const std::vector<std::string>& filePaths) {
  ArchiveFile archive;
  zlib_filefunc64_def io{};
  io.zopen64_file = openArchive;
  io.zread_file = readArchive;
  io.zwrite_file = writeArchive;
  io.ztell64_file = tellArchive;
  io.zseek64_file = seekArchive;
  io.zclose_file = closeArchive;
  io.zerror_file = archiveError;
  io.opaque = &archive;

  zipFile zip = zipOpen2_64(archivePath.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) {
    if (archive.fd >= 0) ::close(archive.fd);
    return false;
  }

  bool ok = true;
  auto buffer = std::make_unique<unsigned char[]>(kChunkSize);
  for (const std::string& path : filePaths) {
    if (archive.error != 0) break;  // the archive is lost; the answer is already false
    Descriptor source;
    struct stat info {};
    if (!openRegularFile(path, source, info)) {
      ok = false;
      continue;
    }
    zip_fileinfo entry{};
    entry.dosDate = dosDateTime(info.st_mtime);
    entry.external_fa = static_cast<uLong>(info.st_mode & 0xFFFF) << 16;
    int begun = zipOpenNewFileInZip4_64(zip, lastPathComponent(path).c_str(), &entry, nullptr, 0, nullptr, 0,
                                        nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeByUnix, kFlagUtf8Name, 1);
    if (begun != ZIP_OK) {
      ok = false;
      continue;
    }
    if (!copyIntoEntry(zip, source.fd, buffer.get(), archive)) ok = false;
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
  }
  if (zipClose(zip, nullptr) != ZIP_OK) {
    ok = false;
  } else if (archive.error == 0 && !setUnixHost(archive)) {
    archive.fail(EIO);  // kept only when no I/O error came first
  }
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  if (::close(archive.fd) != 0) archive.fail(errno);
  return ok && archive.error == 0;
}
