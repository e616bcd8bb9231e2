/*
 * Keeps one process-wide main bundle behind a mutex and answers Info.plist and resource lookups
 * for a bundle directory. Replacing the main bundle leaves callers that already hold the old one
 * with it, and infoDictionary reads Info.plist at most once per bundle.
 */
#include "platform/foundation/Bundle.h"

#include <sys/stat.h>

#include <cstdint>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

namespace {
const RegisterClass<NSBundle> registerBundle("NSBundle");

struct Main {
  std::mutex mutex;
  std::shared_ptr<NSBundle> bundle = std::make_shared<NSBundle>();
};
Main& mainState() {
  // Never destroyed, so calls made while statics are torn down still find a live mutex.
  static auto* m = new Main();
  return *m;
}
}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  std::lock_guard<std::mutex> lock(mainState().mutex);
  return mainState().bundle;
}

void NSBundle::setMainBundlePath(std::string path) {
  // The new bundle is made outside the lock, and only the pointer swap is guarded.
  auto bundle = std::make_shared<NSBundle>(std::move(path));
  std::lock_guard<std::mutex> lock(mainState().mutex);
  mainState().bundle = std::move(bundle);
}

std::shared_ptr<NSDictionary> NSBundle::infoDictionary() const {
  std::call_once(loaded_, [this] {
    // Set first, so a missing file, a parse failure or a root that is not a dictionary all leave
    // an empty dictionary.
    info_ = std::make_shared<NSDictionary>();
    std::optional<std::vector<uint8_t>> bytes = contentsOfRegularFile(path_ + "/Info.plist");
    if (!bytes) return;
    try {
      if (auto dictionary = as<NSDictionary>(PropertyList::read(*bytes))) info_ = dictionary;
    } catch (const NSException&) {
      // A damaged Info.plist reads as an empty one, as on the device.
    }
  });
  return info_;
}

std::string NSBundle::bundleIdentifier() const {
  const std::string* identifier = stringValue(infoDictionary()->objectForKey("CFBundleIdentifier"));
  return identifier ? *identifier : std::string();
}

std::shared_ptr<NSURL> NSBundle::URLForResourceWithExtension(const std::string& name,
                                                             const std::string& extension) const {
  std::string path = path_ + "/" + name + "." + extension;
  struct stat info {};
  // stat follows symbolic links, and the size limit is the same one contentsOfRegularFile applies.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (static_cast<uintmax_t>(info.st_size) > kMaxWholeFileSize) return nullptr;  // resources are read whole
  return NSURL::fileURLWithPath(path);
}
