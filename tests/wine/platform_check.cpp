// Checks of the Win32 platform layer, run under Wine by scripts/wine-smoke.sh
// (also once under a double-byte code page). Prints each failure; the exit
// code is the number of failures. argv[1]: a scratch folder of its own.
#include <windows.h>
#undef WriteProfileString  // a macro of windows.h; platform/profile.h has the function

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "Checksum.h"
#include "Errors.h"
#include "platform/caches.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/run-lock.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

// Raised by Check alone. The checks go on after a failure, so one run shows every one it reaches.
int failures = 0;

// Set by the process that holds a lock for RunLocks.
constexpr const char* kHeldEvent = "Local\\upd-platform-check-held";

// A unique_ptr calls this for a handle that is not null, so an event that could not be made or
// opened is not closed. It does not suit CreateFileA, which reports failure as
// INVALID_HANDLE_VALUE, not as null.
struct EventCloser {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueEvent = std::unique_ptr<void, EventCloser>;

// Counts a failure and returns: a caller that cannot go on without the result must test it itself,
// as RunLocks does with started.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  }
}

// Makes the test files through the platform's own saving, so every use is a check of
// SaveFileAtomically as well.
void Write(const std::string& path, const std::string& text) {
  std::string error;
  Check(platform::SaveFileAtomically(path, text, &error), "write " + path + ": " + error);
}

// Reads in binary mode, so that CR LF and zero bytes are compared as they lie in the file. A
// missing file gives the empty text, just as an empty one does.
std::string Read(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void Paths() {
  const struct {
    const char* path;
    // Zero-based index of the last backslash or colon, npos without either: in C:\a\b.exe the
    // second backslash is at 4, in C:b.exe the colon at 1.
    size_t last;
  } cases[] = {{"C:\\a\\b.exe", 4}, {"C:b.exe", 1}, {"b.exe", std::string::npos}, {"\\", 0}};
  for (const auto& c : cases)
    Check(platform::LastPathDelimiter(c.path) == c.last, std::string("delimiter of ") + c.path);
  // 0x95 0x5C is one double-byte character in code page 932: its second
  // byte is no backslash there, and one anywhere else.
  const size_t dbcs = platform::LastPathDelimiter("C:\\\x95\\");
  Check(dbcs == (::GetACP() == 932 ? 2u : 4u),
        "double-byte rule, code page " + std::to_string(::GetACP()) + ": " + std::to_string(dbcs));
  const struct {
    const char* directory;
    bool asItStands;
  } dirs[] = {{"C:\\PROG\\", true}, {"C:", true},    {"\\", true},
              {"A\\", false},       {"AB\\", false}, {"SUB\\", false},
              {"\\SUB\\", false},   {"\\\\", false}, {"\\\\SRV\\SHARE\\", false}};
  // Narrower than the function's name: a drive letter with its colon or the lone backslash counts,
  // while a backslash with anything after it, a server's share included, does not.
  for (const auto& d : dirs)
    Check(platform::IsAbsoluteDirectory(d.directory) == d.asItStands,
          std::string("directory as it stands: ") + d.directory);
  Check(platform::IsSwitchPrefix('-') && platform::IsSwitchPrefix('/') &&
            !platform::IsSwitchPrefix('\\'),
        "switch prefixes");
}

void Texts() {
  Check(platform::AnsiUpperCase("shop.exe") == "SHOP.EXE", "upper-casing a to z");
  // Other code pages may hold other letters at these two bytes, so the check is made only where
  // the pair is known.
  if (::GetACP() == 1250 || ::GetACP() == 1252)  // ó is 0xF3 in both
    Check(platform::AnsiUpperCase("\xF3") == "\xD3", "upper-casing by the code page");
  std::tm tm{};
  // 126 is 2026 less 1900 and month 11 is December; the hour, minute and second stay 0, which
  // makes it local midnight.
  tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 15, tm.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&tm);
  // The regional formats of the machine are not known here, so only the shape is checked: a blank
  // would mean that a time follows the date.
  const std::string date = platform::TimestampText(midnight);
  Check(!date.empty() && date.find(' ') == std::string::npos, "midnight has no time: " + date);
  // 3 * 3600 + 5 * 60 + 9 is 11109 seconds, so the time is 3:05:09. Searching for ":05:09" leaves
  // open how the region writes the hour.
  const std::string moment = platform::TimestampText(midnight + 3 * 3600 + 5 * 60 + 9);
  Check(moment.rfind(date + " ", 0) == 0 && moment.find(":05:09") != std::string::npos,
        "date, blank, long time: " + moment);
}

