// The customer-engagement service's SDK: configuration, the per-process instance, and its in-app message
// presenter.
//
// The presenter is asked to show a message once the SDK's own checks (triggers, frequency caps, whether
// something else is on screen) have passed; those checks are not modelled and always pass. Before showing,
// it asks its delegate for a display choice: 0 show now, 1 put the message back on top of the held stack
// (removing any earlier entry of it), 2 discard. With no delegate it shows. "Present next held message"
// shows the top of the held stack without asking the delegate. Every outcome is traced as
// {"to": "engagement", "op": "in-app", "id", "outcome": "shown" | "held" | "discarded"}.
//
// Not modelled: networking, content cards, feature flags, message rendering.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"
#include "platform/uikit/UIKit.h"
#include "platform/usernotifications/UserNotifications.h"

class EngagementConfiguration : public Object {
 public:
  // Logger levels the SDK knows.
  enum LoggerLevel : int { Debug = 0, Info = 1, Error = 2, Disabled = 255 };

  EngagementConfiguration(Id apiKey, Id endpoint) : apiKey_(std::move(apiKey)), endpoint_(std::move(endpoint)) {}
  const Id& apiKey() const { return apiKey_; }
  const Id& endpoint() const { return endpoint_; }

  struct Logger {
    LoggerLevel level = Error;
  };
  Logger& logger() { return logger_; }
  const Logger& logger() const { return logger_; }

 private:
  Id apiKey_;
  Id endpoint_;
  Logger logger_;
};

class InAppMessage : public Object {
 public:
  explicit InAppMessage(std::string identifier) : identifier_(std::move(identifier)) {}
  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

class InAppMessagePresenter;

enum InAppMessageDisplayChoice : int { DisplayNow = 0, DisplayLater = 1, Discard = 2 };

class InAppMessagePresenterDelegate {
 public:
  virtual ~InAppMessagePresenterDelegate() = default;
  virtual InAppMessageDisplayChoice inAppMessageDisplayChoice(const std::shared_ptr<InAppMessagePresenter>& presenter,
                                                              const std::shared_ptr<InAppMessage>& message) = 0;
};

class InAppMessagePresenter : public Object {
 public:
  // The delegate is held weakly. Main thread.
  std::shared_ptr<InAppMessagePresenterDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<InAppMessagePresenterDelegate>& delegate);

  // The SDK is about to show `message`: asks the delegate and shows, holds or discards it. Main thread.
  void present(const std::shared_ptr<InAppMessage>& message);
  // Shows the message on top of the held stack, if any, without asking the delegate. Main thread.
  void presentNext();

  // Identifiers of the held messages, bottom to top.
  std::vector<std::string> heldMessages() const;

 private:
  void show(const std::shared_ptr<InAppMessage>& message);

  std::weak_ptr<InAppMessagePresenterDelegate> delegate_;
  std::vector<std::shared_ptr<InAppMessage>> held_;
};

// The instance's push-notification component. The service's own notifications carry its marker, the
// top-level key "ab" in the payload; those it claims, others it leaves alone.
class EngagementNotifications {
 public:
  explicit EngagementNotifications(const Object& owner) : owner_(owner) {}
  void registerDeviceToken(const std::shared_ptr<NSData>& token);
  // True when the payload is the service's own: the SDK then owns `completion` and calls it later, on the
  // main queue, with new data. False: it neither called nor kept it.
  bool handleBackgroundNotification(const std::shared_ptr<NSDictionary>& userInfo, FetchCompletionHandler completion);
  // True when the tapped notification is the service's own: the SDK has then already called `completion`.
  // False: it has not.
  bool handleUserNotification(const std::shared_ptr<UNNotificationResponse>& response, std::function<void()> completion);

  static bool isOwnPayload(const std::shared_ptr<NSDictionary>& userInfo);

 private:
  const Object& owner_;
};

// The instance: one per process, made from a configuration.
class Engagement : public Object {
 public:
  explicit Engagement(const EngagementConfiguration& configuration);

  const Id& apiKey() const { return apiKey_; }
  const Id& endpoint() const { return endpoint_; }
  // The logger level the instance was created with.
  int loggerLevel() const { return loggerLevel_; }

  std::shared_ptr<InAppMessagePresenter> inAppMessagePresenter() const { return presenter_; }
  void setInAppMessagePresenter(std::shared_ptr<InAppMessagePresenter> presenter);

  EngagementNotifications& notifications() { return notifications_; }

 private:
  EngagementNotifications notifications_{*this};
  Id apiKey_;
  Id endpoint_;
  int loggerLevel_;
  std::shared_ptr<InAppMessagePresenter> presenter_;
};
