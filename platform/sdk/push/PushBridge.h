// The script-side push bridge: hands device tokens, registration failures, remote notifications and
// notification responses on to the script as events. Its class-level entries may be called at any time;
// an event reaches the script only while the script listens to the bridge.
#pragma once

#include <memory>

#include "platform/script/EventEmitter.h"
#include "platform/usernotifications/UserNotifications.h"

class PushBridge : public EventEmitter {
 public:
  static void didRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<NSData>& deviceToken);
  static void didFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<NSError>& error);
  static void didReceiveRemoteNotification(const std::shared_ptr<NSDictionary>& userInfo);
  static void didReceiveNotificationResponse(const std::shared_ptr<UNNotificationResponse>& response);

  // Module protocol.
  static std::string moduleName() { return "PushBridge"; }
  static std::vector<ExportedMethod> exportedMethods() { return eventEmitterMethods(); }
  std::shared_ptr<DispatchQueue> methodQueue() const override { return DispatchQueue::main(); }

 protected:
  void startObserving() override;
  void stopObserving() override;
};