// The steps build on one another: a, b, c and the folders below x are made, moved and removed in
// this order. The folder x stays behind, and Hashes needs it. The given dir must end in a
// backslash, since names are simply appended to it.
void Files(const std::string& dir) {
  Write(dir + "a", "one");
  Write(dir + "a", "two\r\n");
  Check(Read(dir + "a") == "two\r\n", "a saved file is replaced whole");
  Write(dir + "b", "b");
  std::string reason;
  Check(!platform::MoveFileNoReplace(dir + "a", dir + "b", &reason), "a move never replaces");
  Check(!reason.empty(), "a refused move tells the system's reason");
  Check(Read(dir + "a") == "two\r\n" && Read(dir + "b") == "b", "both stay after a refused move");
  Check(platform::MoveFileNoReplace(dir + "a", dir + "c") && Read(dir + "c") == "two\r\n",
        "a move to a free name");
  Check(platform::ForceDirectories(dir + "x\\y\\z\\") && platform::FileAge(dir + "x\\y\\z") == -1,
        "directories made parents first; a directory has no age");
  Check(!platform::MoveFileNoReplace(dir + "x", dir + "moved"), "a directory is not moved");
  // Emptied first, or the reason left by the refused move above would pass for one told by
  // RemoveFile.
  reason.clear();
  Check(!platform::RemoveFile(dir + "x\\y\\z", &reason) && !reason.empty(),
        "a directory is not deleted, for a reason told");
  bool raised = false;
  // Only EInOutError is caught; an exception of another type would leave the program before the
  // remaining checks.
  try {
    platform::ForceDirectories("");
  } catch (const EInOutError&) {
    raised = true;
  }
  Check(raised, "an empty path raises");
  // The files b and c are there for the pattern to match, so an age would show that the name had
  // been expanded and not taken literally.
  Check(platform::FileAge(dir + "missing") == -1 && platform::FileAge(dir + "*") == -1,
        "a missing file or a pattern has no age");

  // Sets the last write time of b from local calendar fields. SystemTimeToFileTime changes only
  // the form, LocalFileTimeToFileTime then takes off the zone's offset, as SetFileTime wants UTC.
  // The third field, the day of the week, is ignored on the way and may stay 0.
  const auto setLocalTime = [&](SYSTEMTIME local) {
    FILETIME localFile, utc;
    ::SystemTimeToFileTime(&local, &localFile);
    ::LocalFileTimeToFileTime(&localFile, &utc);
    HANDLE h = ::CreateFileA((dir + "b").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
    ::SetFileTime(h, nullptr, nullptr, &utc);
    ::CloseHandle(h);
  };
  // 2026-12-15 13:05:08 local time, packed as the FAT date and time.
  setLocalTime({2026, 12, 0, 15, 13, 5, 8, 0});
  // The year since 1980 begins at bit 25, the month at 21, the day at 16, the hour at 11 and the
  // minute at 5; the low five bits count steps of two seconds. Here that is 46, 12, 15, 13, 5 and
  // 4, together 1569679524. An odd second could not be told from the even one before it.
  const int32_t expected =
      ((2026 - 1980) << 25) | (12 << 21) | (15 << 16) | (13 << 11) | (5 << 5) | (8 / 2);
  Check(platform::FileAge(dir + "b") == expected,
        "file age " + std::to_string(platform::FileAge(dir + "b")));
  // Years that seven bits cannot hold give no age; the file is there all the same.
  for (const WORD year : {1975, 2108, 2110}) {
    // Seven bits count 0 to 127 from 1980, thus the years 1980 to 2107: 1975 would be -5, 2108
    // would be 128 and 2110 would be 130.
    setLocalTime({year, 6, 0, 1, 12, 0, 0, 0});
    Check(platform::FileAge(dir + "b") == -1 && platform::FileExists(dir + "b"),
          "the year " + std::to_string(year) + ": age " +
              std::to_string(platform::FileAge(dir + "b")));
  }
  Check(!platform::FileExists(dir + "x\\y\\z") && !platform::FileExists(dir + "missing"),
        "a directory or a missing file is no file");
  Check(platform::RemoveFile(dir + "b") && platform::FileAge(dir + "b") == -1, "deleted");

  // Folders: only an empty one is removed; nothing there counts as removed.
  ::CreateDirectoryA((dir + "full").c_str(), nullptr);
  Write(dir + "full\\f", "x");
  reason.clear();
  // A trailing backslash does no harm to a folder's name, and a file is no folder although its
  // path exists.
  Check(platform::DirectoryExists(dir + "full\\") && !platform::DirectoryExists(dir + "full\\f") &&
            !platform::DirectoryExists(dir + "none"),
        "which paths are folders");
  Check(!platform::RemoveEmptyDirectory(dir + "full", &reason) && !reason.empty() &&
            platform::DirectoryExists(dir + "full"),
        "a folder that holds a file stays, for a reason told");
  Check(!platform::RemoveEmptyDirectory(dir + "full\\f") && platform::FileExists(dir + "full\\f"),
        "a file is no folder to remove");
  // The second half guards the parent: x\y is empty too once z is gone, and still must not be
  // removed with it.
  Check(platform::RemoveEmptyDirectory(dir + "x\\y\\z\\") &&
            !platform::DirectoryExists(dir + "x\\y\\z") && platform::DirectoryExists(dir + "x\\y"),
        "an empty folder is removed, its parent stays");
  // Two different misses: z is gone from a parent that exists, while none\deeper lacks its parent
  // as well, which the system reports with another error code.
  Check(platform::RemoveEmptyDirectory(dir + "x\\y\\z") &&
            platform::RemoveEmptyDirectory(dir + "none\\deeper"),
        "a missing folder counts as removed");
}

// SHA-256 through CNG: digests as sha256sum gives them, over more than one
// block of reading; nothing for a missing file, a directory, or a file that
// another handle may still be writing.
void Hashes(const std::string& dir) {
  std::string letters(300000, ' ');
  // The pattern repeats every 23 bytes, which divides no power of two, so neighbouring blocks of
  // such a size differ and two read in the wrong order would change the digest.
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 23);
  const struct {
    const char* name;
    std::string content;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"letters", letters, "c6d3b1ba3f99cc6c2ec9b02182bcb40f959d8494357d7c20886e649414b40a4f"}};
  platform::Sha256Digest digest;
  std::string error;
  for (const auto& c : cases) {
    Write(dir + c.name, c.content);
    Check(platform::FileSha256(dir + c.name, &digest, &error) && Sha256Text(digest) == c.digest,
          std::string("SHA-256 of ") + c.name + ": " + error);
  }
  Check(!platform::FileSha256(dir + "missing", &digest, &error) && !error.empty(),
        "a missing file has no digest");
  // The folder x was left there by Files.
  Check(!platform::FileSha256(dir + "x", &digest, &error), "a directory has no digest");
  // This handle allows others to read, so the refusal has to come from the reader's side: it must
  // not agree to share the file with a writer.
  HANDLE writer = ::CreateFileA((dir + "abc").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  Check(!platform::FileSha256(dir + "abc", &digest, &error), "a file open for writing is not read");
  ::CloseHandle(writer);
}

