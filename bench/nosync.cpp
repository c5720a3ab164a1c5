// Linked into a benchmark only: the syncs that crash safety needs become
// no-ops. Then ext4 writes the data out at the rename that replaces the file
// instead (its guard for programs that never sync), so this measures less
// than the syncs' whole cost; bench/synctime.cpp measures it.
#include "synctime.h"

double SecondsSyncing() {
  return 0;
}

extern "C" int fsync(int) {
  return 0;
}
extern "C" int fdatasync(int) {
  return 0;
}
