// The running script side: the loaded script bundle, one instance of every registered module, and the
// script's own thread, on which it makes its calls and receives answers and events.
//
// Calls from the script go to the module's method queue; promise answers come back to the script
// thread and are traced as {"to": "script", "op": "resolve" | "reject", "module", "method", "value"}.
// Text is laid out by a renderer that looks up the text-size multiplier of the application's content-size
// category whenever a surface sets up its layout, and the accessibility support reports a font scale to
// the script. Both are traced.
//
// Not modelled: running script code; the bundle is only read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Values.h"
#include "platform/runtime/Trace.h"
#include "platform/script/Module.h"

class ScriptHost : public Object {
 public:
  using BundleURLProvider = std::function<std::shared_ptr<NSURL>()>;

  // A host that loads its bundle from whatever `bundleURL` answers, now and at every reload.
  explicit ScriptHost(BundleURLProvider bundleURL);

  // Loads the bundle and creates the modules. Main thread.
  void start();
  // The script bundle reloads: every module instance is invalidated and let go, the bundle URL is asked
  // again, and new instances are created. Main thread.
  void reload();

  // The script calls `method` of `module` with `arguments` (a JSON array). Raises NSException when the
  // module or method is unknown or the arguments do not fit its signature; the call itself runs later,
  // on the module's method queue.
  void callMethod(const std::string& module, const std::string& method, const Json& arguments);

  // The instance of `scriptName` is invalidated and let go, and a new one takes its place. Main thread.
  void recreateModule(const std::string& scriptName);

  // The live instance of a module, or null (also while it is still being created).
  std::shared_ptr<BridgeModule> moduleInstance(const std::string& scriptName) const;

  std::shared_ptr<DispatchQueue> scriptQueue() const { return scriptQueue_; }

  // The host of the most recently created root view, or null.
  static std::shared_ptr<ScriptHost> current();

 private:
  void loadBundle();
  void createModules();
  void createModule(const ModuleDescription& description);
  void invalidateModules();
  void layOutSurface();

  BundleURLProvider bundleURL_;
  std::shared_ptr<DispatchQueue> scriptQueue_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<BridgeModule>> modules_;
};
