/*
 * Gives each Simulator its own temporary root holding a container directory, and runs the
 * tallyfold executable through a shell under a kill timeout. Each run writes the commands to a
 * script file in the root and sends standard error to a file there. It then turns standard output
 * into parsed trace lines and the error file into error lines. The root is removed when the
 * Simulator is destroyed.
 */
#include "tests/e2e/SimulatorRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::vector<std::string> SimulatorRun::ops() const {
  std::vector<std::string> result;
  for (const Json& line : trace) result.push_back(line["to"].get<std::string>() + "/" + line["op"].get<std::string>());
  return result;
}

Simulator::Simulator() {
  static std::atomic<int> made{0};
  // The process id and a per-process counter keep concurrent roots apart; for example, the second
  // Simulator in process 4321 gets tallyfold-e2e-4321-2.
  root_ = fs::temp_directory_path() / ("tallyfold-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  // Clears anything left at this path by an earlier process that had the same id.
  fs::remove_all(root_);
  container_ = root_ / "container";
  fs::create_directories(root_);
}

Simulator::~Simulator() { fs::remove_all(root_); }

SimulatorRun Simulator::run(const std::string& commands, const std::vector<std::string>& extraArguments) const {
  fs::path script = root_ / "commands.txt";
  fs::path errors = root_ / "errors.txt";
  std::ofstream(script) << commands;
  // Paths and arguments are wrapped in single quotes, so spaces in them reach the executable
  // unsplit.
  std::string command = "timeout -s KILL " + std::to_string(kTimeoutSeconds) + " " + TALLYFOLD_EXECUTABLE +
                        " --container '" + container_.string() + "' --script '" + script.string() + "'";
  for (const std::string& argument : extraArguments) command += " '" + argument + "'";
  command += " 2>'" + errors.string() + "'";

  SimulatorRun result;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return result;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  int status = ::pclose(out);
  // A shell ended by a signal reports -1 here.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) result.trace.push_back(Json::parse(line));
  std::ifstream errorFile(errors);
  while (std::getline(errorFile, line)) result.errors.push_back(line);
  return result;
}
