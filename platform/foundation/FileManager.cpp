#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/runtime/ClassRegistry.h"

namespace {
const RegisterClass<NSFileManager> registerFileManager("NSFileManager");

struct Home {
  std::mutex mutex;
  std::string path;
};
Home& home() {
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
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; reads of a regular file never wait anyway.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<uint8_t>> contents;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    std::vector<uint8_t> chunk(64 << 10);
    for (;;) {
      ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;  // a read error: no contents
      if (n == 0) {
        contents = std::move(bytes);
        break;
      }
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
  }
  ::close(fd);
  return contents;
}

std::string stringByExpandingTildeInPath(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return NSHomeDirectory() + path.substr(1);
  return path;
}

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  static auto* manager = new std::shared_ptr<NSFileManager>(std::make_shared<NSFileManager>());
  return *manager;
}

std::vector<std::shared_ptr<NSURL>> NSFileManager::URLsForDirectoryInDomains(unsigned long directory,
                                                                           unsigned long domains) const {
  std::string homePath = NSHomeDirectory();
  if (homePath.empty() || directory != NSDocumentDirectory || !(domains & NSUserDomainMask)) return {};
  return {NSURL::fileURLWithPath(homePath + "/Documents")};
}