// Each group of checks writes p.ini anew and so does not depend on what the group before left in
// it. The last group works on a file in the Windows folder instead.
void Profiles(const std::string& dir) {
  const std::string ini = dir + "p.ini";
  Write(ini, "[Empty]\r\n[Main]\r\nName = \"quoted\" \r\n");
  // Section and key are found in any letter case; the blanks around the value and then its quotes
  // are taken off.
  Check(platform::ReadProfileString(ini, "main", "NAME", "d") == "quoted", "quotes and blanks");
  Check(platform::ReadProfileString(ini, "Main", "None", "d") == "d", "the default");
  Check(platform::ProfileSectionExists(ini, "MAIN"), "a section with a key is present");
  Check(!platform::ProfileSectionExists(ini, "Empty") && !platform::ProfileSectionExists(ini, "X"),
        "a section without keys is absent");
  // Together with the next check: what makes a section present is a key, not a value with text in
  // it.
  Check(platform::WriteProfileString(ini, "New", "Key", ""), "an empty value is written");
  Check(platform::ProfileSectionExists(ini, "New"), "an empty value is still a key");
  Check(platform::WriteProfileString(ini, "Main", "Name", "2.0") &&
            platform::ReadProfileString(ini, "Main", "Name", "") == "2.0",
        "a value replaced");
  const std::string before = Read(ini);
  // Each would read back as something else: the ] ends the section's name early, the = ends the
  // key's name, the line break starts a second line, and " [K" looks like a section's heading once
  // the blank is skipped.
  Check(!platform::WriteProfileString(ini, "A]B", "K", "V") &&
            !platform::WriteProfileString(ini, "S", "K=X", "V") &&
            !platform::WriteProfileString(ini, "S", "K", "a\r\nb") &&
            !platform::WriteProfileString(ini, "S", " [K", "V"),
        "texts that make no one entry are refused");
  Check(Read(ini) == before, "a refused write leaves the file alone");
  Check(!platform::WriteProfileString(dir + "missing\\p.ini", "S", "K", "V"),
        "no file in a missing folder");
  // 3000 characters, well past the limit, show that a long value is cut to its first 2047 and not
  // refused or replaced by the default.
  Write(ini, "[L]\r\nK=" + std::string(3000, 'x') + "\r\n");
  Check(platform::ReadProfileString(ini, "L", "K", "").size() == 2047, "2047 characters at most");

  // A file in UTF-16LE: read in the code page, written back in UTF-16LE into
  // its section, every other byte as it was (a letter beyond the code page too).
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  // The code units are D83D and DE00, each with its low byte first. The length must be given, as
  // the text holds a zero byte that would end it early.
  const std::string smile("\x3D\xD8\x00\xDE", 4);  // U+1F600 as two code units
  // Together the code unit 00F3, the letter ó, low byte first. It lies in code pages such as 1252,
  // unlike the character in smile.
  const std::string o(1, '\xF3'), zero(1, '\0');
  Write(ini, "\xFF\xFE" + utf16("[Main]\r\nName=") + o + zero + smile +
                 utf16("\r\nVersion=1.0\r\n[Next]\r\nk=v\r\n"));
  Check(platform::ReadProfileString(ini, "Main", "Version", "") == "1.0",
        "a UTF-16LE file is read");
  // Only the beginning is compared: what the code page makes of the character after ó is left
  // open. C3 B3 is ó in UTF-8.
  Check(platform::ReadProfileString(ini, "Main", "Name", "")
            .starts_with(platform::Utf8ToSystem("\xC3\xB3")),
        "a UTF-16LE value in the code page");
  Check(platform::WriteProfileString(ini, "main", "Version", "2.0") &&
            platform::WriteProfileString(ini, "Main", "New", "x"),
        "UTF-16LE writes");
  // New stands after the last key of [Main], not at the end of the file, and the bytes of Name
  // come back unchanged, though the code page may have no letter for them.
  Check(Read(ini) == "\xFF\xFE" + utf16("[Main]\r\nName=") + o + zero + smile +
                         utf16("\r\nVersion=2.0\r\nNew=x\r\n[Next]\r\nk=v\r\n"),
        "a UTF-16LE file written into its section, the rest as it was");
  Write(ini, "\xEF\xBB\xBF[Main]\r\nk=1\r\n");
  // The three bytes of the mark stand right before [Main]. If they were taken for a part of that
  // line, the section would not be found and a second one would be added.
  Check(platform::WriteProfileString(ini, "Main", "k", "2") &&
            Read(ini) == "\xEF\xBB\xBF[Main]\r\nk=2\r\n",
        "a UTF-8 file keeps its mark");

  // The file is replaced whole and keeps what a user would miss; a
  // read-only one is not written, as the profile functions cannot write it.
  Write(ini, "[Main]\r\nk=1\r\n");
  ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // The comparison is exact: neither bit may be lost when the file is replaced, and none may be
  // added, such as one that a temporary file carried.
  Check(platform::WriteProfileString(ini, "Main", "k", "2") && Read(ini) == "[Main]\r\nk=2\r\n" &&
            ::GetFileAttributesA(ini.c_str()) == (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
        "a hidden file stays hidden");
  ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_READONLY);
  // The content is read again, since a refusal told after the file was changed would be no
  // refusal.
  Check(!platform::WriteProfileString(ini, "Main", "k", "3") && Read(ini) == "[Main]\r\nk=2\r\n",
        "a read-only file is not written");
  ::SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
  // FindFirstFileA fails when no name matches. The search covers the whole scratch folder, so
  // leavings of the saves in Files and Hashes would show here too.
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((dir + "*.tmp").c_str(), &found);
  Check(search == INVALID_HANDLE_VALUE, "no temporary file is left beside it");
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);

  // While a run keeps what it read, a reading still sees every change of the
  // file at once, asked for by a path in other letters than the folders'.
  {
    // Has to live through all the readings below; the block ends it before the checks of the bare
    // name.
    const platform::RunCaches caches;
    const std::string upper = platform::AnsiUpperCase(ini);
    Write(ini, "[Main]\r\nk=1\r\n");
    Check(platform::ReadProfileString(upper, "Main", "k", "") == "1", "kept: first reading");
    // The same length as the text before, so the size of the file alone does not give the change
    // away.
    Write(ini, "[Main]\r\nk=2\r\n");
    Check(platform::ReadProfileString(upper, "Main", "k", "") == "2", "kept: rewritten in place");
    Write(dir + "q.ini", "[Main]\r\nk=3\r\n");
    // Now the file under the name is another one, not the old one with new content, and the kept
    // reading must notice that as well.
    Check(::MoveFileExA((dir + "q.ini").c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING) &&
              platform::ReadProfileString(upper, "Main", "k", "") == "3",
          "kept: another file moved in its place");
    ::DeleteFileA(ini.c_str());
    // The default differs from every value written, so an answer of 3 would show a reading kept
    // too long.
    Check(platform::ReadProfileString(upper, "Main", "k", "gone") == "gone", "kept: deleted");
  }

  // A name without a folder lies in the Windows folder (this prefix's own);
  // a new file gets the line ends of Windows.
  char windows[MAX_PATH];
  const std::string bare = "upd-platform-check.ini";
  // GetWindowsDirectoryA fills the buffer and returns the length without the closing zero, which
  // is just the count the string needs.
  const std::string inWindows =
      std::string(windows, ::GetWindowsDirectoryA(windows, MAX_PATH)) + "\\" + bare;
  // The exact content holds only if the file was not there before, which is why it is deleted at
  // the end for the next run.
  Check(platform::WriteProfileString(bare, "S", "K", "V") && Read(inWindows) == "[S]\r\nK=V\r\n" &&
            platform::ReadProfileString(bare, "S", "K", "") == "V",
        "a bare name is " + inWindows);
  ::DeleteFileA(inWindows.c_str());
}

