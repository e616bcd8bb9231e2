// The standard user defaults: the property list Library/Preferences/<bundle identifier>.plist under the
// app's home, binary or XML, as the device keeps it.
//
// The file is read anew on every call, so what the driver of the process puts there is seen at once. A
// missing or damaged file, or one whose root is no dictionary, holds no values.
//
// Not modelled: writing, other domains (global, app groups, volatile), registered defaults, typed
// getters, change notifications.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Values.h"

class NSUserDefaults : public Object {
 public:
  static std::shared_ptr<NSUserDefaults> standardUserDefaults();

  // The object stored under `key` (a data value stays an NSData), or null.
  Id objectForKey(const std::string& key) const;

  // Where the standard defaults live: home/Library/Preferences/<bundle identifier>.plist; "" while no home
  // or no bundle identifier is known.
  static std::string standardPath();
};
