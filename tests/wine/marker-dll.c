/* A DLL that notes that it was loaded: it is laid beside upd.exe under the
   name of a library the system loads by name while the program runs, and
   must never be the one loaded. It appends "loaded" to the file that
   UPD_TEST_DLL_MARK names. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("UPD_TEST_DLL_MARK", path, sizeof path);
    if (n > 0 && n < sizeof path) {
      HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, "loaded\r\n", 8, &written, NULL);
        CloseHandle(file);
      }
    }
  }
  return TRUE;
}
