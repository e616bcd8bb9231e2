// The application delegate: configures the services at launch, creates the script host and the app's one
// window, and routes the operating system's events to the services and script-side bridges.
//
// Roles, in this order: the application delegate, the user-notification centre's delegate, and the OAuth
// bridge's authorization-flow manager. Through its base class it is the script framework's factory
// delegate and answers the bundle URL itself. Everything runs on the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/script/AppDelegateBase.h"
#include "platform/sdk/engagement/Engagement.h"
#include "platform/sdk/oauth/AuthorizationFlowManager.h"
#include "platform/usernotifications/UserNotifications.h"

class AppDelegate : public ScriptAppDelegate,
                    public UNUserNotificationCenterDelegate,
                    public AuthorizationFlowManager {
 public:
  // The engagement instance of this process, held strongly at class level; null until the launch stores it.
  static std::shared_ptr<Engagement> braze();
  static void setBraze(std::shared_ptr<Engagement> braze);

  // The OAuth bridge's flow delegate, held weakly: live or null, never prolonged by this property.
  std::shared_ptr<AuthorizationFlowManagerDelegate> authorizationFlowManagerDelegate() const override;
  void setAuthorizationFlowManagerDelegate(const std::shared_ptr<AuthorizationFlowManagerDelegate>& delegate) override;

  // The over-the-air update client's current bundle URL, asked anew on every call.
  std::shared_ptr<NSURL> bundleURL() override;

  // The launch: configures everything and shows the root view. Always true.
  bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                const std::shared_ptr<NSDictionary>& launchOptions) override;

  // Notifications. The engagement service has the first claim on remote notifications and taps; what it
  // does not claim goes to the script-side push bridge, and the host then answers the completion itself.
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<UIApplication>& application,
                                                                   const std::shared_ptr<NSData>& deviceToken) override;
  void applicationDidFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<UIApplication>& application,
                                                                   const std::shared_ptr<NSError>& error) override;
  void applicationDidReceiveRemoteNotificationFetchCompletionHandler(const std::shared_ptr<UIApplication>& application,
                                                                     const std::shared_ptr<NSDictionary>& userInfo,
                                                                     FetchCompletionHandler completionHandler) override;
  void userNotificationCenterDidReceiveNotificationResponseWithCompletionHandler(
      const std::shared_ptr<UNUserNotificationCenter>& center, const std::shared_ptr<UNNotificationResponse>& response,
      std::function<void()> completionHandler) override;
  // Every notification in the foreground is shown with badge, sound, list and banner, nobody asked.
  void userNotificationCenterWillPresentNotificationWithCompletionHandler(
      const std::shared_ptr<UNUserNotificationCenter>& center, const std::shared_ptr<UNNotification>& notification,
      std::function<void(UNNotificationPresentationOptions)> completionHandler) override;

  // URLs and user activities: the OAuth flow delegate decides first, the linking manager otherwise.
  bool applicationOpenURLOptions(const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSURL>& url,
                                 const std::shared_ptr<NSDictionary>& options) override;
  bool applicationContinueUserActivityRestorationHandler(const std::shared_ptr<UIApplication>& application,
                                                         const std::shared_ptr<NSUserActivity>& userActivity,
                                                         RestorationHandler restorationHandler) override;
  // The orientation-lock bridge's current mask, for every window.
  UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(
      const std::shared_ptr<UIApplication>& application, const std::shared_ptr<UIWindow>& window) override;

 private:
  std::weak_ptr<AuthorizationFlowManagerDelegate> authorizationFlowManagerDelegate_;
};

// The object under `key` in the main bundle's info dictionary, or null when the key is absent. Reads the
// dictionary anew on every call and tests neither presence nor type.
Id infoPlistValue(const std::string& key);
