#pragma once
#include <memory>

// What one run keeps of the files it reads, so that a script of many
// sections is not read anew for every key. The program's start (upd,
// upd-check, a test program, a benchmark) makes one for the run; while none
// lives, nothing is kept and every reading goes to the file, so the plain
// path is always the correct one.
namespace platform {

class RunCaches {
 public:
  /// Makes the caches of the run and puts them in use until destroyed.
  /// One at a time; not for threads of their own.
  RunCaches();
  ~RunCaches();
  RunCaches(const RunCaches&) = delete;
  RunCaches& operator=(const RunCaches&) = delete;

  /// The caches in use; null while no run keeps any.
  static RunCaches* Current();

  struct Profiles;  // the parsed INI files, as the backend keeps them
  /// Made at its first use, by the backend.
  Profiles& profiles();

  struct RegistryStore;  // the registry store file last read or written, where one is kept
  /// Made at its first use, by the backend that keeps a store file.
  RegistryStore& registryStore();

  struct CaseLookups;  // what the lookups of names without regard to letter case know of folders
  /// Made at its first use, by the backend whose names are case-sensitive.
  CaseLookups& caseLookups();

 private:
  // shared: each is destroyed without its definition here
  std::shared_ptr<Profiles> profiles_;
  std::shared_ptr<RegistryStore> registryStore_;
  std::shared_ptr<CaseLookups> caseLookups_;
  RunCaches* previous_;
};

}  // namespace platform
