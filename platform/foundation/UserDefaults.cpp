/*
 * Looks up one key of the standard defaults by reading and parsing the whole preferences file
 * again on each call. standardPath builds the file's location from the home directory and the main
 * bundle's identifier, and objectForKey turns a missing path, a missing file, a refused list or a
 * non-dictionary root into null.
 */
#include "platform/foundation/UserDefaults.h"

#include <optional>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

namespace {
const RegisterClass<NSUserDefaults> registerUserDefaults("NSUserDefaults");
}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  // Allocated once and never freed, so the shared instance outlives static destruction.
  static auto* defaults = new std::shared_ptr<NSUserDefaults>(std::make_shared<NSUserDefaults>());
  return *defaults;
}

std::string NSUserDefaults::standardPath() {
  std::string home = NSHomeDirectory();
  std::string identifier = NSBundle::mainBundle()->bundleIdentifier();
  if (home.empty() || identifier.empty()) return std::string();
  return home + "/Library/Preferences/" + identifier + ".plist";
}

Id NSUserDefaults::objectForKey(const std::string& key) const {
  const std::string path = standardPath();
  if (path.empty()) return nullptr;
  std::optional<std::vector<uint8_t>> bytes = contentsOfRegularFile(path);
  if (!bytes) return nullptr;
  try {
    // A root that is no dictionary casts to null and so yields null for every key.
    auto values = as<NSDictionary>(PropertyList::read(*bytes));
    return values ? values->objectForKey(key) : nullptr;
  } catch (const NSException&) {
    return nullptr;  // a damaged file holds no values
  }
}
