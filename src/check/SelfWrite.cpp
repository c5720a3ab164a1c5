/*
 * Asks the file system first, then compares the normalised spellings, which still gives an answer
 * when the target does not exist yet.
 */
#include "check/SelfWrite.h"

#include <filesystem>

#include "platform/text.h"

bool WritesTheScript(const std::string& target, const std::string& script) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(target, script, error) && !error) return true;
  const auto normal = [](const std::string& path) {
    return platform::AnsiUpperCase(fs::path(path).lexically_normal().string());
  };
  return normal(target) == normal(script);
}
