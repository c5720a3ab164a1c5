// aclapi.h and sddl.h need windows.h before them.
// clang-format off
#include "security-win32.h"
#include <aclapi.h>
#include <sddl.h>
// clang-format on

namespace platform {

namespace {

// Starts with room for the largest SID and cuts the vector to the size the call reports, so its
// length is the SID's own. Empty means failure.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// The SID of the user this process runs as.
std::vector<BYTE> ThisUserSid(std::string* error) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    *error = SystemErrorText(::GetLastError());
    return {};
  }
  UniqueHandle owned(token);
  // The first call has no buffer and only reports the size needed; the second fills it. A size
  // still 0 means that not even this could be learned.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    *error = SystemErrorText(::GetLastError());
    return {};
  }
  // The SID lies inside buffer, which ends with this function, so its bytes are copied out.
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "?";
  std::string result = text;
  ::LocalFree(text);
  return result;
}

// What lets a holder change a folder's content or a file, or who may.
constexpr ACCESS_MASK kWrites = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                                WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

// Builds from the inside out: SIDs, access list, descriptor, attributes. descriptor_ points into
// acl_ and attributes_ at descriptor_, so a copy would point into its original. Each early return
// leaves valid_ false, and attributes() then gives null.
PrivateSecurity::PrivateSecurity(Holders holders) {
  std::vector<PSID> sids;
  DWORD inherit = 0;
  if (holders == Holders::kThisUser) {
    user_ = ThisUserSid(&error_);
    if (user_.empty()) return;
    sids.push_back(user_.data());
  } else {
    system_ = WellKnownSid(WinLocalSystemSid);
    administrators_ = WellKnownSid(WinBuiltinAdministratorsSid);
    if (system_.empty() || administrators_.empty()) {
      error_ = SystemErrorText(::GetLastError());
      return;
    }
    sids = {system_.data(), administrators_.data()};
    inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  }
  // ACCESS_ALLOWED_ACE already counts the SID's first DWORD, which is therefore taken off.
  // SYSTEM's SID of 12 bytes makes an entry of 12 - 4 + 12 = 20 bytes.
  DWORD size = sizeof(ACL);
  for (const PSID sid : sids)
    size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
  acl_.resize(size);
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  if (!::InitializeAcl(acl, size, ACL_REVISION)) {
    error_ = SystemErrorText(::GetLastError());
    return;
  }
  for (const PSID sid : sids)
    if (!::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid)) {
      error_ = SystemErrorText(::GetLastError());
      return;
    }
  // Protected: nothing the folder passes on is added to the list.
  if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    error_ = SystemErrorText(::GetLastError());
    return;
  }
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  valid_ = true;
}

// Looks at the owner, then for a missing list, then at the entries; the first finding fills why,
// which skips the rest.
std::string WritableByOthers(const std::string& path) {
  PSID owner = nullptr;
  ACL* dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetNamedSecurityInfoA(
      path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
      nullptr, &dacl, nullptr, &descriptor);
  // A list that cannot be read counts as a finding, so a caller never takes it for a clean answer.
  if (status != ERROR_SUCCESS) return "its access list cannot be read: " + SystemErrorText(status);
  std::string ignored;
  // If this fails, user stays empty and only SYSTEM and the Administrators count as privileged:
  // the check gets stricter, not looser.
  const std::vector<BYTE> user = ThisUserSid(&ignored);
  auto privileged = [&](PSID sid) {
    return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           (!user.empty() && ::EqualSid(sid, const_cast<BYTE*>(user.data())));
  };
  std::string why;
  // An owner can rewrite the access list whatever its entries say, so a foreign one is enough.
  if (owner && !privileged(owner)) why = "it belongs to " + SidText(owner);
  // No list grants everyone everything, unlike a list with no entries, which grants nothing and
  // passes the loop below.
  if (why.empty() && !dacl) why = "it has no access list, so everyone may write it";
  for (DWORD i = 0; why.empty() && dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // An entry only for what is made inside does not apply to the folder.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
      continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const PSID sid = &allowed->SidStart;
    // One bit of kWrites is enough: leave only to append is a finding, leave only to read is not.
    if ((allowed->Mask & kWrites) && !privileged(sid)) why = SidText(sid) + " may write it";
  }
  ::LocalFree(descriptor);
  return why;
}

}  // namespace platform
