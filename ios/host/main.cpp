// Process entry: hands control to the operating system's application loop with the app's own
// application class and delegate, named as strings taken from the classes.
#include "ios/host/AppDelegate.h"
#include "ios/host/TFApplication.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/ClassRegistry.h"

int main(int argc, char* argv[]) {
  int result;
  {
    AutoreleasePool pool;
    std::string applicationClassName = NSStringFromClass<TFApplication>();
    std::string delegateClassName = NSStringFromClass<AppDelegate>();
    result = UIApplicationMain(argc, argv, applicationClassName, delegateClassName);
  }
  return result;
}