// Where a key of the 32-bit view lands, as the plan shows it.
void RegistryPlaces() {
  // 0x80000002 is HKEY_LOCAL_MACHINE, 0x80000001 HKEY_CURRENT_USER. Only the whole first name
  // Software below the former gets WOW6432Node put in after it, in any letter case. A doubled
  // backslash counts as one, and a path that names the node already does not get it twice.
  const struct {
    uint32_t root;
    const char* path;
    const char* place;
  } places[] = {
      {0x80000002u, "Software\\Shop", "Software\\WOW6432Node\\Shop"},
      {0x80000002u, "SOFTWARE\\\\Shop\\x", "SOFTWARE\\WOW6432Node\\Shop\\x"},
      {0x80000002u, "software", "software\\WOW6432Node"},
      {0x80000002u, "Software\\Wow6432Node\\Shop", "Software\\Wow6432Node\\Shop"},
      {0x80000002u, "SoftwareX\\Shop", "SoftwareX\\Shop"},
      {0x80000002u, "System\\Shop", "System\\Shop"},
      {0x80000001u, "Software\\Shop", "Software\\Shop"},
  };
  for (const auto& p : places)
    Check(platform::RegistryKeyPlace(p.root, p.path) == p.place,
          std::string("place of ") + p.path + ": " + platform::RegistryKeyPlace(p.root, p.path));
}

