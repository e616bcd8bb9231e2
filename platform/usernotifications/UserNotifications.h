// The user-notification centre and the notification objects it hands its delegate.
//
// Not modelled: authorisation requests, scheduling local notifications, categories and actions beyond
// the response's action identifier.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Values.h"

class UNNotificationContent : public Object {
 public:
  explicit UNNotificationContent(std::shared_ptr<NSDictionary> userInfo = nullptr) : userInfo_(std::move(userInfo)) {}
  // The remote notification's payload.
  std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }

 private:
  std::shared_ptr<NSDictionary> userInfo_;
};

class UNNotificationRequest : public Object {
 public:
  UNNotificationRequest(std::string identifier, std::shared_ptr<UNNotificationContent> content)
      : identifier_(std::move(identifier)), content_(std::move(content)) {}
  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<UNNotificationContent> content() const { return content_; }

 private:
  std::string identifier_;
  std::shared_ptr<UNNotificationContent> content_;
};

class UNNotification : public Object {
 public:
  explicit UNNotification(std::shared_ptr<UNNotificationRequest> request) : request_(std::move(request)) {}
  std::shared_ptr<UNNotificationRequest> request() const { return request_; }

 private:
  std::shared_ptr<UNNotificationRequest> request_;
};

inline const std::string UNNotificationDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";

class UNNotificationResponse : public Object {
 public:
  UNNotificationResponse(std::shared_ptr<UNNotification> notification, std::string actionIdentifier)
      : notification_(std::move(notification)), actionIdentifier_(std::move(actionIdentifier)) {}
  std::shared_ptr<UNNotification> notification() const { return notification_; }
  const std::string& actionIdentifier() const { return actionIdentifier_; }

 private:
  std::shared_ptr<UNNotification> notification_;
  std::string actionIdentifier_;
};

// The payload of the notification a response answers; null where the response, or any step on the way to
// the payload, is missing.
inline std::shared_ptr<NSDictionary> userInfoOf(const std::shared_ptr<UNNotificationResponse>& response) {
  auto notification = response ? response->notification() : nullptr;
  auto request = notification ? notification->request() : nullptr;
  auto content = request ? request->content() : nullptr;
  return content ? content->userInfo() : nullptr;
}

// How a notification that arrives in the foreground is presented: a bit set.
using UNNotificationPresentationOptions = unsigned long;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionBadge = 1;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionSound = 2;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionAlert = 4;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionList = 8;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionBanner = 16;

class UNUserNotificationCenter;

// The centre's delegate. Both callbacks are optional: one that a delegate does not implement answers as
// the operating system treats a missing one (the completion is called with nothing to present).
class UNUserNotificationCenterDelegate {
 public:
  virtual ~UNUserNotificationCenterDelegate() = default;
  // The user acted on a notification; `completionHandler` is owed exactly one call.
  virtual void userNotificationCenterDidReceiveNotificationResponseWithCompletionHandler(
      const std::shared_ptr<UNUserNotificationCenter>&, const std::shared_ptr<UNNotificationResponse>&,
      std::function<void()> completionHandler) {
    completionHandler();
  }
  // A notification arrives while the app is in the foreground; `completionHandler` is owed one call.
  virtual void userNotificationCenterWillPresentNotificationWithCompletionHandler(
      const std::shared_ptr<UNUserNotificationCenter>&, const std::shared_ptr<UNNotification>&,
      std::function<void(UNNotificationPresentationOptions)> completionHandler) {
    completionHandler(0);
  }
};

class UNUserNotificationCenter : public Object {
 public:
  static std::shared_ptr<UNUserNotificationCenter> currentNotificationCenter();

  // The delegate is held weakly, as on the device.
  std::shared_ptr<UNUserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate);

 private:
  std::weak_ptr<UNUserNotificationCenterDelegate> delegate_;
};
