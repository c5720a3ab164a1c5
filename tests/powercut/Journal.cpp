/*
 * Stores the changes made to a folder as a binary journal and rebuilds from it the folder that a
 * power cut after any number of them would leave. Names and bytes are kept apart:
 * SurvivingNameChanges settles how many name changes last, while a file's bytes last only as of
 * its latest sync. BuildAfterCut replays the records in memory on that basis, then writes the
 * result to disk.
 */
#include "Journal.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace powercut {

namespace {

void PutNumber(FILE* f, uint64_t n) {
  std::fwrite(&n, sizeof n, 1, f);
}

void PutText(FILE* f, const std::string& text) {
  PutNumber(f, text.size());
  std::fwrite(text.data(), 1, text.size(), f);
}

bool GetNumber(std::istream& in, uint64_t* n) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(n), sizeof *n));
}

// An empty text is complete once its size is read.
bool GetText(std::istream& in, std::string* text) {
  uint64_t size;
  if (!GetNumber(in, &size)) return false;
  text->resize(size);
  return size == 0 || static_cast<bool>(in.read(text->data(), static_cast<std::streamsize>(size)));
}

// A name without a slash lies in the root, whose path is the empty string.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The folder whose sync makes the name change durable: the one that holds
// the new name.
std::string FolderOf(const Record& r) {
  return Parent(r.kind == Kind::kRename || r.kind == Kind::kLink ? r.to : r.path);
}

// A file's bytes and mode as the last sync left them, and its mode now.
struct Object {
  // Stays empty for a created file until its first sync, so a cut before that leaves the name with
  // no bytes.
  std::string durable;
  uint32_t durableMode = 0600, mode = 0600;
};

struct Entry {
  bool dir = false;
  size_t object = 0;
};

using Tree = std::map<std::string, Entry>;

// The slash check keeps "lib2/x" from counting as below "lib".
bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Moves an entry, and for a folder everything below it, to a new name.
void MoveEntry(Tree& tree, const std::string& from, const std::string& to) {
  Tree moved;
  for (auto it = tree.begin(); it != tree.end();) {
    if (it->first == from || Below(it->first, from)) {
      // Keeps the part after the old name: moving "lib" to "old" turns "lib/a.so" into "old/a.so".
      moved[to + it->first.substr(from.size())] = it->second;
      it = tree.erase(it);
    } else {
      ++it;
    }
  }
  // The target must be cleared first, since merge leaves an existing key as it is and the old
  // entry would win.
  for (auto it = tree.begin(); it != tree.end();)
    it = it->first == to || Below(it->first, to) ? tree.erase(it) : std::next(it);
  tree.merge(moved);
}

void ApplyNameChange(Tree& tree, const Record& r, size_t object) {
  switch (r.kind) {
    case Kind::kCreate:
      tree[r.path] = {false, object};
      break;
    case Kind::kMkdir:
      tree[r.path] = {true, 0};
      break;
    case Kind::kRmdir:
    case Kind::kUnlink:
      tree.erase(r.path);
      break;
    case Kind::kLink:
      // Both names now share one object, which BuildAfterCut turns into a hard link.
      if (tree.count(r.path)) tree[r.to] = tree[r.path];
      break;
    case Kind::kRename:
      if (r.flags & RENAME_EXCHANGE) {
        // MoveEntry clears its target, so a swap needs a third name to hold one side meanwhile.
        const std::string aside = r.path + "\x01";
        MoveEntry(tree, r.path, aside);
        MoveEntry(tree, r.to, r.path);
        MoveEntry(tree, aside, r.to);
      } else {
        MoveEntry(tree, r.path, r.to);
      }
      break;
    default:
      break;
  }
}

std::string Failure(const std::string& what, const std::error_code& ec) {
  return what + ": " + ec.message();
}

}  // namespace

JournalWriter::JournalWriter(const std::string& file) : file_(std::fopen(file.c_str(), "wb")) {}

JournalWriter::~JournalWriter() {
  if (file_) std::fclose(file_);
}

// ReadJournal takes the fields in this same order, so the two must change together. The flush
// after each record lets the journal be read while the writer is still open.
void JournalWriter::Add(const Record& r) {
  if (!file_) return;
  std::fputc(static_cast<int>(r.kind), file_);
  PutText(file_, r.path);
  PutText(file_, r.to);
  PutText(file_, r.content);
  PutNumber(file_, r.ino);
  PutNumber(file_, r.mode);
  PutNumber(file_, r.flags);
  PutNumber(file_, r.when);
  std::fflush(file_);
}

std::vector<Record> ReadJournal(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<Record> records;
  for (int kind; (kind = in.get()) != EOF;) {
    Record r;
    r.kind = static_cast<Kind>(kind);
    uint64_t mode, flags;
    // A record that ends early stops the reading; the whole ones before it are kept.
    if (!GetText(in, &r.path) || !GetText(in, &r.to) || !GetText(in, &r.content) ||
        !GetNumber(in, &r.ino) || !GetNumber(in, &mode) || !GetNumber(in, &flags) ||
        !GetNumber(in, &r.when))
      break;
    r.mode = static_cast<uint32_t>(mode);
    r.flags = static_cast<uint32_t>(flags);
    records.push_back(std::move(r));
  }
  return records;
}

