// SHA-256 of files by the system's CNG.
#include <memory>
#include <vector>

#include "cng-win32.h"
#include "platform/hash.h"

namespace platform {

namespace {

// Large enough that the reads cost little beside the hashing, the same for
// a file of any size.
constexpr DWORD kBlock = 128 * 1024;

}  // namespace

struct Sha256Stream::State {
  explicit State(const Cng& cng) : hash(cng.destroyHash) {}
  CngObject<BCRYPT_HASH_HANDLE> hash;
};

Sha256Stream::Sha256Stream() = default;
Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::Start(std::string* error) {
  state_.reset();
  const Cng& cng = CngLibrary();
  if (!cng.missing.empty()) {
    *error = cng.missing;
    return false;
  }
  auto state = std::make_unique<State>(cng);
  if (const NTSTATUS status =
          cng.createHash(cng.sha256, state->hash.out(), nullptr, 0, nullptr, 0, 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptCreateHash", status);
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool Sha256Stream::Add(std::string_view bytes, std::string* error) {
  if (!state_) {
    *error = "no digest was started";
    return false;
  }
  const Cng& cng = CngLibrary();
  while (!bytes.empty()) {
    const ULONG chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (const NTSTATUS status = cng.hashData(state_->hash.get(), data, chunk, 0);
        !BCRYPT_SUCCESS(status)) {
      *error = CngStatusText("BCryptHashData", status);
      return false;
    }
    bytes.remove_prefix(chunk);
  }
  return true;
}

bool Sha256Stream::Finish(Sha256Digest* digest, std::string* error) {
  if (!state_) {
    *error = "no digest was started";
    return false;
  }
  if (const NTSTATUS status = CngLibrary().finishHash(state_->hash.get(), digest->data(),
                                                      static_cast<ULONG>(digest->size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptFinishHash", status);
    return false;
  }
  return true;
}

bool FileSha256(const std::string& path, Sha256Digest* digest, std::string* error) {
  Sha256Stream stream;
  if (!stream.Start(error)) return false;
  // Others may read the file meanwhile, but not write it. A directory does
  // not open without backup semantics. Opened for writing too where the file
  // allows it: FlushFileBuffers needs that right, to put on the disk what
  // was checked (a new file laid beside the tool may still be in memory
  // only, and a power cut would take it once it is in place). A file that
  // does not open so (read-only, on a read-only medium, held open by another
  // without sharing the writes) is checked all the same, unflushed.
  auto open = [&](DWORD access) {
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  };
  UniqueHandle file(open(GENERIC_READ | GENERIC_WRITE));
  const bool flushable = file.valid();
  if (!flushable) file.Reset(open(GENERIC_READ));
  if (!file.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = SystemErrorText(ERROR_INVALID_FUNCTION);
    return false;
  }
  std::vector<char> block(kBlock);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), block.data(), kBlock, &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) break;
    if (!stream.Add(std::string_view(block.data(), n), error)) return false;
  }
  if (flushable && !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  return stream.Finish(digest, error);
}

}  // namespace platform
