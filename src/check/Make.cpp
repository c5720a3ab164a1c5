/*
 * Compares an old and a new release folder and builds an update folder from the difference: copies
 * of the new files, a script that removes and copies, and a signature when a key is given. Control
 * runs one way through a single object: the request, the folders, the trees and the bytes are
 * checked first, and each stage starts only while no refusal has been gathered. Nothing is written
 * to the output until those stages and a trial reading of the script have passed. Then the files
 * are copied and hashed, the script is written from those digests, signed and at last checked
 * against the old release. What was created is recorded along the way, so a failure in this second
 * half takes it away again.
 */
#include "check/Make.h"

#include <algorithm>
#include <vector>

#include "Checksum.h"
#include "IniFile.h"
#include "PathText.h"
#include "Preflight.h"
#include "RunSettings.h"
#include "RunState.h"
#include "RunSettings.h"
#include "Script.h"
#include "ScriptTrust.h"
#include "UpdateMark.h"
#include "check/Progress.h"
#include "check/Releases.h"
#include "check/ScriptCheck.h"
#include "check/Signing.h"
#include "platform/caches.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/signature.h"
#include "platform/tree.h"

namespace {

using namespace script_key;

// The new files lie below this folder of the update folder, apart from the
// files upd keeps there itself (its script, log.dat, the journal).
constexpr const char* kFilesFolder = "files";
// The script upd takes from its own folder when -f names none, so the made folder runs without
// switches.
constexpr const char* kScriptName = "UPDATE.INI";

// What the script does with one file of the releases.
struct TFileChange {
  // kAdd and kChange both become a COPY section; they differ only in what Counts tells.
  enum Kind { kRemove, kAdd, kChange };
  Kind kind = kAdd;
  TReleasePath path;
  // Stays 0 for a removal, so Summary can add up the sizes of all changes.
  uint64_t size = 0;   // of the new file
  // Empty until Write has copied the file.
  std::string digest;  // its SHA-256, as copied
};

// One entry the script holds, and what it came from, so that an entry that
// would not read back as written is told by its origin.
struct TEntry {
  // The origin is empty for entries whose text the maker fixes itself.
  std::string section, key, value, origin;
};

// Everything the maker made, taken away again unless kept: a failure leaves
// nothing of it behind.
class Made {
 public:
  Made() = default;
  // A copy would remove the same files a second time, or remove them after the first was told to
  // keep them.
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  ~Made() {
    // Goes backwards because a folder is noted before what lies in it: noted as out, out/files,
    // out/files/a.txt, they go as a.txt, files, out, and each folder is empty of noted things when
    // its turn comes.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (it->folder)
        platform::RemoveEmptyDirectory(it->path);
      else
        platform::RemoveFile(it->path);
    }
  }
  // Call it only once the file was really created; a path noted too early could name something
  // that is not ours to remove.
  void File(const std::string& path) { made_.push_back({path, false}); }
  void Folder(const std::string& path) { made_.push_back({path, true}); }
  void Keep() { made_.clear(); }

 private:
  struct Thing {
    std::string path;
    bool folder;
  };
  std::vector<Thing> made_;
};

// An empty name gives the folder with its ending delimiter: "/a" becomes "/a/", and "/a/" stays as
// it is.
std::string Join(const std::string& folder, const std::string& name) {
  return EndsWithDelimiter(folder) ? folder + name : folder + platform::PathDelimiter() + name;
}

// Whether path is folder or lies below it; both real paths (RealPath), so
// the same place is the same text.
bool Inside(const std::string& path, const std::string& folder) {
  // The common beginning alone does not decide. "/rel/10" begins with "/rel/1", but the character
  // after those six is '0' and no delimiter, so it lies outside; "/rel/1/x" has the delimiter
  // there and lies inside. A folder that ends in a delimiter, such as the root, needs no further
  // look.
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || EndsWithDelimiter(folder) ||
         path[folder.size()] == platform::PathDelimiter();
}

