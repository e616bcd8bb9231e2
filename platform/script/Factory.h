// The script framework's factory, which creates the script host and its root views for an application
// delegate, and the delegate role through which it asks where the script bundle lies.
//
// The module-system extension brings its own factory (ExtensionFactory), a specialisation of the
// framework's one. Not modelled: a bridge-based host, concurrent-rendering switches, turbo modules.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Values.h"
#include "platform/script/ScriptHost.h"
#include "platform/uikit/UIKit.h"

// The factory-delegate role: the factory's questions to its delegate.
class ScriptHostFactoryDelegate {
 public:
  virtual ~ScriptHostFactoryDelegate() = default;
  // The URL of the script bundle to load.
  virtual std::shared_ptr<NSURL> bundleURL() = 0;
};

// The framework's default answers: it knows no bundle of its own and raises when asked for one.
class DefaultFactoryDelegate : public UIResponder, public ScriptHostFactoryDelegate {
 public:
  std::shared_ptr<NSURL> bundleURL() override;
};

// A dependency provider of the framework: what the script host builds its native side from.
class DependencyProvider : public Object {};

class RootView : public UIView {
 public:
  RootView(std::string moduleName, std::shared_ptr<ScriptHost> host) : moduleName_(std::move(moduleName)), host_(std::move(host)) {}
  const std::string& moduleName() const { return moduleName_; }
  std::shared_ptr<ScriptHost> host() const { return host_; }

 private:
  std::string moduleName_;
  std::shared_ptr<ScriptHost> host_;
};

class RootViewFactory : public Object {
 public:
  explicit RootViewFactory(std::weak_ptr<ScriptHostFactoryDelegate> delegate) : delegate_(std::move(delegate)) {}
  // Starts a script host on the delegate's bundle URL and returns the root view of `moduleName`.
  std::shared_ptr<UIView> viewWithModuleName(const std::string& moduleName,
                                             const std::shared_ptr<NSDictionary>& initialProperties,
                                             const std::shared_ptr<NSDictionary>& launchOptions);

 private:
  std::weak_ptr<ScriptHostFactoryDelegate> delegate_;
};

class ScriptHostFactory : public Object {
 public:
  // The delegate is held weakly: it is the application delegate, which holds the factory.
  explicit ScriptHostFactory(const std::shared_ptr<ScriptHostFactoryDelegate>& delegate);
  std::shared_ptr<RootViewFactory> rootViewFactory() const { return rootViewFactory_; }
  virtual const char* kind() const { return "plain"; }

 protected:
  void traceCreation() const;

 private:
  std::shared_ptr<RootViewFactory> rootViewFactory_;
};

// The module-system extension's factory.
class ExtensionFactory : public ScriptHostFactory {
 public:
  explicit ExtensionFactory(const std::shared_ptr<ScriptHostFactoryDelegate>& delegate);
  const char* kind() const override { return "extension"; }
};