void Registry() {
  RegistryPlaces();
  std::string error;
  platform::RegistryKey key;
  Check(key.Open(0x80000001u, "Software\\UpdPlatformCheck\\Sub", true, &error), "create: " + error);
  // Length 4 takes in the closing zero, which belongs to the data of a REG_SZ value; the read
  // below expects size 4 for that reason.
  Check(key.SetValue("Text", platform::RegistryType::kString, std::string_view("2.0", 4), &error),
        "REG_SZ: " + error);
  // An empty name means the default value of the key.
  Check(key.SetValue("", platform::RegistryType::kDword, std::string_view("\xFF\xFF\xFF\xFF", 4),
                     &error),
        "the default value: " + error);
  char data[16] = {};
  DWORD type = 0, size = sizeof data;
  HKEY raw;
  // Read with the system's own functions, so that a mistake made alike in the platform's writing
  // and reading cannot hide.
  Check(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\UpdPlatformCheck\\Sub", 0, KEY_READ, &raw) ==
                ERROR_SUCCESS &&
            ::RegQueryValueExA(raw, "Text", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size == 4 && std::string(data) == "2.0",
        "REG_SZ read back");
  ::RegCloseKey(raw);
  key.Close();
  Check(!key.IsOpen() && !key.SetValue("x", platform::RegistryType::kString, "", &error),
        "no key open");
  // An empty path opens the root key, here without leave to create anything.
  Check(key.Open(0x80000001u, "", false, &error), "the root itself: " + error);
  platform::RegistryKey bad;
  Check(!bad.Open(0x12345u, "Software\\X", true, &error) && !error.empty(),
        "no root key with that handle");
  ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\UpdPlatformCheck");
}

// What an undo needs, in the 32-bit view the writes use: below
// HKEY_LOCAL_MACHINE\Software the views differ, and a key of the same name
// in the 64-bit view is never touched.
void RegistryUndo() {
  constexpr uint32_t kHklm = 0x80000002u;
  const char* path = "Software\\UpdPlatformCheck";
  const std::string sub = std::string(path) + "\\Sub";
  std::string error;
  HKEY other = nullptr;
  // Same name and same value name as the key used below, but in the other view: a call that forgot
  // the 32-bit view would find or change this one.
  Check(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          nullptr, &other, nullptr) == ERROR_SUCCESS &&
            ::RegSetValueExA(other, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("64"), 3) ==
                ERROR_SUCCESS,
        "a key in the 64-bit view");
  ::RegCloseKey(other);

  // Set to the opposite of what is expected, so that a call that leaves it untouched is noticed.
  bool exists = true;
  // The return value tells whether the question could be answered, exists holds the answer; a
  // missing key is an answer and no failure.
  Check(platform::RegistryKeyExists(kHklm, path, &exists, &error) && !exists,
        "the key is missing in the 32-bit view: " + error);
  platform::RegistryKey key;
  // Creating Sub creates its parent as well, so the next line can open that one without leave to
  // create.
  Check(key.Open(kHklm, sub, true, &error), "create: " + error);
  Check(key.Open(kHklm, path, false, &error), "open: " + error);
  // The length is given because the data begins with a zero byte, which would otherwise make it
  // empty.
  Check(key.SetValue("V", platform::RegistryType::kBinary, std::string("\0\1", 2), &error),
        "write: " + error);
  HKEY view = nullptr;
  char data[8] = {};
  DWORD type = 0, size = sizeof data;
  Check(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &view) ==
                ERROR_SUCCESS &&
            ::RegQueryValueExA(view, "V", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS &&
            type == REG_BINARY && size == 2,
        "the value lies in the 32-bit view");
  ::RegCloseKey(view);

  std::optional<platform::RegistryValue> value;
  // Asked for as "v" though written as "V": names of values are found in any letter case.
  Check(key.GetValue("v", &value, &error) && value &&
            value->type == platform::RegistryType::kBinary && value->data == std::string("\0\1", 2),
        "the value read back: " + error);
  // The variable still holds the value read above, so GetValue has to empty it, not just leave it
  // alone.
  Check(key.GetValue("none", &value, &error) && !value, "a missing value reads as none: " + error);
  Check(platform::RegistryKeyExists(kHklm, path, &exists, &error) && exists,
        "the key exists: " + error);
  // The key is emptied step by step: it stays with V and Sub in it, stays with Sub alone, and goes
  // only after Sub has gone.
  Check(!platform::DeleteEmptyRegistryKey(kHklm, path, &error) && !error.empty(),
        "a key with a value and a key below stays");
  Check(key.DeleteValue("V", &error) && key.GetValue("V", &value, &error) && !value,
        "the value deleted: " + error);
  Check(key.DeleteValue("V", &error), "a missing value counts as deleted: " + error);
  // Emptied, so that the text checked next can only come from the refusal itself.
  error.clear();
  Check(!platform::DeleteEmptyRegistryKey(kHklm, path, &error) && !error.empty(),
        "a key with a key below stays");
  // The key below goes first, as its parent would be refused while it is there; && keeps that
  // order.
  Check(platform::DeleteEmptyRegistryKey(kHklm, sub, &error) &&
            platform::DeleteEmptyRegistryKey(kHklm, path, &error),
        "empty keys deleted: " + error);
  Check(platform::RegistryKeyExists(kHklm, path, &exists, &error) && !exists,
        "the key is gone: " + error);
  Check(platform::DeleteEmptyRegistryKey(kHklm, path, &error),
        "a missing key counts as deleted: " + error);
  // With an empty path the key meant would be HKEY_LOCAL_MACHINE itself.
  Check(!platform::DeleteEmptyRegistryKey(kHklm, "", &error), "a root key is never deleted");

  // The query above left the size of its own value here, 2 bytes; "64" with its closing zero needs
  // 3, and the call would fail for want of room.
  size = sizeof data;
  Check(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &view) ==
                ERROR_SUCCESS &&
            ::RegQueryValueExA(view, "V", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS &&
            std::string(data) == "64",
        "the key of the 64-bit view is left as it was");
  ::RegCloseKey(view);
  ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY, 0);
}