class Maker {
 public:
  // The request is kept by reference and must outlive the Maker.
  Maker(std::ostream& out, std::ostream& err, std::ostream* progress, const TMakeRequest& r)
      : out_(out), err_(err), r_(r), progress_(progress, "upd-check --make") {}

  // Returns 0 when the folder was made, 1 when it was made with warnings, 2 when nothing was made.
  // Refusals are collected within a stage, so that the user sees several at once, but a later
  // stage relies on what the earlier ones proved and is skipped after any refusal.
  int Run() {
    CheckRequest();
    if (refused_.empty()) ResolveFolders();
    if (refused_.empty()) CompareTrees();
    if (refused_.empty()) CompareBytes();
    // A version entry alone is work enough: with it, two equal releases still give a script.
    if (refused_.empty() && changes_.empty() && !r_.versionEntry)
      Refuse(r_.newDir + " holds the same files as " + r_.oldDir + ": there is nothing to update");
    if (refused_.empty()) CheckScriptEntries();
    if (!refused_.empty()) return Refused();
    // Lives until the return, so a failure below empties it through its destructor, the signature
    // included.
    Made made;
    // Signed before it is checked, so that the check sees the script as
    // machines will: signed, its PRODUCT and SEQUENCE compared there.
    if (!Write(made) || !Sign() || !Verify()) {
      progress_.Clear();
      err_ << "upd-check --make: nothing made\n";
      return 2;
    }
    made.Keep();
    Summary();
    return warned_ ? 1 : 0;
  }

 private:
  void Refuse(const std::string& why) { refused_.push_back(why); }

  int Refused() {
    progress_.Clear();
    for (const std::string& why : refused_) err_ << why << "\n";
    err_ << "upd-check --make: nothing made\n";
    return 2;
  }

  void Warn(const std::string& what) {
    progress_.Clear();
    err_ << "warning: " << what << "\n";
    warned_ = true;
  }

  void CheckRequest() {
    const bool signs = !r_.key.empty(), names = !r_.product.empty() || !r_.sequence.empty();
    // The first test catches a key without names or names without a key; the second catches half a
    // pair, such as --key and --product without --sequence, where signs and names are both true.
    if (signs != names || (names && (r_.product.empty() || r_.sequence.empty())))
      Refuse(
          "--key, --product and --sequence go together: a signed script carries its product "
          "and sequence");
    // The same rule the script's reader applies: "007" falls for its leading zero, "2147483648"
    // for being one too high.
    if (!r_.sequence.empty() && !ParseSequence(r_.sequence))
      Refuse("--sequence " + r_.sequence + " is no " + kSequenceRule);
    if (const auto& v = r_.versionEntry) {
      if (v->file.empty()) Refuse("--version-entry names no INI file");
      if (!platform::ProfileEntryStorable(v->section, v->param, v->value))
        Refuse("--version-entry " + v->section + " " + v->param + " " + v->value +
               ": upd would refuse to write it as one entry (a line break, ']' in the section, "
               "'=' in the key, or a key that reads as a header or a comment)");
    }
    // A trial signature whose result is dropped: a key that cannot be read or cannot sign is told
    // now, not after the whole release was copied.
    if (signs) {
      std::string key, signature, error;
      if (!platform::ReadWholeFile(r_.key, &key, &error) ||
          !platform::SignData(key, "", &signature, &error))
        Refuse(r_.key + ": cannot sign with this key: " + error);
    }
  }

