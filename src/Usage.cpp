#include "Usage.h"

#include "Text.h"
#include "platform/path.h"
#include "platform/system.h"

namespace {

// Set by the build from the project's version.
constexpr const char* kVersion = UPD_VERSION;

std::string UsageText() {
  const std::string prefixes = platform::IsSwitchPrefix('/') ? "- or /" : "-";
  return "usage: upd [-s] [-f SCRIPT] [-w PROGRAM | -z PROGRAM] [-d] [-u FOLDER]\n"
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
         "  -u, -updatedir FOLDER  the update folder, taken in place of upd's own\n"
         "                      folder everywhere (an installed upd run on a folder\n"
         "                      that someone else fills)\n"
         "Switches start with " +
         prefixes +
         ", in any letter case. A single argument is ignored: the update\n"
         "then runs with every default. Where any argument asks for help or the\n"
         "version (--help, -h, -?, --version), upd answers and does nothing else.\n"
         "Manual: " +
         platform::ManualPointer() + "\n";
}

enum class Request { kNone, kHelp, kVersion };

// What an argument asks for. The words are taken in any letter case, "--" before the long names and one
// switch prefix before any of them, so that no spelling of a request for
// help runs an update with the rights of whoever asked.
Request RequestOf(const std::string& argument) {
  const std::string word = UpperAZ(argument);
  if (word == "--HELP") return Request::kHelp;
  if (word == "--VERSION") return Request::kVersion;
  if (word.size() < 2 || !platform::IsSwitchPrefix(word[0])) return Request::kNone;
  const std::string name = word.substr(1);
  if (name == "HELP" || name == "H" || name == "?") return Request::kHelp;
  if (name == "VERSION") return Request::kVersion;
  return Request::kNone;
}

}  // namespace

std::optional<std::string> AnswerToRequest(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const Request request = RequestOf(argument);
    if (request == Request::kHelp) return UsageText();
    if (request == Request::kVersion) return std::string("upd ") + kVersion + "\n";
  }
  return std::nullopt;
}
