/*
 * Traces each open-URL request and each user-activity continuation, then a shared incoming-URL
 * event for whatever URL it carries.
 */
#include "platform/script/LinkingManager.h"

#include "platform/foundation/ValueJson.h"

namespace {
void incomingURL(const std::shared_ptr<NSURL>& url) {
  Trace::record("linking", "incoming-url", Json{{"url", urlJson(url)}});
}
}  // namespace

bool LinkingManager::applicationOpenURLOptions(const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSURL>& url,
                                               const std::shared_ptr<NSDictionary>& options) {
  Trace::record("linking", "open-url",
                Json{{"url", urlJson(url)}, {"options", toJson(options)}});
  // The options are traced but change neither the incoming event nor the answer.
  incomingURL(url);
  return true;
}

bool LinkingManager::applicationContinueUserActivityRestorationHandler(const std::shared_ptr<UIApplication>&,
                                                                       const std::shared_ptr<NSUserActivity>& activity,
                                                                       const RestorationHandler&) {
  // A null activity is traced with an empty type.
  std::string type = activity ? activity->activityType() : std::string();
  Trace::record("linking", "continue-user-activity", Json{{"type", type}});
  // Only a web-browsing activity that has a web-page URL produces an incoming-URL event.
  if (type == NSUserActivityTypeBrowsingWeb && activity->webpageURL()) incomingURL(activity->webpageURL());
  return true;
}