// The init records describe the folder before the first change, so they are no cut points.
bool IsChange(Kind kind) {
  return kind != Kind::kInitDir && kind != Kind::kInitFile;
}

bool IsNameChange(Kind kind) {
  // Relies on the order of the enum: every kind from kCreate to kLink must be a name change, and
  // no other kind may lie between them.
  return kind >= Kind::kCreate && kind <= Kind::kLink;
}

size_t CountChanges(const std::vector<Record>& journal) {
  size_t n = 0;
  for (const Record& r : journal) n += IsChange(r.kind);
  return n;
}

// Name changes survive as a prefix of their order. Syncing a folder makes its latest name change
// durable and with it all earlier ones, in other folders too: after creating a/x and b/y, a sync
// of a covers 1 and a sync of b covers 2.
size_t SurvivingNameChanges(const std::vector<Record>& journal, size_t changes,
                            Survivors survivors) {
  std::vector<std::string> folders;  // of each name change so far, in order
  size_t covered = 0, seen = 0;
  for (const Record& r : journal) {
    if (!IsChange(r.kind)) continue;
    if (seen++ == changes) break;
    if (IsNameChange(r.kind)) folders.push_back(FolderOf(r));
    if (r.kind == Kind::kSyncDir)
      for (size_t i = folders.size(); i > covered; --i)
        if (folders[i - 1] == r.path) {
          covered = i;
          break;
        }
  }
  return survivors == Survivors::kAll ? folders.size() : covered;
}

// Returns an empty string on success, otherwise what failed. The folder must exist; its contents
// are replaced.
std::string BuildAfterCut(const std::vector<Record>& journal, size_t changes, Survivors survivors,
                          const std::string& folder) {
  const size_t namesKept = SurvivingNameChanges(journal, changes, survivors);
  std::vector<Object> objects;
  std::map<uint64_t, size_t> current;  // inode -> its object now
  Tree tree;
  size_t seen = 0, names = 0;
  auto objectOf = [&](uint64_t ino) -> Object* {
    auto it = current.find(ino);
    return it == current.end() ? nullptr : &objects[it->second];
  };
  for (const Record& r : journal) {
    if (IsChange(r.kind) && seen++ == changes) break;
    switch (r.kind) {
      case Kind::kInitDir:
        tree[r.path] = {true, 0};
        break;
      case Kind::kInitFile:
        // A second name with the same inode is a hard link and shares the first one's object.
        if (!current.count(r.ino)) {
          current[r.ino] = objects.size();
          objects.push_back({r.content, r.mode & 07777, r.mode & 07777});
        }
        tree[r.path] = {false, current[r.ino]};
        break;
      case Kind::kCreate:
        // Always a new object, even for an inode number seen before: names still in the tree keep
        // the old file's bytes when the number is used again.
        current[r.ino] = objects.size();
        objects.push_back({"", r.mode & 07777, r.mode & 07777});
        break;
      case Kind::kChmod:
        if (Object* o = objectOf(r.ino)) o->mode = r.mode & 07777;
        break;
      case Kind::kSyncFile:
        if (Object* o = objectOf(r.ino)) {
          o->durable = r.content;
          // A mode change becomes durable only with the file's next sync.
          o->durableMode = o->mode;
        }
        break;
      default:
        break;
    }
    // Later name changes are skipped, though their objects are still tracked. With a synced
    // temporary file renamed over data.txt but no folder sync, kSynced keeps 0 names and data.txt
    // holds its old bytes.
    if (IsNameChange(r.kind) && names++ < namesKept)
      ApplyNameChange(tree, r, r.kind == Kind::kCreate ? current[r.ino] : 0);
  }

  std::error_code ec;
  namespace fs = std::filesystem;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    fs::remove_all(e.path(), ec);
    if (ec) return Failure("cannot empty " + e.path().string(), ec);
  }
  // A folder that cannot be opened gives a loop without turns, so its error shows up here.
  if (ec) return Failure("cannot list " + folder, ec);
  std::map<size_t, std::string> written;  // object -> its first name, for hard links
  // The map's order puts a folder before what lies below it, so each parent is made first.
  for (const auto& [path, entry] : tree) {
    if (path.empty()) continue;
    const std::string full = folder + "/" + path;
    if (entry.dir) {
      fs::create_directory(full, ec);
      if (ec) return Failure("cannot make " + full, ec);
      continue;
    }
    if (auto it = written.find(entry.object); it != written.end()) {
      fs::create_hard_link(it->second, full, ec);
      if (ec) return Failure("cannot link " + full, ec);
      continue;
    }
    const Object& o = objects[entry.object];
    std::ofstream(full, std::ios::binary) << o.durable;
    if (::chmod(full.c_str(), o.durableMode) != 0) return "cannot write " + full;
    written[entry.object] = full;
  }
  return "";
}

}  // namespace powercut
