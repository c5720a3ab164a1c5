/*
 * Checks p_mkpath against a table of folder, name, extension and expected path: a slash or dot
 * missing at a join is supplied, and blanks and control characters around each part are trimmed.
 */
#include <gtest/gtest.h>

#include "UpdateTools.h"

namespace {

struct MkpathCase {
  const char* dir;
  const char* name;
  const char* ext;
  const char* expected;
};

class MkpathTest : public testing::TestWithParam<MkpathCase> {};

TEST_P(MkpathTest, Joins) {
  const MkpathCase& c = GetParam();
  EXPECT_EQ(p_mkpath(c.dir, c.name, c.ext), c.expected)
      << "'" << c.dir << "' '" << c.name << "' '" << c.ext << "'";
}

// Only one slash goes when both sides bring one, so "/app//" and "/x" give "/app//x".
INSTANTIATE_TEST_SUITE_P(
    Parts, MkpathTest,
    testing::Values(MkpathCase{"/app/", "APP.EXE", "", "/app/APP.EXE"},
                    MkpathCase{"/app", "APP.EXE", "", "/app/APP.EXE"},
                    MkpathCase{"/app/", "/bin/x.exe", "", "/app/bin/x.exe"},
                    MkpathCase{"/app//", "/x", "", "/app//x"}, MkpathCase{"/app/", "", "", "/app/"},
                    MkpathCase{"", "X", "exe", "/X.exe"},
                    MkpathCase{"/app", "X", ".exe", "/app/X.exe"},
                    MkpathCase{" \t/app/\n", " X\r", "\x01 exe ", "/app/X.exe"},
                    MkpathCase{"", "", "", "/"}));

}  // namespace
