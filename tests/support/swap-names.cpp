// Swaps the names of two files, again and again, as fast as it can, until
// it is killed: an attacker who owns a folder trying to slip another file
// under a name between a check of the file and its use.
//   swap-names A B
#include <fcntl.h>
#include <stdio.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: swap-names A B\n", stderr);
    return 2;
  }
  for (;;) ::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE);
}
