#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The journal of an all-or-nothing run: every change the run is about to
// make, with what undoes it, written beside the tool before the first change
// and removed after the last clean-up. It is text that a person can read:
//
//   upd journal 1
//   script	/opt/shop/update/UPDATE.INI
//   folder	/opt/shop/plugins          a folder the run makes
//   aside	/opt/shop/_lib.so	/opt/shop/_lib.so.upd-aside
//                                     a leftover backup kept out of the way
//   copy	/opt/shop/shop	/opt/shop/_shop	/opt/shop/update/SHOP	existed
//                                     old file, its backup, the new file
//   delete	/opt/shop/old.so	/opt/shop/_old.so
//                                     a file removed, kept under its backup name
//   ini	/opt/shop/shop.ini	existed	[Main]%0AVersion=1.0%0A
//   ini	/opt/shop/new.ini	absent
//   regkey	HKEY_CURRENT_USER	Software\Shop\New
//   regvalue	HKEY_CURRENT_USER	Software\Shop	Version	1	312E3000
//   regvalue	HKEY_CURRENT_USER	Software\Shop	Build	absent
//   end
//   confirm	1767225600                 every operation is done, and the run
//                                     awaits the confirmation of the started
//                                     application until then (seconds since
//                                     1970, UTC); only with [UPDATE] CONFIRM
//   committed                        added once every operation is done
//                                     (and the start confirmed)
//
// Fields are separated by tabs; in a field, '%', tab, line breaks and the
// other control characters are written as %XX. Steps are undone in reverse.
// The journal is written and synced before the first change, so one without
// its "end" line was cut short before anything was changed. The commit is
// the one line added after it, or after the whole confirm line; anything
// else there is a commit cut short, before any backup was removed. A run
// that awaits its confirmation and dies is never committed: the next start
// rolls it back.

/// One change of the run and what it needs to be undone.
struct TJournalStep {
  enum Kind { kFolder, kAside, kCopy, kIni, kRegKey, kRegValue, kDelete };
  Kind kind = kFolder;
  std::string path;      // the folder, leftover backup, old or removed file, INI file; the key
  std::string backup;    // kCopy, kDelete: the old file's backup; kAside: where the leftover waits
  std::string newFile;   // kCopy: the new file beside the tool
  std::string name;      // kRegValue: the value's name
  uint32_t root = 0;     // kRegKey, kRegValue: the root key's handle value
  bool existed = false;  // kCopy: the old file; kIni: the file; kRegValue: the value
  uint32_t type = 0;     // kRegValue: the value's type, when it existed
  std::string data;      // kIni: the file's bytes; kRegValue: the value's bytes

  bool operator==(const TJournalStep&) const = default;
};

struct TJournal {
  bool committed = false;
  std::string script;
  std::vector<TJournalStep> steps;
  /// When every operation was done and the run awaited the confirmation of
  /// the application it started: the end of that watch, in seconds since
  /// 1970 (UTC).
  std::optional<int64_t> confirmBy;
};

/// The journal as text, in the form above.
std::string RenderJournal(const TJournal& journal);

/// What the commit adds to the journal.
inline constexpr const char* kJournalCommitted = "committed\n";

/// What a run adds to the journal once every operation is done, when it
/// awaits the confirmation of the started application until confirmBy.
std::string JournalAwaiting(int64_t confirmBy);

/// Whether the text lacks the line that ends the steps: a journal cut short
/// while it was written, before the run changed anything.
bool JournalUnfinished(const std::string& text);

/// The journal from its text; nothing, with the reason in *error, for a text
/// that is not a whole journal of this form.
std::optional<TJournal> ParseJournal(const std::string& text, std::string* error);

/// Where the journal of a run lies: in the tool directory.
std::string JournalPath(const std::string& toolDir);
