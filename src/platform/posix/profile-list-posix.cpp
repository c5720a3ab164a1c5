#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fd.h"
#include "ini-engine.h"
#include "io.h"
#include "platform/profile.h"
#include "resolve.h"

namespace platform {

namespace {

std::vector<ProfileSection> Listing(const IniDocument& doc) {
  std::vector<ProfileSection> sections;
  for (const IniDocument::Section& section : doc.sections()) {
    const bool headless = section.headerLine == IniDocument::kNoLine;
    if (headless && section.entries.empty()) continue;  // nothing before the first header
    ProfileSection& listed = sections.emplace_back();
    listed.name = section.name;
    listed.line = headless ? 0 : section.headerLine + 1;
    for (const IniDocument::Entry& entry : section.entries) {
      ProfileKey key;
      key.name = entry.key;
      key.stored = entry.value;
      key.value = ProfileValue(entry.value);
      key.cut = Unquoted(entry.value).size() > kMaxProfileValue;
      key.hasEquals = entry.hasValue;
      key.line = entry.line + 1;
      listed.keys.push_back(std::move(key));
    }
  }
  return sections;
}

}  // namespace

// The file is found as the readings find it: by its name as given, else by
// its name matched without regard to case.
bool ListProfile(const std::string& path, std::vector<ProfileSection>* sections,
                 std::string* error) {
  struct stat st;
  std::string found = path;
  if (::stat(found.c_str(), &st) != 0) found = ResolveCase(path);
  UniqueFd fd(::open(found.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  if (!ReadAll(fd.get(), &text)) {
    *error = std::strerror(errno);
    return false;
  }
  *sections = Listing(IniDocument::Parse(text));
  return true;
}

}  // namespace platform
