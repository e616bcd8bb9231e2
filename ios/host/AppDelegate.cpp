/*
 * Runs the launch and routes system events to the services. The launch configures analytics, the
 * script host, the engagement instance and its in-app message gate, support chat, the notification
 * centre delegate and the date picker style, then builds the extension factory and shows the root
 * view. The engagement instance sits in a process-wide slot that the notification handlers read
 * back through braze(), and each handler tests it for null before use. URL and user-activity
 * events are offered first to the weakly held authorization flow delegate.
 */
#include "ios/host/AppDelegate.h"

#include "ios/modules/BrazeInAppMessageGate.h"
#include "platform/foundation/Bundle.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/script/LinkingManager.h"
#include "platform/sdk/analytics/Analytics.h"
#include "platform/sdk/attribution/Attribution.h"
#include "platform/sdk/engagement/EngagementBridge.h"
#include "platform/sdk/orientation/OrientationLock.h"
#include "platform/sdk/ota/UpdateClient.h"
#include "platform/sdk/push/PushBridge.h"
#include "platform/sdk/supportchat/SupportChat.h"

namespace {
// Registers the class with the runtime under "AppDelegate" during static initialisation, so the
// name main passes to the application loop can be resolved.
const RegisterClass<AppDelegate> registerAppDelegate("AppDelegate");

// A function-local static, so the slot exists on first call whichever translation unit asks first;
// the pointer is never deleted, so it survives static destruction at exit.
std::shared_ptr<Engagement>& brazeStorage() {
  static auto* instance = new std::shared_ptr<Engagement>();  // process-wide, never destroyed
  return *instance;
}

// Applied once at launch to every date picker through the appearance proxy.
constexpr long kDatePickerStyleWheels = 1;

// One mask built by bitwise or at compile time and handed unchanged to every will-present
// callback.
constexpr UNNotificationPresentationOptions kForegroundPresentation =
    UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound |
    UNNotificationPresentationOptionList | UNNotificationPresentationOptionBanner;
}  // namespace

Id infoPlistValue(const std::string& key) { return NSBundle::mainBundle()->infoDictionary()->objectForKey(key); }

// Returns a copy of the shared pointer, so a caller keeps the instance alive even if setBraze
// later replaces the slot.
std::shared_ptr<Engagement> AppDelegate::braze() { return brazeStorage(); }

// The previous instance, if any, is released here unless another holder keeps it.
void AppDelegate::setBraze(std::shared_ptr<Engagement> braze) { brazeStorage() = std::move(braze); }

// lock() yields a strong pointer for the caller's use, or null once the delegate has been
// destroyed.
std::shared_ptr<AuthorizationFlowManagerDelegate> AppDelegate::authorizationFlowManagerDelegate() const {
  return authorizationFlowManagerDelegate_.lock();
}

// Stores only a weak reference: whoever created the delegate must hold it strongly, or the next
// lock yields null.
void AppDelegate::setAuthorizationFlowManagerDelegate(const std::shared_ptr<AuthorizationFlowManagerDelegate>& delegate) {
  authorizationFlowManagerDelegate_ = delegate;
}

std::shared_ptr<NSURL> AppDelegate::bundleURL() { return UpdateClient::bundleURL(); }

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                           const std::shared_ptr<NSDictionary>& launchOptions) {
  // Needed because the notification centre and the extension factory take this object as a
  // shared_ptr; shared_from_this throws std::bad_weak_ptr if the delegate is not already owned by
  // one.
  auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());

  AnalyticsApp::configure();

  // Module name, dependency provider and empty initial properties are set before the factory and
  // root view are made at the end of the launch.
  setModuleName("Tallyfold");
  setDependencyProvider(std::make_shared<DependencyProvider>());
  setInitialProperties(std::make_shared<NSDictionary>());

  // Both values are passed exactly as read, so a missing key hands null to the configuration.
  Id brazeApiKey = infoPlistValue("BrazeApiKey");
  Id brazeEndpoint = infoPlistValue("BrazeEndpoint");
  auto configuration = std::make_shared<EngagementConfiguration>(brazeApiKey, brazeEndpoint);
  configuration->logger().level = EngagementConfiguration::Info;
  // Storing the new instance through setBraze is what makes it visible to the notification
  // handlers below.
  std::shared_ptr<Engagement> instance = EngagementBridge::initEngagement(configuration);
  setBraze(instance);
  // The gate replaces the presenter the bridge just gave the instance, so it comes after the bridge.
  BrazeInAppMessageGate::installOnBraze(instance);

  // Read without presence or type checks, like the engagement keys.
  Id intercomApiKey = infoPlistValue("IntercomApiKey");
  Id intercomAppId = infoPlistValue("IntercomAppId");
  SupportChatBridge::initialize(intercomApiKey, intercomAppId);

  // From here on, will-present and response callbacks reach the handlers below.
  UNUserNotificationCenter::currentNotificationCenter()->setDelegate(self);

  UIDatePicker::appearance().setPreferredDatePickerStyle(kDatePickerStyleWheels);

  // The client compares this version with an installed update's before it names the bundle to load,
  // which the factory below asks for.
  UpdateClient::overrideAppVersion(infoPlistValue("CodePushAppVersion"));

  // The factory receives this delegate, which answers bundleURL through its base class.
  setFactory(std::make_shared<ExtensionFactory>(self));
  // Launch options pass to the root view unchanged.
  showRootView(launchOptions);
  return true;
}

