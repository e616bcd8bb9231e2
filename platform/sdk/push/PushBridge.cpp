/*
 * Routes the static push entry points to whichever bridge instance observes. Each entry builds an
 * event body and calls deliver, which always traces and then sends the event only if the weakly
 * held observer is still alive; startObserving and stopObserving set and clear that observer.
 */
#include "platform/sdk/push/PushBridge.h"

#include <mutex>

#include "platform/foundation/ValueJson.h"

namespace {
const RegisterModule<PushBridge> registerPushBridge("PushBridge");

// The instance that observes: the one the script listens to, if any.
struct Observer {
  std::mutex mutex;
  std::weak_ptr<PushBridge> bridge;
};
Observer& observer() {
  static auto* o = new Observer();
  return *o;
}

void deliver(const char* op, const char* event, const Id& body, Json traced) {
  Trace::record("push-bridge", op, std::move(traced));
  std::shared_ptr<PushBridge> bridge;
  {
    std::lock_guard<std::mutex> lock(observer().mutex);
    bridge = observer().bridge.lock();
  }
  // The event is sent after the lock is released, so sendEvent never runs while the observer mutex
  // is held.
  if (bridge) bridge->sendEvent(event, body);
}

}  // namespace

void PushBridge::startObserving() {
  std::lock_guard<std::mutex> lock(observer().mutex);
  // The bridge that starts observing last replaces any earlier one.
  observer().bridge = std::static_pointer_cast<PushBridge>(shared_from_this());
}

void PushBridge::stopObserving() {
  std::lock_guard<std::mutex> lock(observer().mutex);
  // Cleared only if this bridge is the current observer, so an older bridge stopping does not
  // silence a newer one.
  if (observer().bridge.lock().get() == this) observer().bridge.reset();
}

void PushBridge::didRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<NSData>& deviceToken) {
  // A null token is sent as an empty string; a null error below gives message "" and code 0.
  Id body = NSDictionary::make({{NSString::make("deviceToken"), NSString::make(deviceToken ? deviceToken->hex() : "")}});
  deliver("device-token", "remoteNotificationsRegistered", body,
          Json{{"token", toJson(deviceToken)}, {"object", Trace::object(deviceToken.get())}});
}

void PushBridge::didFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<NSError>& error) {
  Id body = NSDictionary::make({{NSString::make("message"), NSString::make(error ? error->localizedDescription() : "")},
                                {NSString::make("code"), NSNumber::make(int64_t{error ? error->code() : 0})}});
  deliver("registration-error", "remoteNotificationRegistrationError", body,
          Json{{"error", error ? Json(error->localizedDescription()) : Json(nullptr)}});
}

void PushBridge::didReceiveRemoteNotification(const std::shared_ptr<NSDictionary>& userInfo) {
  deliver("remote-notification", "notification", userInfo, Json{{"payload", toJson(userInfo)}});
}

void PushBridge::didReceiveNotificationResponse(const std::shared_ptr<UNNotificationResponse>& response) {
  std::shared_ptr<NSDictionary> userInfo = userInfoOf(response);
  deliver("notification-response", "notificationOpened", userInfo, Json{{"payload", toJson(userInfo)}});
}
