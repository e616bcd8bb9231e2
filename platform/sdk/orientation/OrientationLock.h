// The orientation-lock bridge: one process-wide mask of allowed interface orientations, all four (30)
// until the script first locks, then what it set last.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/script/Module.h"
#include "platform/uikit/UIKit.h"

class OrientationLock : public BridgeModule {
 public:
  // The current mask. Main thread.
  static UIInterfaceOrientationMask supportedInterfaceOrientations();

  // Module protocol.
  static std::string moduleName() { return "OrientationLock"; }
  static std::vector<ExportedMethod> exportedMethods();
  std::shared_ptr<DispatchQueue> methodQueue() const override { return DispatchQueue::main(); }

  // The script locks the app to `mask`.
  void lockToOrientations(UIInterfaceOrientationMask mask);
};
