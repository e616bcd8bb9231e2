/*
 * Registers TFApplication with the runtime and answers Large as its fixed content size category.
 */
#include "ios/host/TFApplication.h"

#include "platform/runtime/ClassRegistry.h"

namespace {
const RegisterClass<TFApplication> registerTFApplication("TFApplication");
}

std::string TFApplication::preferredContentSizeCategory() const { return UIContentSizeCategoryLarge; }