  void ResolveFolders() {
    std::string error;
    // The real paths go to old_ and new_, while messages keep the spelling the user gave.
    for (auto [given, real] : {std::pair{&r_.oldDir, &old_}, {&r_.newDir, &new_}}) {
      if (!platform::RealPath(*given, real, &error))
        Refuse(*given + " cannot be read: " + error);
      else if (platform::FileExists(*real))
        Refuse(*given + " is no folder: a release is a folder");
      else if (!platform::DirectoryExists(*real))
        Refuse(*given + " does not exist");
    }
    if (!platform::RealPath(r_.outDir, &outDir_, &error)) Refuse(r_.outDir + ": " + error);
    // The comparison of folders below needs all three real paths.
    if (!refused_.empty()) return;
    const struct {
      const std::string *a, *b;
      const char *an, *bn;
    } pairs[] = {{&outDir_, &old_, "OUT", "OLD"},
                 {&outDir_, &new_, "OUT", "NEW"},
                 {&new_, &old_, "NEW", "OLD"}};
    // Both directions are tested for each pair, since either folder may be the outer one. An
    // output folder inside a release would make the update part of that release, and a release
    // inside the other would have its files listed in both.
    for (const auto& p : pairs) {
      if (Inside(*p.a, *p.b) || Inside(*p.b, *p.a))
        Refuse(std::string(p.an) + " " + *p.a + " and " + p.bn + " " + *p.b +
               (*p.a == *p.b ? " are one folder" : " lie one inside the other") +
               ": each must be a folder of its own");
    }
    // The output folder need not exist, as Write makes it; one that exists must be empty, and then
    // it is left in place after a failure, because MakeFolder notes only what it made.
    if (platform::DirectoryExists(outDir_)) {
      std::vector<platform::FolderEntry> entries;
      if (!platform::ListFolder(outDir_, &entries, &error))
        Refuse(r_.outDir + " cannot be read: " + error);
      else if (!entries.empty())
        Refuse(r_.outDir + " is not empty: the update folder is made anew, nothing is overwritten");
    } else if (platform::FileExists(outDir_)) {
      Refuse(r_.outDir + " is a file: the update folder is made anew, nothing is overwritten");
    }
  }

  void CompareTrees() {
    oldLabel_ = Join(r_.oldDir, "");
    newLabel_ = Join(r_.newDir, "");
    // Both trees are read before refused_ is looked at, so one run tells the problems of both.
    oldTree_ = ReadReleaseTree(old_, oldLabel_, &refused_);
    newTree_ = ReadReleaseTree(new_, newLabel_, &refused_);
    if (!refused_.empty()) return;
    TReleaseComparison c = CompareReleases(oldTree_, oldLabel_, newTree_, newLabel_);
    for (std::string& why : c.refusals) Refuse(std::move(why));
    notes_ = std::move(c.notes);
    removed_ = std::move(c.removed);
    added_ = std::move(c.added);
    changed_ = std::move(c.changed);
    sameShape_ = std::move(c.sameShape);
  }

  // The files of one size and mode are read both, before anything is
  // written, so that a file that cannot be read leaves nothing made.
  void CompareBytes() {
    // The total covers reading and copying. A file of 100 bytes in sameShape_ counts 200, as both
    // releases' copies are read; if they differ, the loop below adds another 100 bytes and one
    // more file for the copy Write will make. Added and changed files are only copied, so they
    // count once.
    uint64_t bytes = 0, files = sameShape_.size() + added_.size() + changed_.size();
    for (const TReleasePath& p : sameShape_) bytes += 2 * newTree_.at(p).size;
    for (const auto* list : {&added_, &changed_})
      for (const TReleasePath& p : *list) bytes += newTree_.at(p).size;
    progress_.SetTotal(files, bytes);
    std::vector<TReleasePath> differ;
    for (const TReleasePath& p : sameShape_) {
      std::string oldDigest, newDigest;
      // A failed read has already been refused inside Digest; going on finds further unreadable
      // files, and Run stops after this stage.
      if (!Digest(old_, oldLabel_, p, &oldDigest) || !Digest(new_, newLabel_, p, &newDigest))
        continue;
      progress_.Add(1, 0);
      if (oldDigest != newDigest) {
        differ.push_back(p);
        bytes += newTree_.at(p).size;
        progress_.SetTotal(++files, bytes);
      }
    }
    unchanged_ = sameShape_.size() - differ.size();
    // Removals first: a file that becomes a folder must be gone before the
    // copies make the folder.
    for (const TReleasePath& p : removed_) changes_.push_back({TFileChange::kRemove, p, 0, ""});
    // Files that differ in size or mode and those that differ only in bytes end up in one list
    // with the added ones.
    std::vector<TFileChange> copies;
    for (const TReleasePath& p : added_)
      copies.push_back({TFileChange::kAdd, p, newTree_.at(p).size, ""});
    for (const auto* list : {&changed_, &differ})
      for (const TReleasePath& p : *list)
        copies.push_back({TFileChange::kChange, p, newTree_.at(p).size, ""});
    // Only the copies are sorted, which orders their sections by path whichever list they came
    // from; the removals stay ahead of them.
    std::sort(copies.begin(), copies.end(),
              [](const TFileChange& a, const TFileChange& b) { return a.path < b.path; });
    changes_.insert(changes_.end(), copies.begin(), copies.end());
  }

