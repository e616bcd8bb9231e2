// The analytics and crash-reporting service: only its start-up configuration.
#pragma once

class AnalyticsApp {
 public:
  // Configures the service's core from the app's own configuration file. Traced as "configure".
  static void configure();
};
