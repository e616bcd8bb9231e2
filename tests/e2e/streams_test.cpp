// The executable's streams: what it says of the input it was given, input and output that fail or wait,
// and the memory that long lines take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sim/LineReader.h"
#include "tests/e2e/SimulatorRun.h"
#include "tests/foundation/TestFiles.h"

namespace {

namespace fs = std::filesystem;

class StreamsTest : public ::testing::Test {
 protected:
  StreamsTest() : scratch_(testfiles::freshDirectory("streams")) { ::signal(SIGPIPE, SIG_IGN); }
  ~StreamsTest() override { fs::remove_all(scratch_); }

  // The outcome of one run started by start().
  struct Outcome {
    int exitStatus = -1;
    std::vector<std::string> errors;
    long peakKiB = -1;  // the process's peak resident memory
  };

  // Starts the executable in a fresh container with `in` and `out` as its standard input and output (the
  // parent's copies stay open) and its standard error in a file; SIGPIPE stays ignored in it, as here.
  pid_t start(int in, int out, const std::vector<std::string>& arguments = {}) {
    fs::path container = scratch_ / "container";
    std::vector<std::string> argv = {TALLYFOLD_EXECUTABLE, "--container", container.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = ::fork();
    if (pid == 0) {
      int err = ::open((scratch_ / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      std::vector<char*> args;
      for (std::string& argument : argv) args.push_back(argument.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }

  Outcome finish(pid_t pid) {
    Outcome outcome;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    outcome.peakKiB = usage.ru_maxrss;
    std::ifstream errors(scratch_ / "errors.txt");
    for (std::string line; std::getline(errors, line);) outcome.errors.push_back(line);
    return outcome;
  }

  // Runs on `commands` from a file, the trace going to `out`.
  Outcome runWithOutput(const std::string& commands, int out) {
    std::ofstream(scratch_ / "commands.txt", std::ios::binary | std::ios::trunc) << commands;
    return runCommandsFile(out);
  }
  // Runs on the commands in scratch_/commands.txt.
  Outcome runCommandsFile(int out) {
    int in = ::open((scratch_ / "commands.txt").c_str(), O_RDONLY | O_CLOEXEC);
    Outcome outcome = finish(start(in, out));
    ::close(in);
    return outcome;
  }

  fs::path scratch_;
};

// Whatever was typed shows in an error line as a JSON string: control bytes escaped, a long word cut to
// its start (between characters) with its length.
TEST_F(StreamsTest, ErrorLinesQuoteWhatWasTypedEscapedAndShort) {
  const std::string longWord(1 << 20, 'w');
  std::string accented = "x";
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";  // é: the 64th byte is the middle of one
  std::string shownAccented = "x";
  for (int i = 0; i < 31; ++i) shownAccented += "\xC3\xA9";
  const std::string prefix(kQuotedPrefixBytes, 'w');
  const struct {
    const char* name;
    std::string line;
    std::string error;
  } kCases[] = {
      {"NUL inside a command", std::string("zz\0yy", 5), R"(unknown command "zz\u0000yy")"},
      {"NUL after a module name", std::string("call Migration\0 getInstallationId", 33),
       R"(no module named "Migration\u0000")"},
      {"NUL after a method name", std::string("call Migration getUserInfo\0", 27),
       R"(module Migration has no method "getUserInfo\u0000")"},
      {"escape byte in a listen word", "listen \x1B[31m", R"(nothing to listen to under "\u001b[31m")"},
      {"a quote in a text size", "text-size \"Large", R"(unknown text size "\"Large")"},
      {"a long unknown command", longWord, "unknown command \"" + prefix + "...\" (1048576 bytes)"},
      {"a long listen word", "listen " + longWord, "nothing to listen to under \"" + prefix + "...\" (1048576 bytes)"},
      {"a long word cut between characters", accented, "unknown command \"" + shownAccented + "...\" (81 bytes)"},
  };
  std::string commands;
  std::vector<std::string> expected;
  for (const auto& c : kCases) {
    commands += c.line + "\n";
    expected.push_back("tallyfold: line " + std::to_string(expected.size() + 1) + ": " + c.error);
  }
  int out = ::open("/dev/null", O_WRONLY);
  Outcome outcome = runWithOutput(commands, out);
  ::close(out);
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_EQ(outcome.errors.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_TRUE(outcome.errors[i] == expected[i]) << kCases[i].name << ": " << outcome.errors[i].substr(0, 200);
  }
}

// Output that cannot be written ends the run at once with one error line and a failure status, as a
// command-line tool does; so does input that cannot be read.
TEST_F(StreamsTest, AFailedReadOrWriteEndsTheRunWithAnErrorLine) {
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Outcome outcome = runWithOutput("in-app A\nin-app B\n", full);
  ::close(full);
  EXPECT_EQ(outcome.exitStatus, 74) << "trace on a full device";
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"tallyfold: cannot write the trace: No space left on device"});

  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  ::close(pipeEnds[0]);  // the reader has gone before the first line
  outcome = runWithOutput("in-app A\n", pipeEnds[1]);
  ::close(pipeEnds[1]);
  EXPECT_EQ(outcome.exitStatus, 74) << "trace on a pipe without a reader, SIGPIPE ignored";
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"tallyfold: cannot write the trace: Broken pipe"});

  int out = ::open("/dev/null", O_WRONLY);
  int directory = ::open(scratch_.c_str(), O_RDONLY | O_DIRECTORY);
  outcome = finish(start(directory, out));
  ::close(directory);
  ::close(out);
  EXPECT_EQ(outcome.exitStatus, 74) << "commands from a directory";
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"tallyfold: cannot read the commands: Is a directory"});
}

// A launcher may leave the command pipe non-blocking: a read that finds nothing yet waits for the input
// instead of ending the run.
TEST_F(StreamsTest, ANonBlockingInputIsWaitedOn) {
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // the run must hold no write end of its own
  ASSERT_EQ(::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK), 0);
  fs::path trace = scratch_ / "trace.txt";
  int out = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = start(input[0], out);
  ::close(input[0]);
  ::close(out);
  // Once the launch is traced, the run reads its commands from the still empty pipe.
  auto launched = [&] {
    std::ifstream file(trace);
    std::stringstream text;
    text << file.rdbuf();
    return text.str().find("did-finish-launching") != std::string::npos;
  };
  for (int i = 0; i < 12'000 && !launched(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(launched());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string commands = "in-app late\n";
  bool written = ::write(input[1], commands.data(), commands.size()) == static_cast<ssize_t>(commands.size());
  ::close(input[1]);
  Outcome outcome = finish(pid);
  EXPECT_TRUE(written) << "the run had already ended";
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(outcome.errors.empty());
  std::ifstream file(trace);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find(R"({"to":"engagement","op":"in-app","id":"late","outcome":"held"})"), std::string::npos);
}

