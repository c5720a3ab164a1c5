#pragma once
#include <optional>
#include <ostream>
#include <string>

/// What upd-check --make is asked to do.
struct TMakeRequest {
  std::string oldDir, newDir, outDir;  // as the user named them
  bool plain = false;                  // no [UPDATE] ATOMIC=1: the script is no unit
  struct VersionEntry {
    std::string file, section, param, value;
  };
  std::optional<VersionEntry> versionEntry;  // an INI section after the copies
  std::string key, product, sequence;        // signing: all three, or none
};

/// Compares the release folders oldDir and newDir and writes a complete
/// update folder into outDir, which must not exist or be empty: every file
/// that newDir adds or changes (in its bytes, or on Linux its permission
/// bits) below outDir/files/ with a COPY section that names it by SOURCE and
/// carries its SHA256; a DELETE section for every file newDir lacks, before
/// the copies; the version entry after them. The script is UPDATE.INI, its
/// sections in path order, so that the same releases give the same bytes.
/// Then it checks the script as upd-check does, and as the pre-flight of a
/// machine that has the old release would; signs it when asked; and prints
/// a summary to out. Returns 0 when made, 1 when made with warnings (on out
/// and err), 2 when refused or failed (the reasons on err), with nothing
/// left of what it made. While the work lasts, a line of progress goes to
/// *progress, a terminal written raw, unless it is null.
int MakeUpdateFolder(std::ostream& out, std::ostream& err, std::ostream* progress,
                     const TMakeRequest& request);
