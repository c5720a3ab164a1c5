// Writes that the system refuses, made for real in a private mount namespace:
// a full file system and a read-only one. The old file must stay whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Errors.h"
#include "IniFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoNamespace = 77;
const std::string kOriginal = "; kept\n[Main]\nVersion=1.0\n";

// Runs body in a child process with a mount namespace of its own, so that
// nothing mounted there is seen outside; the child's exit code, or
// kNoNamespace when no namespace can be made here.
int InOwnMountNamespace(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return kNoNamespace;
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNoNamespace);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// 0 when the write failed as it should and left the file and its folder as
// they were; otherwise says what went wrong on stderr.
int WriteIsRefusedAndFileKept(const std::string& dir) {
  const std::string path = dir + "/app.ini";
  try {
    TIniFile(path).WriteString("Main", "Version", std::string(256 << 10, '2'));
    std::fprintf(stderr, "the write did not fail\n");
    return 1;
  } catch (const EIniFileException& e) {
    if (std::string(e.what()) != "Unable to write to " + path) {
      std::fprintf(stderr, "message: %s\n", e.what());
      return 1;
    }
  }
  if (ReadFile(path) != kOriginal) {
    std::fprintf(stderr, "the old file changed\n");
    return 1;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name != "app.ini" && name != "filler") {
      std::fprintf(stderr, "left behind: %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}

int MountFullFileSystem(const std::string& dir) {
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return kNoNamespace;
  WriteFile(dir + "/app.ini", kOriginal);
  FILE* filler = std::fopen((dir + "/filler").c_str(), "w");
  if (!filler) return 1;
  static const char block[4096] = {};
  while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
  }
  std::fclose(filler);
  return 0;
}

int MountReadOnly(const std::string& dir) {
  WriteFile(dir + "/app.ini", kOriginal);
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return kNoNamespace;
  return 0;
}

struct FaultCase {
  const char* name;
  int (*prepare)(const std::string& dir);
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class IniWriteFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(IniWriteFaultTest, OldFileStaysWhole) {
  TempDir temp;
  const std::string dir = temp / "conf";
  fs::create_directories(dir);
  const int result = InOwnMountNamespace([&] {
    int prepared = GetParam().prepare(dir);
    return prepared != 0 ? prepared : WriteIsRefusedAndFileKept(dir);
  });
  if (result == kNoNamespace)
    GTEST_SKIP() << "no private mount namespace here (unshare/mount refused)";
  EXPECT_EQ(result, 0) << "see the child's message above";
}

INSTANTIATE_TEST_SUITE_P(Refused, IniWriteFaultTest,
                         testing::Values(FaultCase{"fullFileSystem", MountFullFileSystem},
                                         FaultCase{"readOnlyFileSystem", MountReadOnly}));

}  // namespace
