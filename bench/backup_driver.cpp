// Benchmark driver: runs Migration's getDatabases once in the container given as the argument (its home
// directory, holding Documents/), prints the answer and exits 0 when it is the archive's path.
#include <cstdio>
#include <memory>

#include "ios/modules/Migration.h"
#include "platform/foundation/FileManager.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTAINER\n", argv[0]);
    return 2;
  }
  setHomeDirectory(argv[1]);
  std::string answer = "null";
  auto migration = std::make_shared<Migration>();
  migration->getDatabasesWithResolverRejecter(
      [&](Id value) {
        if (const std::string* text = stringValue(value)) answer = *text;
      },
      [](const std::string&, const std::string&, Id) {});
  std::printf("%s\n", answer.c_str());
  return answer == "null" ? 1 : 0;
}
