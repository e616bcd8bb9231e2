// The over-the-air update client: which script bundle the app loads.
//
// It names the newest installed update when that update was made for the app version it reports, and
// otherwise the bundle shipped inside the app ("main.jsbundle" in the main bundle). Downloading, patching
// and rolling back updates happen in the script layer's side of the client and are not modelled; an
// installed update is recorded with installUpdate().
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Values.h"

class UpdateClient {
 public:
  // The app version the client reports and compares installed updates with (null: the bundle's own).
  static void overrideAppVersion(const Id& version);
  // The URL of the script bundle to load now; null when there is none.
  static std::shared_ptr<NSURL> bundleURL();
  // Records that the update at `bundlePath`, made for `appVersion`, has been installed.
  static void installUpdate(const std::string& bundlePath, const std::string& appVersion);
};