  // Hashes block by block, so a large file is not held in memory whole. A failure is refused here;
  // callers need only the result.
  bool Digest(const std::string& root, const std::string& label, const TReleasePath& path,
              std::string* digest) {
    platform::Sha256Stream hasher;
    platform::Sha256Digest bytes;
    std::string error;
    if (!hasher.Start(&error)) {
      Refuse(label + JoinPath(path) + " cannot be hashed: " + error);
      return false;
    }
    const bool read = platform::ReadFileBlocks(
        Join(root, JoinPath(path)),
        [&](std::string_view block) {
          progress_.Add(0, block.size());
          return hasher.Add(block, &error);
        },
        &error);
    if (!read || !hasher.Finish(&bytes, &error)) {
      Refuse(label + JoinPath(path) + " cannot be read: " + error);
      return false;
    }
    *digest = Sha256Text(bytes);
    return true;
  }

  // The script's text; entries, when asked, receives each entry it holds.
  std::string Script(std::vector<TEntry>* entries) const {
    // Called twice: by CheckScriptEntries before anything is written, and by Write after the last
    // copy. Both texts must have the same sections and entries, or the check would speak of
    // another script than the one written.
    const std::string eol(platform::NewFileLineEnd());
    std::string text;
    auto line = [&](const std::string& l) { text += l + eol; };
    std::string section;
    auto entry = [&](const char* key, const std::string& value, const std::string& origin) {
      line(key + ("=" + value));
      if (entries) entries->push_back({section, key, value, origin});
    };
    // Sets the section that the following entries are recorded under, so each header must come
    // before its entries.
    auto header = [&](const std::string& name) {
      section = name;
      line("");
      line("[" + name + "]");
    };
    line("; Made by upd-check --make: " + Counts() + ".");
    // The section is left out when it would have no entry, as for a plain script without a key.
    if (!r_.plain || !r_.key.empty()) {
      header(kUpdateSection);
      if (!r_.plain) entry(kAtomic, "1", "");
      if (!r_.key.empty()) {
        entry(kProduct, r_.product, "--product " + r_.product);
        entry(kSequence, r_.sequence, "--sequence " + r_.sequence);
      }
    }
    unsigned long long n = 0;
    for (const TFileChange& c : changes_) {
      // Counts up before use, so the numbers start at 1 and have no gaps. One removal, two copies
      // and a version entry give operations 1 to 4.
      header(OperationSectionName(++n));
      const std::string file = JoinPath(c.path), origin = "the name " + file;
      entry(kTyp, c.kind == TFileChange::kRemove ? "DELETE" : "COPY", "");
      entry(kFile, file, origin);
      if (c.kind == TFileChange::kRemove) continue;
      // FILE is the place in the application, SOURCE the place in the update folder: bin/a.dll is
      // taken from files/bin/a.dll.
      entry(kSource, Join(kFilesFolder, file), origin);
      // Before the copying no digest is known; 64 zeros then give the entry its final length for
      // the trial reading. Write fills in every copy's digest before it asks for the text it
      // saves.
      entry(kSha256, c.digest.empty() ? std::string(64, '0') : c.digest, "");
    }
    // Comes after all copies, so the version is entered once the files have had their turn.
    if (const auto& v = r_.versionEntry) {
      header(OperationSectionName(++n));
      const std::string origin = "--version-entry";
      entry(kTyp, "INI", "");
      entry(kFile, v->file, origin);
      entry(kSection, v->section, origin);
      entry(kParam, v->param, origin);
      entry(kValue, v->value, origin);
    }
    return text;
  }

