/*
 * Registers the notification centre class under its name, hands out one centre shared by the whole
 * process, and records each delegate change in the trace with the delegate's class name.
 */
#include "platform/usernotifications/UserNotifications.h"

#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/Trace.h"

namespace {
const RegisterClass<UNUserNotificationCenter> registerCenter("UNUserNotificationCenter");
}

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::currentNotificationCenter() {
  // The pointer is never deleted, so the centre outlives static destruction and every call returns
  // the same instance.
  static auto* center = new std::shared_ptr<UNUserNotificationCenter>(std::make_shared<UNUserNotificationCenter>());
  return *center;
}

void UNUserNotificationCenter::setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate) {
  delegate_ = delegate;
  // A delegate that is not also an Object is traced with a null class name.
  auto* object = dynamic_cast<Object*>(delegate.get());
  Trace::record("notification-center", "set-delegate",
                Json{{"delegate", object ? Json(object->className()) : Json(nullptr)}});
}
