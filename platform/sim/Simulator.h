// The simulator: plays the operating system and the script layer around the app.
//
// It registers itself as the application loop's input source, so `tallyfold` runs as:
//   tallyfold [--container DIR] [--bundle DIR] [--script FILE]
// It prepares the container (the app's home) and the main bundle before the launch, then reads one
// command per line from the script file or standard input and drives the stand-ins with it. Every command
// finishes (its queues drained, its promise answered) before the next is read. The trace goes to standard
// output as JSON lines; errors in the input get one line on standard error each and never stop the run.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sim {

struct Options {
  std::string container;
  std::string bundle;
  std::string script;  // "" for standard input
};

// Parses the command line; on a bad one, fills `error` and returns false.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// The container used when none is given: $HOME/.tallyfold/container.
std::string defaultContainer();
// The app bundle the build makes, beside the executable.
std::string defaultBundle();

// Runs one command line. Returns an error message, or "" when the command was accepted.
std::string runCommand(const std::string& line);

}  // namespace sim
