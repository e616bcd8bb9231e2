/*
 * Keeps the app-wide state behind one mutex: the shared application, the system content-size
 * category, its observers and the input-source factory. UIApplicationMain gets an input source
 * from the process arguments, launches through UIApplicationLaunch, then alternates the source's
 * runOnce with running the main queue until idle. Windows and the date-picker appearance proxy
 * record their changes in the trace. The content-size table gives both the ordered category list
 * and each category's text-scale factor.
 */
#include "platform/uikit/UIKit.h"

#include <mutex>

#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/DispatchQueue.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Trace.h"

namespace {
// Each class is registered under its name during static initialization, so instantiateClass can
// build it from a name such as those UIApplicationLaunch receives.
const RegisterClass<UIApplication> registerApplication("UIApplication");
const RegisterClass<UIResponder> registerResponder("UIResponder");
const RegisterClass<UIView> registerView("UIView");
const RegisterClass<UIViewController> registerViewController("UIViewController");
const RegisterClass<UIWindow> registerWindow("UIWindow");
const RegisterClass<UIScreen> registerScreen("UIScreen");
const RegisterClass<UIDatePicker> registerDatePicker("UIDatePicker");
const RegisterClass<NSUserActivity> registerUserActivity("NSUserActivity");

// Every field is read and written only while holding mutex.
struct AppState {
  std::mutex mutex;
  std::shared_ptr<UIApplication> application;
  std::string systemCategory = "UIContentSizeCategoryLarge";
  std::vector<ContentSizeObserver> observers;
  InputSourceFactory inputSourceFactory;
};
AppState& appState() {
  // Made on first use, whatever the order of static initialization, and never deleted. So it stays
  // usable by code that runs while statics are being destroyed.
  static auto* s = new AppState();
  return *s;
}

// Body text size of each category, in points; Large is the nominal size.
struct CategorySize {
  const char* category;
  double bodySize;
};
// Listed from smallest to largest; kContentSizeCategories takes its order from this table.
constexpr CategorySize kSizes[] = {
    {"UIContentSizeCategoryExtraSmall", 14},
    {"UIContentSizeCategorySmall", 15},
    {"UIContentSizeCategoryMedium", 16},
    {"UIContentSizeCategoryLarge", 17},
    {"UIContentSizeCategoryExtraLarge", 19},
    {"UIContentSizeCategoryExtraExtraLarge", 21},
    {"UIContentSizeCategoryExtraExtraExtraLarge", 23},
    {"UIContentSizeCategoryAccessibilityMedium", 28},
    {"UIContentSizeCategoryAccessibilityLarge", 33},
    {"UIContentSizeCategoryAccessibilityExtraLarge", 40},
    {"UIContentSizeCategoryAccessibilityExtraExtraLarge", 47},
    {"UIContentSizeCategoryAccessibilityExtraExtraExtraLarge", 53},
};
constexpr double kLargeBodySize = 17;

Json frameJson(const CGRect& r) { return Json::array({r.x, r.y, r.width, r.height}); }
}  // namespace

const std::vector<std::string> kContentSizeCategories = [] {
  std::vector<std::string> names;
  for (const auto& size : kSizes) names.emplace_back(size.category);
  return names;
}();
const std::string UIContentSizeCategoryLarge = "UIContentSizeCategoryLarge";

double textSizeMultiplier(const std::string& category) {
  for (const auto& size : kSizes) {
    // For example, ExtraLarge gives 19 / 17, about 1.12, and ExtraSmall gives 14 / 17, about 0.82.
    if (category == size.category) return size.bodySize / kLargeBodySize;
  }
  return 1.0;
}

void addContentSizeCategoryObserver(ContentSizeObserver observer) {
  std::lock_guard<std::mutex> lock(appState().mutex);
  appState().observers.push_back(std::move(observer));
}

// --- Views

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto* screen = new std::shared_ptr<UIScreen>(std::make_shared<UIScreen>());
  return *screen;
}