// The lock of a folder (its file upd.lock), held by a second process of this
// program (see main): not to be had while it lives, in any spelling of the
// path; free once the system has ended it, and gone once let go.
void RunLocks(const std::string& dir) {
  const std::string folder = dir + "tool";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // Made before the holder starts, as the holder only opens it by name. It begins unset and, once
  // set, stays so.
  UniqueEvent held(::CreateEventA(nullptr, TRUE, FALSE, kHeldEvent));
  char self[MAX_PATH];
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  // Both paths stand in quotes, since either may hold blanks and CreateProcessA takes the program
  // from the line itself.
  std::string line = std::string("\"") + self + "\" --hold \"" + folder + "\\upd.lock\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &child);
  Check(started, "the holder started");
  // Without a holder nobody sets the event, and the handles used further down would be null.
  if (!started) return;
  // The holder sets the event only after it has the lock, so from here on the lock is surely
  // taken. The minute is a limit, not a delay.
  Check(::WaitForSingleObject(held.get(), 60000) == WAIT_OBJECT_0, "the holder took the lock");

  platform::RunLock lock;
  std::string error;
  const DWORD start = ::GetTickCount();
  // Folder and file are spelled in capitals, unlike the holder's path: the lock must go by the
  // file, not by the text of its name.
  Check(!lock.Acquire(platform::AnsiUpperCase(folder) + "\\UPD.LOCK",
                      std::chrono::milliseconds(300), &error) &&
            !error.empty(),
        "the lock is refused while another process holds it");
  // 250 and not 300, because GetTickCount moves in steps of some 10 to 16 ms. The unsigned
  // difference is right even when the counter wraps round in between.
  Check(::GetTickCount() - start >= 250, "refused once the wait has run out");
  ::TerminateProcess(child.hProcess, 9);
  ::WaitForSingleObject(child.hProcess, 30000);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  {
    // In a block of its own, so that the destructor has let go of the lock before the folder is
    // listed below.
    platform::RunLock taken;
    Check(taken.Acquire(folder + "\\upd.lock", std::chrono::milliseconds(5000), &error),
          "the lock is taken once its holder was ended: " + error);
  }
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  int entries = 0;
  if (search != INVALID_HANDLE_VALUE) {
    // FindFirstFileA has already delivered one entry, so it is counted before the next one is
    // asked for.
    do ++entries;
    while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  Check(entries == 2, "nothing is left in the folder (only . and ..)");
  platform::RunLock missing;
  Check(!missing.Acquire(dir + "none\\upd.lock", std::chrono::milliseconds(0), &error) &&
            !error.empty(),
        "a missing folder has no lock");
}

// What OnShow puts into the list is in the native list before the window's
// first activation, so the window never appears with an empty one.
void DialogWindow() {
  const char* caption = "upd platform check";
  platform::DialogLayout layout;
  layout.caption = caption;
  layout.client = {0, 0, 200, 100};
  layout.button = "OK";
  layout.buttonBounds = {8, 70, 75, 25};
  layout.listBounds = {8, 8, 184, 60};
  platform::Dialog dialog(layout);
  dialog.OnShow = [&] {
    TStringList lines;
    lines.push_back("one");
    lines.push_back("two");
    dialog.SetLines(lines);
  };
  // -1 means that the window was never activated, -2 that it was but no list box was found in it;
  // otherwise it is the number of lines at the first activation, as later ones do not overwrite
  // it.
  LRESULT atActivation = -1;
  dialog.OnActivate = [&] {
    // Finds the window by its title and asks the native list box, not the Dialog object, whose own
    // copy of the lines could be ahead of it.
    HWND box = ::FindWindowExA(::FindWindowA(nullptr, caption), nullptr, "LISTBOX", nullptr);
    if (atActivation < 0) atActivation = box ? ::SendMessageA(box, LB_GETCOUNT, 0, 0) : -2;
    // Lets Run return; without it the window would wait for a user.
    dialog.Close();
  };
  platform::Application::Run(dialog);  // wine-smoke.sh's time limit ends a run that hangs
  Check(atActivation == 2, "lines put in as the dialog is shown, at its first activation: " +
                               std::to_string(atActivation));
}

void Processes() {
  const auto snapshot = platform::TakeProcessSnapshot();
  bool self = false;
  // A snapshot that failed counts as an empty list, so self stays false and the check below
  // reports it. The program has to be built as platform_check.exe to be found.
  for (const auto& entry : snapshot.value_or(std::vector<platform::ProcessEntry>{}))
    self = self || (entry.id == platform::CurrentProcessId() &&
                    platform::AnsiUpperCase(entry.exeFile) == "PLATFORM_CHECK.EXE");
  Check(self, "the snapshot lists this process by its file name");
  std::string path, error;
  // Compared in capitals, since the two sources may spell the same path in different letters.
  Check(platform::ReadProcessImagePath(platform::CurrentProcessId(), &path, &error) &&
            platform::AnsiUpperCase(path) == platform::AnsiUpperCase(platform::ToolPath()),
        "image path " + path + " " + error);
  Check(!platform::ReadProcessImagePath(0xFFFFFFF0u, &path, &error) && !error.empty(),
        "no such process");
  Check(!platform::TerminateProcessById(0xFFFFFFF0u), "no such process to terminate");
}

}  // namespace

