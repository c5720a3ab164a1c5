#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace {

// Whether this machine's own trusted-key folder holds anything: every run
// the tests start without naming a folder of their own would then trust
// those keys, and refuse the tests' unsigned scripts.
bool MachineTrustsKeys() {
  if (std::getenv("UPD_TRUSTED_KEYS")) return false;  // the tests' own
  DIR* dir = ::opendir("/etc/upd/trusted-keys");
  if (!dir) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) any = true;
  ::closedir(dir);
  return any;
}

}  // namespace

// The tool runs under the user's locale, set up at its start;
// so do its tests (CTest sets C.UTF-8).
int main(int argc, char** argv) {
  platform::InitLocale();
  if (MachineTrustsKeys()) {
    std::fputs(
        "this machine trusts the keys in /etc/upd/trusted-keys: the tests need a "
        "machine that trusts none\n",
        stderr);
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