// A kept line's room never passes the longest line, however the input arrives in pieces.
TEST(LineReader, AKeptLineNeverHoldsMoreThanTheLongestLine) {
  using sim::kMaxLineBytes;
  static const struct {
    const char* name;
    size_t before;  // a short line first, so the long one starts where a read's piece does not
    size_t length;  // the long line's, its CR included
  } kCases[] = {
      {"the longest line", 0, kMaxLineBytes},
      {"the longest line after a short one", 1000, kMaxLineBytes},
      {"just over half the longest after a short one", 1000, kMaxLineBytes / 2 + 1},
      {"one byte over after a short one", 1000, kMaxLineBytes + 1},
  };
  const fs::path scratch = testfiles::freshDirectory("lines");
  for (const auto& c : kCases) {
    const fs::path path = scratch / "lines.txt";
    {
      std::ofstream file(path, std::ios::binary);
      if (c.before) file << std::string(c.before, 'a') << '\n';
      file << std::string(c.length - 1, 'b') << "\r\n";
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    sim::LineReader reader(fd);
    std::string line;
    if (c.before) {
      ASSERT_EQ(reader.next(line), sim::LineReader::Status::kLine) << c.name;
    }
    sim::LineReader::Status status = reader.next(line);
    if (c.length > kMaxLineBytes) {
      EXPECT_EQ(status, sim::LineReader::Status::kTooLong) << c.name;
      EXPECT_EQ(line.capacity(), std::string().capacity()) << c.name << ": nothing is held";
    } else {
      ASSERT_EQ(status, sim::LineReader::Status::kLine) << c.name;
      EXPECT_EQ(line.size(), c.length) << c.name;
      EXPECT_LE(line.capacity(), kMaxLineBytes) << c.name;
    }
    EXPECT_EQ(reader.next(line), sim::LineReader::Status::kEnd) << c.name;
    ::close(fd);
  }
  fs::remove_all(scratch);
}

// The memory of one long line is given back before the next: a run of several costs what a run of one does.
// The lines go to the file piece by piece, so that this process, which the run starts as a copy of, holds
// none of them.
TEST_F(StreamsTest, LongLinesOneAfterAnotherCostWhatOneCosts) {
  if (!testfiles::kMeasureMemory) GTEST_SKIP() << "the sanitizer's bookkeeping would be counted";
  const std::string piece(1 << 20, 'x');
  auto longLines = [&](const std::vector<size_t>& lengths) {
    std::ofstream file(scratch_ / "commands.txt", std::ios::binary | std::ios::trunc);
    for (size_t length : lengths) {
      file << '#';
      for (size_t left = length - 1; left > 0; left -= std::min(left, piece.size())) {
        file.write(piece.data(), static_cast<std::streamsize>(std::min(left, piece.size())));
      }
      file << '\n';
    }
  };
  const size_t kept = sim::kMaxLineBytes;
  const size_t dropped = sim::kMaxLineBytes + 100;
  int out = ::open("/dev/null", O_WRONLY);
  longLines({kept});
  const long one = runCommandsFile(out).peakKiB;
  static const struct {
    const char* name;
    std::vector<bool> keptOrNot;
  } kCases[] = {
      {"three kept lines", {true, true, true}},
      {"three lines over the limit", {false, false, false}},
      {"over, kept, over, kept", {false, true, false, true}},
  };
  for (const auto& c : kCases) {
    std::vector<size_t> lengths;
    for (bool isKept : c.keptOrNot) lengths.push_back(isKept ? kept : dropped);
    longLines(lengths);
    Outcome outcome = runCommandsFile(out);
    EXPECT_EQ(outcome.exitStatus, 0) << c.name;
    EXPECT_LE(outcome.peakKiB, one + 8 * 1024) << c.name << ": one kept line alone peaks at " << one << " KiB";
  }
  ::close(out);
}

}  // namespace
