// Linked into a benchmark only: the syncs that crash safety needs become
// no-ops, so that the time they take can be told from the rest.
extern "C" int fsync(int) {
  return 0;
}
extern "C" int fdatasync(int) {
  return 0;
}
