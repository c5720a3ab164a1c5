/*
 * Tries to start a path in a temporary directory through platform::StartProgram and checks both
 * halves of its answer, the returned flag and the error text. Each row of the table at the end
 * puts the path into one state: a script that runs, nothing at all, a script without execute
 * permission, or a folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/system.h"
#include "support/TempDir.h"

namespace {

// The program start at the finish tells whether the program could be
// started, with the system's reason when not.
struct StartCase {
  const char* name;
  const char* text;  // the file's content; null: none, "/": a folder
  mode_t mode;
  // An errno value; the error text must equal what strerror gives for it.
  int error;  // 0: started
};

class StartProgramTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartProgramTest, ToldWhetherTheProgramStarted) {
  const StartCase& c = GetParam();
  TempDir dir;
  const std::string program = dir / "app";
  if (c.text && std::string(c.text) == "/") {
    std::filesystem::create_directory(program);
  } else if (c.text) {
    WriteFile(program, c.text);
    // Sets the exact mode, which the umask would otherwise narrow when the file is created.
    ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
  }
  // A marker that shows whether a successful start leaves the string alone.
  std::string error = "untouched";
  EXPECT_EQ(platform::StartProgram(program, &error), c.error == 0);
  EXPECT_EQ(error, c.error == 0 ? "untouched" : std::strerror(c.error));
}

INSTANTIATE_TEST_SUITE_P(Programs, StartProgramTest,
                         testing::Values(StartCase{"Runnable", "#!/bin/sh\nexit 0\n", 0755, 0},
                                         StartCase{"Missing", nullptr, 0, ENOENT},
                                         StartCase{"NotExecutable", "#!/bin/sh\nexit 0\n", 0644,
                                                   EACCES},
                                         StartCase{"Folder", "/", 0, EACCES}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
