/*
 * Answers what a path names, resolving it with ResolveCase first, and packs a file's local
 * modification time in the DOS date format. FileAge and FileExists share RegularFile, so a folder
 * or device is no file to either. NameTaken and NamesCollide also heed the ambiguity that
 * ResolveCase reports.
 */
#include <sys/stat.h>

#include <ctime>

#include "platform/files.h"
#include "resolve.h"

namespace platform {

namespace {

// The state of the file at path, through links; false for anything else.
bool RegularFile(const std::string& path, struct stat* st) {
  const std::string resolved = ResolveCase(path, st);
  return FollowedState(resolved, st) && S_ISREG(st->st_mode);
}

}  // namespace

int32_t FileAge(const std::string& path) {
  struct stat st;
  if (!RegularFile(path, &st)) return -1;
  std::tm tm{};
  const std::time_t seconds = st.st_mtim.tv_sec;
  if (!localtime_r(&seconds, &tm)) return -1;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;  // what seven bits of years hold
  const uint32_t date =
      static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const uint32_t time =
      static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  // 2024-03-05 14:30:10 gives 0x586573C5; from 2044 on the result is negative, so only -1 itself
  // means failure.
  return static_cast<int32_t>(date << 16 | time);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return RegularFile(path, &st);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  const std::string resolved = ResolveCase(path, &st);
  return FollowedState(resolved, &st) && S_ISDIR(st.st_mode);
}

bool NameTaken(const std::string& path) {
  struct stat st;
  bool ambiguous;
  const std::string resolved = ResolveCase(path, &st, &ambiguous);
  // lstat does not follow links, so a dangling link takes the name too.
  return ambiguous || st.st_mode != 0 || ::lstat(resolved.c_str(), &st) == 0;
}

bool NamesCollide(const std::string& path) {
  bool ambiguous;
  ResolveCase(path, nullptr, &ambiguous);
  return ambiguous;
}

}  // namespace platform