  // Every entry must read back as it was written: a name with blanks at its
  // ends, quotes around it, a line break or more than 2047 characters would
  // name another file to upd.
  void CheckScriptEntries() {
    std::vector<TEntry> entries;
    const platform::ProfileSnapshot script(Script(&entries));
    for (const TEntry& e : entries) {
      // The default marks an entry that is not found, which an empty default could not tell from
      // an entry whose value is empty.
      const std::string read = script.ReadString(e.section, e.key, "\x01");
      if (read != e.value)
        Refuse(e.origin + ": the script cannot hold it as " + e.key +
               "=, since upd would read it otherwise (blanks at its ends, quotes around it, a "
               "line break or more than 2047 characters)");
    }
  }

  // For failures once writing has begun: tells the reason at once instead of collecting it, and
  // its false makes Run undo what was made.
  bool Fail(const std::string& why) {
    progress_.Clear();
    err_ << why << "\n";
    return false;
  }

  // A folder and every missing one above it, each noted as made.
  bool MakeFolder(const std::string& folder, Made& made) {
    if (platform::DirectoryExists(folder)) return true;
    const size_t cut = platform::LastPathDelimiter(folder);
    // Parents come first, which gives Made the order it needs. The recursion ends at a folder that
    // exists, or at a path whose last delimiter is its first character, as in "/x".
    if (cut != std::string::npos && cut > 0 && !MakeFolder(folder.substr(0, cut), made))
      return false;
    std::string error;
    if (!platform::ForceDirectories(folder, &error))
      return Fail(folder + ": cannot make the folder: " + error);
    made.Folder(folder);
    return true;
  }

  bool Write(Made& made) {
    if (!MakeFolder(outDir_, made)) return false;
    for (TFileChange& c : changes_) {
      if (c.kind == TFileChange::kRemove) continue;
      const std::string to = Join(Join(outDir_, kFilesFolder), JoinPath(c.path));
      if (!MakeFolder(to.substr(0, platform::LastPathDelimiter(to)), made)) return false;
      platform::Sha256Stream hasher;
      platform::Sha256Digest digest;
      std::string error;
      if (!hasher.Start(&error))
        return Fail("cannot hash " + newLabel_ + JoinPath(c.path) + ": " + error);
      // The digest is taken from the very blocks being copied, so SHA256 describes the file in the
      // update folder even if the release changed after it was compared.
      const std::string from = Join(new_, JoinPath(c.path));
      const bool copied = platform::CopyToNewFile(
          from, to,
          [&](std::string_view block) {
            progress_.Add(0, block.size());
            return hasher.Add(block, &error);
          },
          &error);
      // Noted before the digest is finished, so a copy whose hashing fails is still removed.
      if (copied) made.File(to);
      if (!copied || !hasher.Finish(&digest, &error))
        return Fail(newLabel_ + JoinPath(c.path) + ": cannot copy it to " + to + ": " + error);
      progress_.Add(1, 0);
      c.digest = Sha256Text(digest);
    }
    script_ = Join(outDir_, kScriptName);
    std::string error;
    // Must follow the loop, which puts the digests into changes_ where Script finds them.
    if (!platform::SaveFileAtomically(script_, Script(nullptr), &error))
      return Fail(script_ + ": cannot write the script: " + error);
    made.File(script_);
    // Lets Sign note the signature; Run calls it while the object still lives.
    made_ = &made;
    return true;
  }

