/* A stand-in for the shop's Windows program: notes that it runs, with its
   version, in the file that SHOP_LOG names, then waits to be closed. */
#include <windows.h>

int main(void) {
  char log[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("SHOP_LOG", log, sizeof log);
  if (n > 0 && n < sizeof log) {
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written;
    WriteFile(file, "shop " SHOP_VERSION " running\r\n",
              sizeof "shop " SHOP_VERSION " running\r\n" - 1, &written, NULL);
    CloseHandle(file);
  }
  Sleep(120000);
  return 0;
}
