/*
 * Stores the launch configuration, tracing each setter to "script" with its new value, and builds
 * the root view. The launch handler makes a plain factory that has this delegate as its delegate.
 * showRootView then asks that factory for the module's view and installs it in a new key window.
 */
#include "platform/script/AppDelegateBase.h"

#include "platform/foundation/ValueJson.h"
#include "platform/runtime/Trace.h"

void ScriptAppDelegate::setModuleName(std::string name) {
  moduleName_ = std::move(name);
  Trace::record("script", "set-module-name", Json{{"value", moduleName_}});
}

void ScriptAppDelegate::setDependencyProvider(std::shared_ptr<DependencyProvider> provider) {
  dependencyProvider_ = std::move(provider);
  Trace::record("script", "set-dependency-provider", Json{{"provider", Trace::object(dependencyProvider_.get())}});
}

void ScriptAppDelegate::setInitialProperties(std::shared_ptr<NSDictionary> properties) {
  initialProperties_ = std::move(properties);
  Trace::record("script", "set-initial-properties", Json{{"value", toJson(initialProperties_)}});
}

void ScriptAppDelegate::setFactory(std::shared_ptr<ScriptHostFactory> factory) {
  factory_ = std::move(factory);
  // A cleared factory is still traced, with both fields null; kind() is asked only when a factory
  // is set.
  Json fields{{"factory", nullptr}, {"kind", nullptr}};
  if (factory_) fields = Json{{"factory", Trace::object(factory_.get())}, {"kind", factory_->kind()}};
  Trace::record("script", "set-factory", fields);
}

std::shared_ptr<RootViewFactory> ScriptAppDelegate::rootViewFactory() const {
  return factory_ ? factory_->rootViewFactory() : nullptr;
}

std::shared_ptr<UIViewController> ScriptAppDelegate::createRootViewController() const {
  return std::make_shared<UIViewController>();
}

void ScriptAppDelegate::setRootViewForController(const std::shared_ptr<UIView>& view,
                                                 const std::shared_ptr<UIViewController>& controller) const {
  controller->setView(view);
}

bool ScriptAppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                                 const std::shared_ptr<NSDictionary>& launchOptions) {
  // shared_from_this requires this delegate to be owned by a shared_ptr already; the factory keeps
  // only a weak reference to it.
  auto self = std::dynamic_pointer_cast<ScriptHostFactoryDelegate>(shared_from_this());
  setFactory(std::make_shared<ScriptHostFactory>(self));
  showRootView(launchOptions);
  return true;
}

void ScriptAppDelegate::showRootView(const std::shared_ptr<NSDictionary>& launchOptions) {
  // rootViewFactory() is null without a factory, so setFactory must come first.
  auto view = rootViewFactory()->viewWithModuleName(moduleName_, initialProperties_, launchOptions);
  setWindow(std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds()));
  auto controller = createRootViewController();
  setRootViewForController(view, controller);
  // window_ is the window set just above; the controller already holds the view before it becomes
  // root.
  window_->setRootViewController(controller);
  window_->makeKeyAndVisible();
}