  // What was made, looked at as upd-check looks at a script and as upd's
  // pre-flight would find it on a machine that has the old release.
  bool Verify() {
    progress_.Clear();
    const platform::RunCaches caches;  // of what is there now, the folder made included
    const std::string toolDir = Join(outDir_, "");
    const platform::NamedPaths named({ToolDirSpelling(toolDir)});
    bool fine = true;
    // Any diagnostic turns the result into 1 at least, but only an error makes the folder unfit.
    for (const Diagnostic& d : CheckScript(script_)) {
      out_ << FormatDiagnostic(script_, d) << "\n";
      if (d.severity == Diagnostic::kError) fine = false;
      warned_ = true;
    }
    TRunState state;
    std::string ignored;
    // Placed as for a machine that trusts no key, with the state in the update folder itself.
    PlaceRunState(false, false, toolDir, &state, &ignored);
    // The old release plays the installed application, so the operations are tried against the
    // files they are meant to replace or remove. The last argument names the files the run keeps
    // for itself.
    const TPreflight preflight =
        RunPreflight(TIniFile(script_), Join(old_, ""), toolDir,
                     {state.journal, state.lock, LogFilePath(toolDir)});
    for (const std::string& finding : preflight.findings) {
      err_ << script_ << ": on a machine with " << r_.oldDir << " it would fail: " << finding
           << "\n";
      fine = false;
    }
    // The notes from comparing the trees come out here as warnings, even when a finding above has
    // failed the run.
    for (const std::string& note : notes_) Warn(note);
    return fine;
  }

  // Must run after the script is saved and before anything could change it, since the signature
  // covers its bytes. Without a key there is nothing to do, and that counts as success.
  bool Sign() {
    if (r_.key.empty()) return true;
    const std::string signature = SignatureFilePath(script_);
    const bool signedIt = SignScript(out_, err_, script_, r_.key) == 0;
    if (signedIt) made_->File(signature);
    return signedIt;
  }

  std::string Counts() const {
    size_t added = 0, changed = 0, removed = 0;
    // The nested choice yields one of the three counters itself, and the increment applies to that
    // one. The version entry is no file and is not counted.
    for (const TFileChange& c : changes_)
      (c.kind == TFileChange::kAdd ? added : c.kind == TFileChange::kChange ? changed : removed)++;
    return std::to_string(added) + " added, " + std::to_string(changed) + " changed, " +
           std::to_string(removed) + " removed";
  }

  void Summary() {
    uint64_t bytes = 0;
    for (const TFileChange& c : changes_) bytes += c.size;
    out_ << "made: " << script_ << (r_.plain ? "" : " (one unit)") << "\n"
         << "files: " << Counts() << ", " << unchanged_ << " unchanged\n"
         << "bytes: " << bytes << " in " << Join(outDir_, kFilesFolder) << "\n";
  }

  std::ostream& out_;
  std::ostream& err_;
  const TMakeRequest& r_;
  Progress progress_;
  std::vector<std::string> refused_, notes_;
  bool warned_ = false;
  std::string old_, new_, outDir_, oldLabel_, newLabel_, script_;
  TReleaseTree oldTree_, newTree_;
  std::vector<TReleasePath> removed_, added_, changed_, sameShape_;
  size_t unchanged_ = 0;
  std::vector<TFileChange> changes_;
  // Null until Write has succeeded, so Sign may not be called before it.
  Made* made_ = nullptr;
};

}  // namespace

int MakeUpdateFolder(std::ostream& out, std::ostream& err, std::ostream* progress,
                     const TMakeRequest& request) {
  return Maker(out, err, progress, request).Run();
}
