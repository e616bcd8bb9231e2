/*
 * The analytics service's start-up configuration is only traced, nothing more.
 */
#include "platform/sdk/analytics/Analytics.h"

#include "platform/runtime/Trace.h"

void AnalyticsApp::configure() { Trace::record("analytics", "configure"); }
