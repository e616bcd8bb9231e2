#include "platform/foundation/FileManager.h"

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
