// The floor of starting a program: a statically linked one that does nothing.
int main() {
  return 0;
}
