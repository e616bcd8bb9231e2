/*
 * Gives the framework's delegate and factory classes their behaviour. The default delegate raises
 * when asked for a bundle. The root-view factory traces each request and starts a host that asks
 * the delegate for its URL only when it needs it. The extension factory traces its own creation.
 */
#include "platform/script/Factory.h"

#include "platform/foundation/ValueJson.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Trace.h"

namespace {
// Registers DependencyProvider under its name as the file loads, so it can be made by name.
const RegisterClass<DependencyProvider> registerDependencyProvider("DependencyProvider");
}  // namespace

std::shared_ptr<NSURL> DefaultFactoryDelegate::bundleURL() {
  NSException::raise(NSInternalInconsistencyException,
                     "bundleURL: the application delegate must answer where the script bundle lies");
}

std::shared_ptr<UIView> RootViewFactory::viewWithModuleName(const std::string& moduleName,
                                                            const std::shared_ptr<NSDictionary>& initialProperties,
                                                            const std::shared_ptr<NSDictionary>& launchOptions) {
  Trace::record("script", "root-view",
                Json{{"module", moduleName},
                     {"initialProperties", toJson(initialProperties)},
                     {"launchOptions", toJson(launchOptions)}});
  // Captured weakly, so a delegate gone before the host asks yields a null URL rather than being
  // kept alive.
  std::weak_ptr<ScriptHostFactoryDelegate> delegate = delegate_;
  auto host = std::make_shared<ScriptHost>([delegate]() -> std::shared_ptr<NSURL> {
    auto strong = delegate.lock();
    return strong ? strong->bundleURL() : nullptr;
  });
  host->start();
  return std::make_shared<RootView>(moduleName, host);
}

ScriptHostFactory::ScriptHostFactory(const std::shared_ptr<ScriptHostFactoryDelegate>& delegate)
    : rootViewFactory_(std::make_shared<RootViewFactory>(delegate)) {}

void ScriptHostFactory::traceCreation() const {
  Trace::record("script", "create-factory", Json{{"factory", Trace::object(this)}, {"kind", kind()}});
}

ExtensionFactory::ExtensionFactory(const std::shared_ptr<ScriptHostFactoryDelegate>& delegate)
    : ScriptHostFactory(delegate) {
  // Traced here, not in the base constructor, where kind() would still answer "plain".
  traceCreation();
}
