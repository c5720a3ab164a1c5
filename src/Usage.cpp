#include "Usage.h"

#include "platform/path.h"
#include "platform/system.h"

namespace {

// Set by the build from the project's version.
constexpr const char* kVersion = UPD_VERSION;

std::string UsageText() {
  const std::string prefixes = platform::IsSwitchPrefix('/') ? "- or /" : "-";
  return "usage: upd [-s] [-f SCRIPT] [-w PROGRAM | -z PROGRAM] [-d]\n"
         "Closes the application, replaces its files with the new ones beside upd,\n"
         "writes its INI entries and registry values as the update script says, and\n"
         "saves the run log as log.dat in upd's own folder.\n"
         "  -s, -silent         no window\n"
         "  -f, -file SCRIPT    the update script (default: UPDATE.INI in upd's folder)\n"
         "  -w PROGRAM          the application's program file, closed first; its\n"
         "                      folder is the application's (default: the parent of\n"
         "                      upd's folder)\n"
         "  -z PROGRAM          the same, when -w names none\n"
         "  -d                  start the application again at the end\n"
         "Switches start with " +
         prefixes +
         ", in any letter case. A single argument is ignored: the update\n"
         "then runs with every default.\n"
         "Manual: " +
         platform::ManualPointer() + "\n";
}

}  // namespace

std::optional<std::string> AnswerToRequest(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  const std::string& only = arguments[0];
  if (only == "--help" || (only == "/?" && platform::IsSwitchPrefix('/'))) return UsageText();
  if (only == "--version") return std::string("upd ") + kVersion + "\n";
  return std::nullopt;
}