// With --hold FOLDER: takes the folder's lock, says so, and keeps it until
// it is ended from outside.
int HoldLock(const std::string& folder) {
  // The argument is the path of the lock file itself, as RunLocks passes it. The lock is not let
  // go by this object's destructor, since the process is ended during the sleep below.
  platform::RunLock lock;
  std::string error;
  // Returns without setting the event, so RunLocks sees its wait run out and reports that the lock
  // was not taken.
  if (!lock.Acquire(folder, std::chrono::milliseconds(0), &error)) return 1;
  UniqueEvent held(::OpenEventA(EVENT_MODIFY_STATE, FALSE, kHeldEvent));
  ::SetEvent(held.get());
  ::Sleep(INFINITE);
  // Not reached, as a sleep of INFINITE does not return.
  return 0;
}

int main(int argc, char** argv) {
  // Has to come first: the holder is this same program, and would otherwise take "--hold" for its
  // scratch folder and run the checks itself.
  if (argc == 3 && std::string(argv[1]) == "--hold") return HoldLock(argv[2]);
  // No folder given: nothing was checked, so the result must not be 0.
  if (argc < 2) return 100;
  std::string dir = argv[1];
  // The functions below append bare names to dir, so the backslash has to be there.
  if (dir.back() != '\\') dir += '\\';
  Paths();
  Texts();
  // Before Hashes, which needs the folder x that Files leaves, and before Profiles, which searches
  // the folder for leavings of the earlier saves.
  Files(dir);
  Hashes(dir);
  Profiles(dir);
  Registry();
  RegistryUndo();
  RunLocks(dir);
  DialogWindow();
  Processes();
  std::printf("platform check, code page %u: %d failure(s)\n", ::GetACP(), failures);
  return failures;
}