UIWindow::UIWindow(CGRect frame) : frame_(frame) {
  Trace::record("window", "create", Json{{"window", Trace::object(this)}, {"frame", frameJson(frame)}});
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
  rootViewController_ = std::move(controller);
  // A null controller is traced with a null view.
  const Object* view = rootViewController_ ? rootViewController_->view().get() : nullptr;
  Trace::record("window", "set-root-view-controller",
                Json{{"window", Trace::object(this)}, {"view", Trace::object(view)}});
}

void UIWindow::makeKeyAndVisible() {
  key_ = true;
  visible_ = true;
  Trace::record("window", "make-key-and-visible", Json{{"window", Trace::object(this)}});
}

UIDatePicker::Appearance& UIDatePicker::appearance() {
  static auto* proxy = new Appearance();
  return *proxy;
}

void UIDatePicker::Appearance::setPreferredDatePickerStyle(long style) {
  style_ = style;
  Trace::record("date-picker", "set-preferred-style", Json{{"style", style}});
}

// --- Application

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  std::lock_guard<std::mutex> lock(appState().mutex);
  return appState().application;
}

std::string UIApplication::preferredContentSizeCategory() const { return systemContentSizeCategory(); }

std::string UIApplication::systemContentSizeCategory() {
  std::lock_guard<std::mutex> lock(appState().mutex);
  return appState().systemCategory;
}

void UIApplication::setSystemContentSizeCategory(const std::string& category) {
  std::vector<ContentSizeObserver> observers;
  {
    std::lock_guard<std::mutex> lock(appState().mutex);
    appState().systemCategory = category;
    // Observers are copied under the lock and called after it is released. So an observer may read
    // the category or add another observer without deadlocking on the non-recursive mutex. An
    // observer added during these calls is first called at the next change.
    observers = appState().observers;
  }
  for (const auto& observer : observers) observer(category);
}

void setInputSourceFactory(InputSourceFactory factory) {
  std::lock_guard<std::mutex> lock(appState().mutex);
  appState().inputSourceFactory = std::move(factory);
}

std::shared_ptr<UIApplication> UIApplicationLaunch(const std::string& principalClassName,
                                                   const std::string& delegateClassName,
                                                   const std::shared_ptr<NSDictionary>& launchOptions) {
  DispatchQueue::main();  // the calling thread is the main thread from here on
  auto application = as<UIApplication>(instantiateClass(principalClassName));
  if (!application) {
    NSException::raise(NSInternalInconsistencyException,
                       "Unable to instantiate the UIApplication subclass instance: " + principalClassName);
  }
  auto delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(instantiateClass(delegateClassName));
  if (!delegate) {
    NSException::raise(NSInternalInconsistencyException,
                       "Unable to instantiate the application delegate: " + delegateClassName);
  }
  application->setDelegate(delegate);
  {
    std::lock_guard<std::mutex> lock(appState().mutex);
    // Becomes the shared application before the launch handler runs, so the delegate can reach it
    // through sharedApplication.
    appState().application = application;
  }
  bool launched = delegate->applicationDidFinishLaunchingWithOptions(application, launchOptions);
  Trace::record("os", "did-finish-launching", Json{{"result", launched}});
  // Work that the launch handler queued on the main queue finishes before this returns.
  DispatchQueue::runMainUntilIdle();
  return application;
}

int UIApplicationMain(int argc, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName) {
  DispatchQueue::main();
  InputSourceFactory factory;
  {
    std::lock_guard<std::mutex> lock(appState().mutex);
    factory = appState().inputSourceFactory;
  }
  // The input source is made before the launch, so its factory can set up the home and main bundle
  // that the app reads while launching. Without a factory, the app launches and the function
  // returns 0.
  std::unique_ptr<UIApplicationInputSource> input = factory ? factory(argc, argv) : nullptr;
  UIApplicationLaunch(principalClassName, delegateClassName, nullptr);
  while (input && input->runOnce()) DispatchQueue::runMainUntilIdle();
  return input ? input->exitStatus() : 0;
}
