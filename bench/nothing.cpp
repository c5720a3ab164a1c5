// The floor of starting a program: one that does nothing, linked three ways
// (see CMakeLists.txt).
int main() {
  return 0;
}
