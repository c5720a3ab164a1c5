#pragma once
// The INI files and the sequence of keys that both sides of the INI figures
// use: this program's engine and the Windows profile functions under Wine.
// Plain standard C++, so that the Windows program can include it too.
#include <string>

namespace bench {

/// A name and a number after it: Numbered("K", 12) is "K12".
inline std::string Numbered(const char* name, long number) {
  std::string text = name;
  text += std::to_string(number);
  return text;
}

/// A file of that many entries, 100 keys a section: [S0] K0=V0 ...
inline std::string IniWithEntries(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    if (i % 100 == 0) {
      text += Numbered("[S", i / 100);
      text += "]\r\n";
    }
    text += Numbered("K", i);
    text += Numbered("=V", i);
    text += "\r\n";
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
  *section = Numbered("S", entry / 100);
  *key = Numbered("K", entry);
  *value = Numbered("W", i);
}

/// The i-th reading of the script figure: the sections in turn, each key of one.
inline void ReadCase(int i, int entries, std::string* section, std::string* key) {
  static const char* const keys[] = {"TYP", "FILE", "SHUTDOWN", "RESTARTWINDOWS"};
  *section = "OPER" + std::to_string((i / 4) % (entries / 4) + 1);
  *key = keys[i % 4];
}

}  // namespace bench
