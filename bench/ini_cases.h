#pragma once
// The INI files and the sequence of keys that both sides of the INI figures
// use: this program's engine and the Windows profile functions under Wine.
// Plain standard C++, so that the Windows program can include it too.
#include <string>

namespace bench {

/// A file of that many entries, 100 keys a section: [S0] K0=V0 ...
inline std::string IniWithEntries(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    if (i % 100 == 0) text += "[S" + std::to_string(i / 100) + "]\r\n";
    text += "K" + std::to_string(i) + "=V" + std::to_string(i) + "\r\n";
  }
  return text;
}

/// An update script of that many entries, four keys a section, as the loop reads it.
inline std::string ScriptWithEntries(int entries) {
  std::string text;
  for (int i = 0; i < entries / 4; ++i) {
    text += "[OPER" + std::to_string(i + 1) + "]\r\nTYP=COPY\r\nFILE=file" + std::to_string(i) +
            ".dll\r\nSHUTDOWN=\r\nRESTARTWINDOWS=0\r\n";
  }
  return text;
}

/// The i-th write of the INI figure: every entry in turn gets a new value.
inline void WriteCase(int i, int entries, std::string* section, std::string* key,
                      std::string* value) {
  const int entry = i % entries;
  *section = "S" + std::to_string(entry / 100);
  *key = "K" + std::to_string(entry);
  *value = "W" + std::to_string(i);
}

/// The i-th reading of the script figure: the sections in turn, each key of one.
inline void ReadCase(int i, int entries, std::string* section, std::string* key) {
  static const char* const keys[] = {"TYP", "FILE", "SHUTDOWN", "RESTARTWINDOWS"};
  *section = "OPER" + std::to_string((i / 4) % (entries / 4) + 1);
  *key = keys[i % 4];
}

}  // namespace bench
