// Runs the real `tallyfold` executable on a script of commands, in a fresh container, and collects its
// trace (standard output, one JSON object per line) and its error lines (standard error).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/Trace.h"

struct SimulatorRun {
  std::vector<Json> trace;
  std::vector<std::string> errors;
  int exitStatus = -1;

  // "to/op" of every trace line.
  std::vector<std::string> ops() const;
};

class Simulator {
 public:
  // A fresh container directory for this simulator's runs. Simulators of their own may run at once.
  Simulator();
  ~Simulator();
  const std::filesystem::path& container() const { return container_; }

  // Runs the executable on `commands`. A run still going after kTimeoutSeconds is killed (its exit status
  // is then 137), so a run that hangs fails its test instead of holding up the tests.
  SimulatorRun run(const std::string& commands, const std::vector<std::string>& extraArguments = {}) const;
  static constexpr int kTimeoutSeconds = 120;

 private:
  std::filesystem::path root_;
  std::filesystem::path container_;
};
