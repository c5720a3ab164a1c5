// Whole files written crash-safe: a temporary file beside the target,
// written and flushed, then moved over the target in one step, written
// through to the disk; the leftovers of runs cut short go first. And the
// journal's writes in place.
#include "save-win32.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "held-win32.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "security-win32.h"
#include "win32.h"

namespace platform {

namespace {

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Who may read and write the file replaced: a file written in place keeps
// its access list and owner, and so must the one moved over it, which would
// get the folder's inherited list instead (an INI file that everyone may
// change below Program Files would become read-only for the program that
// runs as a normal user). The list is set as it was, inherited entries
// included, with nothing added from the folder; the owner only where this
// process may set it. True when there is nothing to keep or it was kept.
bool KeepSecurity(const std::string& replaced, const char* temp) {
  constexpr SECURITY_INFORMATION kWhich = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  ::GetFileSecurityA(replaced.c_str(), kWhich, nullptr, 0, &needed);
  if (needed == 0) return true;      // nothing there to keep, or nothing that can be read of it
  std::vector<BYTE> buffer(needed);  // the heap's alignment, which a descriptor needs
  const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
  if (!::GetFileSecurityA(replaced.c_str(), kWhich, descriptor, needed, &needed)) return true;
  if (!::SetFileSecurityA(temp, DACL_SECURITY_INFORMATION, descriptor)) return false;
  ::SetFileSecurityA(temp, OWNER_SECURITY_INFORMATION, descriptor);
  return true;
}

// A name GetTempFileNameA gives with the prefix "upd": the prefix, one to
// four hexadecimal digits, ".tmp".
bool IsTemporaryName(const char* name) {
  size_t digits = 0;
  if (::_strnicmp(name, "upd", 3) != 0) return false;
  while (std::isxdigit(static_cast<unsigned char>(name[3 + digits]))) ++digits;
  return digits >= 1 && digits <= 4 && ::_stricmp(name + 3 + digits, ".tmp") == 0;
}

// The temporary files that a run cut short left in the folder: killed, or
// the power cut, before the move. One that a writer has open is in use and
// does not go: it is opened without leave to delete it. (Between its
// closing and its move another run may take it; that run's move then
// fails, and the target keeps its old content.)
void RemoveLeftoverTemporaries(const std::string& directory) {
  const std::string folder =
      directory.back() == '\\' || directory.back() == '/' ? directory : directory + "\\";
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "upd*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(found.cFileName))
      RemoveFile(folder + found.cFileName);  // a copy of a read-only file is one too
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

}  // namespace

bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  return SaveFileAtomically(path, std::vector<std::string_view>{bytes}, error);
}

bool SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                        std::string* error) {
  const std::string part = DirectoryPartOf(path);
  const std::string directory = part.empty() ? std::string(".") : part;
  RemoveLeftoverTemporaries(directory);
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(directory.c_str(), "upd", 0, temp)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  auto fail = [&] {
    *error = SystemErrorText(::GetLastError());
    ::DeleteFileA(temp);
    return false;
  };
  {
    UniqueHandle file(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return fail();
    for (std::string_view piece : pieces)
      if (!WriteAll(file.get(), piece)) return fail();
    if (!::FlushFileBuffers(file.get())) return fail();
  }
  // What a user would miss of the file replaced: it stays hidden, a system
  // file, marked for the backup or left out of the index. A read-only one
  // is not replaced: the move fails, as writing into it would.
  // Only a file's own attributes and security are kept: never those of
  // what a link in its place leads to.
  DWORD old = ::GetFileAttributesA(path.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_REPARSE_POINT))
    old = INVALID_FILE_ATTRIBUTES;
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (old != INVALID_FILE_ATTRIBUTES && (old & kKept) && !::SetFileAttributesA(temp, old & kKept))
    return fail();
  if (old != INVALID_FILE_ATTRIBUTES && !KeepSecurity(path, temp)) return fail();
  // Another process holding the file (a scanner, an editor) is waited for.
  if (!RetryWhileHeld(
          [&] {
            return ::MoveFileExA(temp, path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
          },
          {path, temp}))
    return fail();
  return true;
}

// A copy for a run that trusts neither the new file's name nor its owner.

struct FileCopy::State {
  std::string temp, to;
  Sha256Digest digest{};
  bool placed = false;
  ~State() {
    if (!placed) RemoveFile(temp);
  }
};

FileCopy::FileCopy() = default;
FileCopy::~FileCopy() = default;

bool FileCopy::Make(const std::string& from, const std::string& to, std::string* error) {
  state_.reset();
  Sha256Stream hash;
  if (!hash.Start(error)) return false;
  // Opened once, a link as itself; others may read it meanwhile, not write it.
  UniqueHandle in(::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!in.valid() || !::GetFileInformationByHandle(in.get(), &info)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *error = "a link or other reparse point";
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ::GetFileType(in.get()) != FILE_TYPE_DISK) {
    *error = "not a regular file";
    return false;
  }
  const std::string part = DirectoryPartOf(to);
  const std::string directory = part.empty() ? std::string(".") : part;
  RemoveLeftoverTemporaries(directory);
  // Made by the system with the security its folder passes on, never the
  // new file's own.
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(directory.c_str(), "upd", 0, temp)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  auto state = std::make_unique<State>();
  state->temp = temp;
  state->to = to;
  UniqueHandle out(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  std::vector<char> block(128 * 1024);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.get(), block.data(), static_cast<DWORD>(block.size()), &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) break;
    const std::string_view bytes(block.data(), n);
    if (!hash.Add(bytes, error)) return false;
    if (!WriteAll(out.get(), bytes)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
  }
  if (!::FlushFileBuffers(out.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  out.Reset();
  if (!hash.Finish(&state->digest, error)) return false;
  state_ = std::move(state);
  return true;
}

const Sha256Digest& FileCopy::digest() const {
  return state_->digest;
}

bool FileCopy::Place(std::string* error) {
  if (!state_) {
    if (error) *error = "no copy was made";
    return false;
  }
  if (!::MoveFileExA(state_->temp.c_str(), state_->to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    if (error) *error = SystemErrorText(::GetLastError());
    return false;
  }
  state_->placed = true;
  return true;
}

bool MoveAcrossVolumes(const std::string& from, const std::string& to) {
  const std::string part = DirectoryPartOf(to);
  const std::string directory = part.empty() ? std::string(".") : part;
  RemoveLeftoverTemporaries(directory);
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(directory.c_str(), "upd", 0, temp)) return false;
  auto fail = [&] {
    const DWORD code = ::GetLastError();
    RemoveFile(temp);
    ::SetLastError(code);
    return false;
  };
  // The file put in place keeps the new file's attributes and times, as a
  // move would: the copy is made writable for the flush, and gets them
  // after it (a copy over the empty temporary file need not bring them).
  const DWORD attributes = ::GetFileAttributesA(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !::CopyFileA(from.c_str(), temp, FALSE))
    return fail();
  if (!::SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL)) return fail();
  {
    UniqueHandle file(::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !::FlushFileBuffers(file.get())) return fail();
  }
  if (!::SetFileAttributesA(temp, attributes)) return fail();
  if (!::MoveFileExA(temp, to.c_str(), MOVEFILE_WRITE_THROUGH)) return fail();
  // A read-only source goes too, as a rename would take it.
  if (!RemoveFile(from)) {
    // The source could not go: the move did not happen, and a move leaves
    // one name, never two.
    const DWORD code = ::GetLastError();
    RemoveFile(to);
    ::SetLastError(code);
    return false;
  }
  return true;
}

bool WriteFileSynced(const std::string& path, std::string_view bytes, bool append,
                     std::string* error) {
  // Made for this user alone: it may hold what other files held.
  PrivateSecurity security(PrivateSecurity::Holders::kThisUser);
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  security.attributes(), append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER zero{};
  if (!file.valid() || (append && !::SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) ||
      !WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

}  // namespace platform
