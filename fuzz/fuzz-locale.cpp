// Every target runs under the locale the tests use, so that names beyond
// ASCII are upper-cased as the tool upper-cases them.
#include <clocale>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}
