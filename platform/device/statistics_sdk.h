// The usage-statistics SDK: the application starts it once at launch with
// its app key, the distribution channel and how it reports.
//
// Two faces: Statistics is what the application calls; StatisticsRecorder
// lets tests see what the SDK was started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace device {

struct StatisticsConfiguration {
  std::string appKey;
  std::string channelId;
  int reportPolicy = 0;            // how logs are sent: 0 as one batch at launch
  bool crashReportEnabled = true;  // record uncaught exceptions
  bool logEnabled = false;         // the SDK's own debug output
  bool wifiOnly = false;           // send only over Wi-Fi
  double sessionContinueSeconds = 30;  // a return within this many seconds continues the session
};

class Statistics {
 public:
  // Starts the SDK. An empty app key starts nothing and answers false; a
  // second start replaces the first configuration.
  static bool startWithConfiguration(const StatisticsConfiguration& configuration);
  // Whether the SDK runs.
  static bool isStarted();
};

// The test face.
class StatisticsRecorder {
 public:
  // Every configuration the SDK was started with, in order.
  static std::vector<StatisticsConfiguration> starts();
  // The configuration in force, if started.
  static std::optional<StatisticsConfiguration> current();
};

}  // namespace device
