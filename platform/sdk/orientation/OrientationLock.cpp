/*
 * Keeps the allowed-orientations mask in one function-local static shared by every OrientationLock
 * instance; the script's lock call writes it and supportedInterfaceOrientations reads it.
 */
#include "platform/sdk/orientation/OrientationLock.h"

#include "platform/runtime/Trace.h"

namespace {
const RegisterModule<OrientationLock> registerOrientationLock("OrientationLock");

UIInterfaceOrientationMask& currentMask() {
  static UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskAll;
  return mask;
}
}  // namespace

UIInterfaceOrientationMask OrientationLock::supportedInterfaceOrientations() { return currentMask(); }

std::vector<ExportedMethod> OrientationLock::exportedMethods() {
  return {{"", "lockToOrientations:(double)mask", false,
           [](BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock, PromiseRejectBlock) {
             auto mask = as<NSNumber>(arguments.at(0));
             static_cast<OrientationLock&>(module).lockToOrientations(
                 static_cast<UIInterfaceOrientationMask>(mask ? mask->longLongValue() : 0));
           }}};
}

void OrientationLock::lockToOrientations(UIInterfaceOrientationMask mask) {
  currentMask() = mask;
  Trace::record("orientation-lock", "lock", Json{{"mask", mask}});
}
