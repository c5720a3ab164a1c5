// The floor of starting a program: one that does nothing, linked statically and as upd is
// (see CMakeLists.txt).
int main() {
  return 0;
}
