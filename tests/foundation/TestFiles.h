// Helpers shared by the Foundation and module tests: fixture files, scratch directories, resource use.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {
namespace fs = std::filesystem;

// Memory figures mean nothing under AddressSanitizer or ThreadSanitizer, whose own bookkeeping would be
// counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasureMemory = false;
#else
inline constexpr bool kMeasureMemory = true;
#endif

inline std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An archive written by Python's plistlib (tests/fixtures/make_archives.py).
inline std::vector<uint8_t> fixture(const std::string& name) {
  return readBytes(fs::path(TF_FIXTURES) / "archives" / name);
}

inline fs::path freshDirectory(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tf-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Linux's account of this process's resident memory: the peak since the last resetPeakResident(), and
// the present figure, in KiB. Resetting lets a test measure one step alone, whatever came before it.
inline long residentStatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}
// Freed heap memory is handed back first, so that what a step allocates shows in the figures rather than
// reusing what earlier steps left resident.
inline void resetPeakResident() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline long peakResidentSinceResetKiB() { return residentStatusKiB("VmHWM"); }
inline long residentKiB() { return residentStatusKiB("VmRSS"); }

// Caps this process's address space at what it holds now plus `headroom` bytes while the guard lives, so
// that an allocation beyond that fails as it does when memory runs out. Only without the sanitizers, which
// reserve terabytes of address space up front and end the process when an allocation fails.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(size_t headroom) {
    ::getrlimit(RLIMIT_AS, &saved_);
    rlimit cap = saved_;
    cap.rlim_cur = std::min<rlim_t>(saved_.rlim_max, residentStatusKiB("VmSize") * rlim_t{1024} + headroom);
    ::setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit saved_{};
};

// How many times longer `large` takes than `small`, each timed by its shortest of five runs. The runs
// alternate, so a burst of other work on the machine tends to slow both sides alike. Tests compare this
// against a bound far from both the linear and the quadratic answer, never against a time.
inline double fastestRatio(const std::function<void()>& large, const std::function<void()>& small) {
  auto seconds = [](const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double bestLarge = 1e30, bestSmall = 1e30;
  for (int round = 0; round < 5; ++round) {
    bestSmall = std::min(bestSmall, seconds(small));
    bestLarge = std::min(bestLarge, seconds(large));
  }
  return bestLarge / bestSmall;
}
}  // namespace testfiles
