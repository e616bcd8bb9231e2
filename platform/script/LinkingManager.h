// The script framework's linking manager: hands URLs the app is asked to open, and the web-page URLs of
// web-browsing activities, to the script as incoming-URL events. Both entries answer true.
#pragma once

#include <memory>

#include "platform/uikit/UIKit.h"

class LinkingManager {
 public:
  static bool applicationOpenURLOptions(const std::shared_ptr<UIApplication>& application,
                                        const std::shared_ptr<NSURL>& url,
                                        const std::shared_ptr<NSDictionary>& options);
  // Never calls the restoration handler.
  static bool applicationContinueUserActivityRestorationHandler(const std::shared_ptr<UIApplication>& application,
                                                                const std::shared_ptr<NSUserActivity>& activity,
                                                                const RestorationHandler& restorationHandler);
};
