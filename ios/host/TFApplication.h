// The application class: pins the text size the script framework lays text out by at Large, whatever
// the user chose in the system settings.
#pragma once

#include "platform/uikit/UIKit.h"

class TFApplication : public UIApplication {
 public:
  std::string preferredContentSizeCategory() const override;
};
