#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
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
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return nullptr;
  try {
    auto values = as<NSDictionary>(PropertyList::read(bytes));
    return values ? values->objectForKey(key) : nullptr;
  } catch (const NSException&) {
    return nullptr;  // a damaged file holds no values
  }
}
