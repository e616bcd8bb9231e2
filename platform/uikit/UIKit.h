// The application side of the device's UI framework, headless.
//
// UIApplicationMain creates the application object and its delegate from their class names, calls the
// launch handler, and then runs the main queue and the registered input source (which plays the
// operating system and the user) until the input ends. Views draw nothing; windows only remember their
// frame, root view controller and whether they are key and visible.
//
// Not modelled: scenes, multiple screens, view hierarchies beyond a controller's one view, drawing,
// touch handling, state restoration, background tasks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"

struct CGRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CGRect&) const = default;
};

class UIResponder : public Object {};

class UIView : public UIResponder {};

class UIViewController : public UIResponder {
 public:
  std::shared_ptr<UIView> view() const { return view_; }
  void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }

 private:
  std::shared_ptr<UIView> view_;
};

class UIScreen : public Object {
 public:
  static std::shared_ptr<UIScreen> mainScreen();
  CGRect bounds() const { return bounds_; }

 private:
  CGRect bounds_{0, 0, 390, 844};
};

class UIWindow : public UIView {
 public:
  explicit UIWindow(CGRect frame = {});
  CGRect frame() const { return frame_; }
  std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
  void setRootViewController(std::shared_ptr<UIViewController> controller);
  void makeKeyAndVisible();
  bool isKeyWindow() const { return key_; }
  bool isHidden() const { return !visible_; }

 private:
  CGRect frame_;
  std::shared_ptr<UIViewController> rootViewController_;
  bool key_ = false;
  bool visible_ = false;
};

// The date picker and its appearance proxy: a style set on the proxy is the default of every picker
// created afterwards.
class UIDatePicker : public UIView {
 public:
  class Appearance {
   public:
    void setPreferredDatePickerStyle(long style);
    long preferredDatePickerStyle() const { return style_; }

   private:
    long style_ = 0;  // automatic
  };
  static Appearance& appearance();

  UIDatePicker() : style_(appearance().preferredDatePickerStyle()) {}
  long preferredDatePickerStyle() const { return style_; }

 private:
  long style_;
};

// --- Text size

// The content-size categories, smallest to largest.
extern const std::vector<std::string> kContentSizeCategories;
extern const std::string UIContentSizeCategoryLarge;

// The factor by which text is scaled for `category` relative to Large (the body text size of the
// category divided by Large's); 1.0 for an unknown category.
double textSizeMultiplier(const std::string& category);

// Observers of the system's content-size-category-did-change notification, which carries the new
// category; the script framework's renderer and accessibility support register here.
using ContentSizeObserver = std::function<void(const std::string& newCategory)>;
void addContentSizeCategoryObserver(ContentSizeObserver observer);

// --- Application

class UIApplication;

// What a background fetch brought: the answer owed to a remote notification's fetch completion.
enum UIBackgroundFetchResult : unsigned long {
  UIBackgroundFetchResultNewData = 0,
  UIBackgroundFetchResultNoData = 1,
  UIBackgroundFetchResultFailed = 2,
};

// Interface orientations, as a bit set.
using UIInterfaceOrientationMask = unsigned long;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 2;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 4;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 8;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 16;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 30;

// An activity the app is asked to continue; universal links come as web-browsing activities.
inline const std::string NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";
class NSUserActivity : public Object {
 public:
  explicit NSUserActivity(std::string activityType = std::string(), std::shared_ptr<NSURL> webpageURL = nullptr)
      : activityType_(std::move(activityType)), webpageURL_(std::move(webpageURL)) {}
  const std::string& activityType() const { return activityType_; }
  std::shared_ptr<NSURL> webpageURL() const { return webpageURL_; }

 private:
  std::string activityType_;
  std::shared_ptr<NSURL> webpageURL_;
};

using FetchCompletionHandler = std::function<void(UIBackgroundFetchResult)>;
using RestorationHandler = std::function<void(const std::vector<Id>& restorableObjects)>;

// The launch and event callbacks that the application object sends to its delegate. The event callbacks
// are optional: one that a delegate does not implement answers as the operating system treats a missing
// one (nothing handled, completions called with nothing done, every orientation allowed).
class UIApplicationDelegate {
 public:
  virtual ~UIApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                        const std::shared_ptr<NSDictionary>& launchOptions) = 0;
  virtual std::shared_ptr<UIWindow> window() const = 0;

  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<UIApplication>&,
                                                                           const std::shared_ptr<NSData>&) {}
  virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(const std::shared_ptr<UIApplication>&,
                                                                           const std::shared_ptr<NSError>&) {}
  // `completionHandler` is owed exactly one call.
  virtual void applicationDidReceiveRemoteNotificationFetchCompletionHandler(const std::shared_ptr<UIApplication>&,
                                                                             const std::shared_ptr<NSDictionary>&,
                                                                             FetchCompletionHandler completionHandler) {
    completionHandler(UIBackgroundFetchResultNoData);
  }
  virtual bool applicationOpenURLOptions(const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSURL>&,
                                         const std::shared_ptr<NSDictionary>&) {
    return false;
  }
  virtual bool applicationContinueUserActivityRestorationHandler(const std::shared_ptr<UIApplication>&,
                                                                 const std::shared_ptr<NSUserActivity>&,
                                                                 RestorationHandler) {
    return false;
  }
  virtual UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(
      const std::shared_ptr<UIApplication>&, const std::shared_ptr<UIWindow>&) {
    return UIInterfaceOrientationMaskAll;
  }
};

class UIApplication : public UIResponder {
 public:
  static std::shared_ptr<UIApplication> sharedApplication();

  std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

  // The text size the user chose in the system settings.
  virtual std::string preferredContentSizeCategory() const;

  // The system setting itself (Large until changed). Setting it posts the change to the observers.
  static std::string systemContentSizeCategory();
  static void setSystemContentSizeCategory(const std::string& category);

 private:
  std::shared_ptr<UIApplicationDelegate> delegate_;
};

// What plays the operating system and the user once the app runs: the loop asks it for one step at a
// time and runs the main queue until idle after each.
class UIApplicationInputSource {
 public:
  virtual ~UIApplicationInputSource() = default;
  // Handles the next input; false once the input has ended (or the run cannot go on).
  virtual bool runOnce() = 0;
  // The process's exit status once runOnce() has answered false: 0, or non-zero when the run ended
  // because of a failure.
  virtual int exitStatus() const { return 0; }
};
// Made from the process arguments before the application object exists, so it can prepare the
// environment (home directory, main bundle). A driver registers its factory when it is loaded.
using InputSourceFactory = std::function<std::unique_ptr<UIApplicationInputSource>(int argc, char** argv)>;
void setInputSourceFactory(InputSourceFactory factory);

// Creates the application object (class `principalClassName`, a UIApplication) and its delegate (class
// `delegateClassName`), makes it the shared application, calls the delegate's launch handler with
// `launchOptions` and runs the main queue until idle. Raises NSException when either class is unknown or
// of the wrong kind. The first half of UIApplicationMain, for drivers that run the loop themselves.
std::shared_ptr<UIApplication> UIApplicationLaunch(const std::string& principalClassName,
                                                   const std::string& delegateClassName,
                                                   const std::shared_ptr<NSDictionary>& launchOptions);

// Makes the input source from the process arguments, launches as UIApplicationLaunch does with no launch
// options (a plain start), then runs until the input ends. Returns the input source's exit status (0
// without one).
int UIApplicationMain(int argc, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName);
