/*
 * Holds the process's home directory behind a mutex and reads whole regular files through POSIX
 * calls, with a Descriptor closing the file on every return. Tilde expansion and the documents
 * directory are both derived from the stored home, so they follow the latest setHomeDirectory.
 */
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/runtime/ClassRegistry.h"

namespace {
const RegisterClass<NSFileManager> registerFileManager("NSFileManager");

// The one owner of an open file descriptor: closes it when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    // A failed open leaves -1, which needs no close.
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

 private:
  const int fd_;
};

struct Home {
  std::mutex mutex;
  std::string path;
};
Home& home() {
  // Never destroyed, so the home stays readable during static teardown.
  static auto* h = new Home();
  return *h;
}
}  // namespace

std::string NSHomeDirectory() {
  std::lock_guard<std::mutex> lock(home().mutex);
  return home().path;
}

void setHomeDirectory(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::lock_guard<std::mutex> lock(home().mutex);
  home().path = std::move(path);
}

std::optional<std::vector<uint8_t>> contentsOfRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The file may be replaced between the check and the open: O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer, and the open file is checked again.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  // Made before fd is checked, so every later return, the failed-open one included, closes
  // whatever was opened.
  const Descriptor file(fd);
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<uintmax_t>(info.st_size) > kMaxWholeFileSize) return std::nullopt;
  try {
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // Reads at most the size fstat reported, in as many calls as read needs, so a file that grew
    // meanwhile is cut at that size.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;  // the file shrank
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::string stringByExpandingTildeInPath(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return NSHomeDirectory() + path.substr(1);
  return path;
}

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  // One shared instance that is never destroyed; each call returns another owner of it.
  static auto* manager = new std::shared_ptr<NSFileManager>(std::make_shared<NSFileManager>());
  return *manager;
}

std::vector<std::shared_ptr<NSURL>> NSFileManager::URLsForDirectoryInDomains(unsigned long directory,
                                                                           unsigned long domains) const {
  std::string homePath = NSHomeDirectory();
  // domains is tested as a bit mask, so any mask that includes the user domain gets an answer.
  if (homePath.empty() || directory != NSDocumentDirectory || !(domains & NSUserDomainMask)) return {};
  return {NSURL::fileURLWithPath(homePath + "/Documents")};
}
