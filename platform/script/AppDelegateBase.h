// The script framework's application-delegate base class: the state an app's launch fills in (module
// name, dependency provider, initial properties, factory, window) and the operations that build the
// root view controller. Its own launch handler sets up a plain factory and a window by itself; an app
// that configures things its own way does not call it.
#pragma once

#include <memory>
#include <string>

#include "platform/script/Factory.h"
#include "platform/uikit/UIKit.h"

class ScriptAppDelegate : public DefaultFactoryDelegate, public UIApplicationDelegate {
 public:
  const std::string& moduleName() const { return moduleName_; }
  void setModuleName(std::string name);
  std::shared_ptr<DependencyProvider> dependencyProvider() const { return dependencyProvider_; }
  void setDependencyProvider(std::shared_ptr<DependencyProvider> provider);
  std::shared_ptr<NSDictionary> initialProperties() const { return initialProperties_; }
  void setInitialProperties(std::shared_ptr<NSDictionary> properties);
  std::shared_ptr<ScriptHostFactory> factory() const { return factory_; }
  void setFactory(std::shared_ptr<ScriptHostFactory> factory);
  std::shared_ptr<UIWindow> window() const override { return window_; }
  void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }

  // The factory's root-view factory, or null without a factory.
  std::shared_ptr<RootViewFactory> rootViewFactory() const;
  // A new plain view controller.
  std::shared_ptr<UIViewController> createRootViewController() const;
  // Makes `view` the controller's view.
  void setRootViewForController(const std::shared_ptr<UIView>& view,
                                const std::shared_ptr<UIViewController>& controller) const;

  bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                const std::shared_ptr<NSDictionary>& launchOptions) override;

 protected:
  // The last steps of a launch, once the factory is set: the root view of moduleName() from the factory,
  // in a new root view controller of a new window the size of the main screen, made key and visible.
  void showRootView(const std::shared_ptr<NSDictionary>& launchOptions);

 private:
  std::string moduleName_;
  std::shared_ptr<DependencyProvider> dependencyProvider_;
  std::shared_ptr<NSDictionary> initialProperties_;
  std::shared_ptr<ScriptHostFactory> factory_;
  std::shared_ptr<UIWindow> window_;
};
