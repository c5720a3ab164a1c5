// SHA-256 of files by the system's CNG.
#include <algorithm>
#include <vector>

#include "cng-win32.h"
#include "platform/hash.h"

namespace platform {

namespace {

// Owns one hash object of CNG.
class HashObject {
 public:
  explicit HashObject(const Cng& cng) : cng_(cng) {}
  ~HashObject() {
    if (handle_) cng_.destroyHash(handle_);
  }
  HashObject(const HashObject&) = delete;
  HashObject& operator=(const HashObject&) = delete;
  BCRYPT_HASH_HANDLE* out() { return &handle_; }
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  const Cng& cng_;
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

// Large enough that the reads cost little beside the hashing, the same for
// a file of any size.
constexpr DWORD kBlock = 128 * 1024;

}  // namespace

bool FileSha256(const std::string& path, Sha256Digest* digest, std::string* error) {
  const Cng& cng = CngLibrary();
  if (!cng.missing.empty()) {
    *error = cng.missing;
    return false;
  }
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

  HashObject hash(cng);
  if (const NTSTATUS status = cng.createHash(cng.sha256, hash.out(), nullptr, 0, nullptr, 0, 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptCreateHash", status);
    return false;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), block.data(), kBlock, &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) break;
    if (const NTSTATUS status = cng.hashData(hash.get(), block.data(), n, 0);
        !BCRYPT_SUCCESS(status)) {
      *error = CngStatusText("BCryptHashData", status);
      return false;
    }
  }
  if (flushable && !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (const NTSTATUS status =
          cng.finishHash(hash.get(), digest->data(), static_cast<ULONG>(digest->size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptFinishHash", status);
    return false;
  }
  return true;
}

struct Sha256Hasher::State {
  explicit State(const Cng& cng) : hash(cng) {}
  HashObject hash;
  std::string error;  // why the hasher is of no use; empty while it is
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>(CngLibrary())) {
  const Cng& cng = CngLibrary();
  if (!cng.missing.empty())
    state_->error = cng.missing;
  else if (const NTSTATUS status =
               cng.createHash(cng.sha256, state_->hash.out(), nullptr, 0, nullptr, 0, 0);
           !BCRYPT_SUCCESS(status))
    state_->error = CngStatusText("BCryptCreateHash", status);
}

Sha256Hasher::~Sha256Hasher() = default;

bool Sha256Hasher::Add(std::string_view bytes, std::string* error) {
  // Fed in parts a ULONG can count.
  constexpr size_t kPart = 1 << 30;
  for (size_t at = 0; state_->error.empty() && at < bytes.size(); at += kPart) {
    const size_t n = std::min(kPart, bytes.size() - at);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
    if (const NTSTATUS status =
            CngLibrary().hashData(state_->hash.get(), data, static_cast<ULONG>(n), 0);
        !BCRYPT_SUCCESS(status))
      state_->error = CngStatusText("BCryptHashData", status);
  }
  *error = state_->error;
  return state_->error.empty();
}

bool Sha256Hasher::Finish(Sha256Digest* digest, std::string* error) {
  if (state_->error.empty())
    if (const NTSTATUS status = CngLibrary().finishHash(state_->hash.get(), digest->data(),
                                                        static_cast<ULONG>(digest->size()), 0);
        !BCRYPT_SUCCESS(status))
      state_->error = CngStatusText("BCryptFinishHash", status);
  *error = state_->error;
  return state_->error.empty();
}

}  // namespace platform
