#include <gtest/gtest.h>

#include "platform/system.h"

// The tool runs under the user's locale, set up at its start;
// so do its tests (CTest sets C.UTF-8).
int main(int argc, char** argv) {
  platform::InitLocale();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
