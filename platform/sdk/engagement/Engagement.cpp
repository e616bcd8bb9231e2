/*
 * Stands in for the engagement SDK. A presenter asks its delegate whether to show, hold or discard
 * each in-app message. An Engagement instance records its configuration and presenter, and the
 * notifications part claims payloads that carry an "ab" key. Every outcome is recorded as a trace
 * rather than shown, and held messages wait in held_ until presentNext takes the newest.
 */
#include "platform/sdk/engagement/Engagement.h"

#include <algorithm>

#include "platform/foundation/ValueJson.h"
#include "platform/runtime/DispatchQueue.h"

namespace {
void traceOutcome(const std::shared_ptr<InAppMessage>& message, const char* outcome) {
  Trace::record("engagement", "in-app", Json{{"id", message->identifier()}, {"outcome", outcome}});
}
}  // namespace

void InAppMessagePresenter::setDelegate(const std::shared_ptr<InAppMessagePresenterDelegate>& delegate) {
  // Kept weakly, so the presenter never keeps its delegate alive; once the delegate is gone,
  // messages are shown at once.
  delegate_ = delegate;
  // A delegate that is not an Object is traced with a null object and class.
  const auto* object = dynamic_cast<const Object*>(delegate.get());
  Trace::record("engagement", "set-presenter-delegate",
                Json{{"presenter", Trace::object(this)},
                     {"delegate", Trace::object(object)},
                     {"class", object ? Json(object->className()) : Json(nullptr)}});
}

void InAppMessagePresenter::present(const std::shared_ptr<InAppMessage>& message) {
  auto delegate = delegate_.lock();
  InAppMessageDisplayChoice choice = DisplayNow;
  if (delegate) {
    auto self = std::static_pointer_cast<InAppMessagePresenter>(shared_from_this());
    choice = delegate->inAppMessageDisplayChoice(self, message);
  }
  switch (choice) {
    case DisplayNow:
      show(message);
      return;
    case DisplayLater:
      // A message already held under the same identifier is replaced, and the new one moves to the
      // back: holding A, then B, then A again leaves [B, A].
      std::erase_if(held_, [&](const auto& m) { return m->identifier() == message->identifier(); });
      held_.push_back(message);
      traceOutcome(message, "held");
      return;
    case Discard:
      traceOutcome(message, "discarded");
      return;
  }
  // A choice the SDK does not know: the message is dropped, as with a discard.
  traceOutcome(message, "discarded");
}

void InAppMessagePresenter::presentNext() {
  Trace::record("engagement", "present-next", Json{{"presenter", Trace::object(this)}, {"held", held_.size()}});
  if (held_.empty()) return;
  // Takes the most recently held message, so after [B, A] it shows A first, then B. An empty list
  // only traces the count.
  auto message = held_.back();
  held_.pop_back();
  show(message);
}

void InAppMessagePresenter::show(const std::shared_ptr<InAppMessage>& message) { traceOutcome(message, "shown"); }

std::vector<std::string> InAppMessagePresenter::heldMessages() const {
  std::vector<std::string> ids;
  for (const auto& message : held_) ids.push_back(message->identifier());
  return ids;
}

Engagement::Engagement(const EngagementConfiguration& configuration)
    : apiKey_(configuration.apiKey()), endpoint_(configuration.endpoint()), loggerLevel_(configuration.logger().level) {
  Trace::record("engagement", "create-instance",
                Json{{"instance", Trace::object(this)},
                     {"apiKey", toJson(apiKey_)},
                     {"endpoint", toJson(endpoint_)},
                     {"loggerLevel", loggerLevel_}});
}

void Engagement::setInAppMessagePresenter(std::shared_ptr<InAppMessagePresenter> presenter) {
  presenter_ = std::move(presenter);
  Trace::record("engagement", "set-presenter",
                Json{{"instance", Trace::object(this)}, {"presenter", Trace::object(presenter_.get())}});
}

bool EngagementNotifications::isOwnPayload(const std::shared_ptr<NSDictionary>& userInfo) {
  // A null payload is never claimed.
  return userInfo && userInfo->objectForKey("ab") != nullptr;
}

void EngagementNotifications::registerDeviceToken(const std::shared_ptr<NSData>& token) {
  Trace::record("engagement", "register-device-token",
                Json{{"instance", Trace::object(&owner_)},
                     {"token", toJson(token)},
                     {"object", Trace::object(token.get())}});
}

bool EngagementNotifications::handleBackgroundNotification(const std::shared_ptr<NSDictionary>& userInfo,
                                                           FetchCompletionHandler completion) {
  bool claimed = isOwnPayload(userInfo);
  Trace::record("engagement", "background-notification", Json{{"payload", toJson(userInfo)}, {"claimed", claimed}});
  // An unclaimed payload returns false without calling completion, so the caller must answer the
  // fetch itself.
  if (!claimed) return false;
  // Its own work on the notification done, the SDK answers the fetch from the main queue.
  DispatchQueue::main()->async([completion = std::move(completion)] { completion(UIBackgroundFetchResultNewData); });
  return true;
}

bool EngagementNotifications::handleUserNotification(const std::shared_ptr<UNNotificationResponse>& response,
                                                     std::function<void()> completion) {
  std::shared_ptr<NSDictionary> userInfo = userInfoOf(response);
  bool claimed = isOwnPayload(userInfo);
  Trace::record("engagement", "notification-response", Json{{"payload", toJson(userInfo)}, {"claimed", claimed}});
  if (!claimed) return false;
  // Unlike the background path, the completion runs synchronously before the call returns.
  completion();
  return true;
}