// --- Notifications

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<UIApplication>&,
                                                                              const std::shared_ptr<NSData>& deviceToken) {
  // The token goes to four consumers in turn; only the engagement step is skipped while no
  // instance is stored.
  SupportChatBridge::setDeviceToken(deviceToken);
  if (auto instance = braze()) instance->notifications().registerDeviceToken(deviceToken);
  AttributionService::shared()->registerUninstall(deviceToken);
  PushBridge::didRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<UIApplication>&,
                                                                              const std::shared_ptr<NSError>& error) {
  PushBridge::didFailToRegisterForRemoteNotificationsWithError(error);
}

void AppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSDictionary>& userInfo,
    FetchCompletionHandler completionHandler) {
  // Taken once into a local, so the null test and the call use the same object.
  auto instance = braze();
  // True means the engagement service took both the notification and the completion handler; the
  // push bridge then never sees it, and returning keeps the handler from being called twice.
  if (instance && instance->notifications().handleBackgroundNotification(userInfo, completionHandler)) return;
  PushBridge::didReceiveRemoteNotification(userInfo);
  // The script layer cannot complete the fetch, so the host does, at once.
  completionHandler(UIBackgroundFetchResultNoData);
}

void AppDelegate::userNotificationCenterDidReceiveNotificationResponseWithCompletionHandler(
    const std::shared_ptr<UNUserNotificationCenter>&, const std::shared_ptr<UNNotificationResponse>& response,
    std::function<void()> completionHandler) {
  auto instance = braze();
  // As with background notifications, a claimed tap is completed by the engagement service, so the
  // host returns without calling completionHandler.
  if (instance && instance->notifications().handleUserNotification(response, completionHandler)) return;
  PushBridge::didReceiveNotificationResponse(response);
  // Called exactly once on the unclaimed path, after the push bridge has been told.
  completionHandler();
}

void AppDelegate::userNotificationCenterWillPresentNotificationWithCompletionHandler(
    const std::shared_ptr<UNUserNotificationCenter>&, const std::shared_ptr<UNNotification>&,
    std::function<void(UNNotificationPresentationOptions)> completionHandler) {
  completionHandler(kForegroundPresentation);
}

// --- URLs, user activities, orientations

bool AppDelegate::applicationOpenURLOptions(const std::shared_ptr<UIApplication>& application,
                                            const std::shared_ptr<NSURL>& url,
                                            const std::shared_ptr<NSDictionary>& options) {
  // A null flow delegate, or one that declines the URL, falls through to the linking manager.
  auto flow = authorizationFlowManagerDelegate();
  if (flow && flow->resumeExternalUserAgentFlowWithURL(url)) return true;
  return LinkingManager::applicationOpenURLOptions(application, url, options);
}

bool AppDelegate::applicationContinueUserActivityRestorationHandler(const std::shared_ptr<UIApplication>& application,
                                                                    const std::shared_ptr<NSUserActivity>& userActivity,
                                                                    RestorationHandler restorationHandler) {
  // Only web-browsing activities are offered to the OAuth flow, with their webpage URL; every
  // other type goes straight to the linking manager.
  if (userActivity && userActivity->activityType() == NSUserActivityTypeBrowsingWeb) {
    auto flow = authorizationFlowManagerDelegate();
    if (flow && flow->resumeExternalUserAgentFlowWithURL(userActivity->webpageURL())) return true;
  }
  return LinkingManager::applicationContinueUserActivityRestorationHandler(application, userActivity, restorationHandler);
}

UIInterfaceOrientationMask AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<UIWindow>&) {
  return OrientationLock::supportedInterfaceOrientations();
}
