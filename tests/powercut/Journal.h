#pragma once
// The record of a run on the power-cut file system (powercut-fs.cpp), and
// the folder a machine would find after the power was cut part-way through
// it. MODEL.md beside this file says what survives a cut, and why.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace powercut {

enum class Kind : uint8_t {
  // The folder as it was when the file system was mounted: all of it durable.
  kInitDir,
  kInitFile,
  // Changes of names, kept in order: a prefix of them survives a cut.
  kCreate,
  kMkdir,
  kRmdir,
  kUnlink,
  kRename,
  kLink,
  // Changes of a file's data or attributes: lost unless a sync of the file follows.
  kWrite,
  kTruncate,
  kChmod,
  kMeta,
  // Syncs: of a file (fsync, fdatasync) and of a folder.
  kSyncFile,
  kSyncDir,
};

struct Record {
  Kind kind = Kind::kInitDir;
  std::string path;     // below the mount point, without a leading '/'; "" is its root
  std::string to;       // kRename, kLink: the new name
  std::string content;  // kInitFile, kSyncFile: the file's bytes then
  uint64_t ino = 0;     // the file's inode in the backing folder
  uint32_t mode = 0;    // kInitFile, kCreate, kChmod
  uint32_t flags = 0;   // kRename: RENAME_NOREPLACE, RENAME_EXCHANGE
  uint64_t when = 0;    // when it was made (CLOCK_MONOTONIC, ns): orders two file systems' records
};

/// Appends records to a file, each one flushed as it is made.
class JournalWriter {
 public:
  explicit JournalWriter(const std::string& file);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  bool ok() const { return file_ != nullptr; }
  void Add(const Record& record);

 private:
  FILE* file_;
};

/// The records of a journal file; empty when it cannot be read.
std::vector<Record> ReadJournal(const std::string& file);

/// Whether the record is a change after the mount (a point the power can be
/// cut after), not part of the state the mount found.
bool IsChange(Kind kind);
/// Whether the record changes names (the ordered part of the model).
bool IsNameChange(Kind kind);

/// Which of the name changes made before the cut survive it.
enum class Survivors {
  kAll,     // every one made up to the cut
  kSynced,  // only those that a later sync of their folder covered
};

/// How many of the name changes among the first `changes` changes survive.
size_t SurvivingNameChanges(const std::vector<Record>& journal, size_t changes,
                            Survivors survivors);

/// Fills `folder` (emptied first) with what a machine finds after the power
/// was cut after the first `changes` changes. Empty on success, else why not.
std::string BuildAfterCut(const std::vector<Record>& journal, size_t changes, Survivors survivors,
                          const std::string& folder);

/// The number of changes in the journal.
size_t CountChanges(const std::vector<Record>& journal);

}  // namespace powercut
