// upd-check: finds the silent pitfalls of an update script before it ships,
// shows what upd would do with it (--plan), changing nothing, writes the
// checksums of its new files into it (--hash), signs it (--sign), and makes
// the whole update folder from two releases (--make).
#include <filesystem>
#include <iostream>

#include "PathText.h"
#include "Text.h"
#include "check/Checksums.h"
#include "check/Make.h"
#include "check/Plan.h"
#include "check/SafeOutput.h"
#include "check/ScriptCheck.h"
#include "check/Signing.h"
#include "platform/caches.h"
#include "platform/path.h"
#include "platform/system.h"

namespace {

const char* kUsage =
    "usage: upd-check SCRIPT\n"
    "       upd-check --plan [--tool-dir DIRECTORY] [upd's switches: -f SCRIPT, -w PROGRAM, "
    "-z PROGRAM, -s, -d]\n"
    "       upd-check --hash SCRIPT [--tool-dir DIRECTORY]\n"
    "       upd-check --new-key PRIVATE.pem PUBLIC.pem\n"
    "       upd-check --sign SCRIPT --key PRIVATE.pem\n"
    "       upd-check --make OLD NEW OUT [--plain] [--version-entry FILE SECTION PARAM VALUE]\n"
    "                 [--key PRIVATE.pem --product NAME --sequence N]\n"
    "Diagnostics go to standard output as SCRIPT:LINE: warning|error: text.\n"
    "Exit status: 0 no finding, 1 warnings only, 2 errors or an unreadable script.\n"
    "--hash writes SHA256 into every COPY section that runs, from its new file in the tool\n"
    "directory (default: the script's); exit status 2, nothing written, when one is missing.\n"
    "--sign writes SCRIPT.sig, the signature of the script's bytes; exit status 2, nothing\n"
    "written, when a COPY section that runs has no SHA256 or the key cannot be used.\n"
    "--make writes the update folder OUT (new or empty) that takes the release in OLD to the one\n"
    "in NEW, then checks it; exit status 0 made, 1 made with warnings, 2 nothing made.\n";

// A directory as absolute and ending in a delimiter; empty: the current one.
std::string AbsoluteDirectory(const std::string& dir) {
  std::error_code error;
  std::string absolute = std::filesystem::absolute(dir.empty() ? "." : dir, error).string();
  if (error) absolute = dir;
  while (absolute.size() > 1 && (absolute.ends_with("/.") || absolute.ends_with("\\.")))
    absolute.resize(absolute.size() - 2);
  if (!EndsWithDelimiter(absolute)) absolute += platform::PathDelimiter();
  return absolute;
}

// The script by its full path: on Windows a bare name is read from the
// Windows folder (as the profile functions read it), while the checker means
// the file in the current folder.
std::string AbsoluteFile(const std::string& path) {
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(path, error).string();
  return error ? path : absolute;
}

// Where upd is taken to lie: as given, else beside the script named with
// -f, else the current directory.
std::string ToolDirectory(const std::string& given, const std::vector<std::string>& updArguments) {
  std::string dir = given;
  for (size_t i = 0; dir.empty() && i + 1 < updArguments.size(); ++i) {
    const std::string word = UpperAZ(updArguments[i]);
    if (word == "-F" || word == "-FILE") dir = ExtractFilePath(updArguments[i + 1]);
  }
  return AbsoluteDirectory(dir);
}

int Plan(const std::vector<std::string>& args) {
  std::string toolDir;
  std::vector<std::string> updArguments;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--tool-dir" && i + 1 < args.size())
      toolDir = args[++i];
    else
      updArguments.push_back(args[i]);
  }
  return PrintPlan(std::cout, updArguments, ToolDirectory(toolDir, updArguments));
}

// --hash SCRIPT [--tool-dir DIRECTORY], in either order; upd is taken to lie
// beside the script unless the tool directory is given.
int Hash(const std::vector<std::string>& args) {
  std::string script, toolDir;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--tool-dir" && i + 1 < args.size()) {
      toolDir = args[++i];
    } else if (script.empty() && !args[i].empty() && args[i][0] != '-') {
      script = args[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (script.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string path = AbsoluteFile(script);
  return WriteChecksums(std::cout, std::cerr, path,
                        AbsoluteDirectory(toolDir.empty() ? ExtractFilePath(path) : toolDir));
}

// --sign SCRIPT --key PRIVATE.pem, in either order.
int Sign(const std::vector<std::string>& args) {
  std::string script, key;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size() && key.empty()) {
      key = args[++i];
    } else if (script.empty() && !args[i].empty() && args[i][0] != '-') {
      script = args[i];
    } else {
      script.clear();
      break;
    }
  }
  if (script.empty() || key.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return SignScript(std::cout, std::cerr, AbsoluteFile(script), key);
}

// --make OLD NEW OUT, then its options in any order.
int Make(const std::vector<std::string>& args, std::ostream* progress) {
  TMakeRequest request;
  std::vector<std::string> folders;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t left = args.size() - i - 1;
    if (a == "--plain") {
      request.plain = true;
    } else if (a == "--version-entry" && left >= 4 && !request.versionEntry) {
      request.versionEntry = {args[i + 1], args[i + 2], args[i + 3], args[i + 4]};
      i += 4;
    } else if (a == "--key" && left >= 1 && request.key.empty()) {
      request.key = args[++i];
    } else if (a == "--product" && left >= 1 && request.product.empty()) {
      request.product = args[++i];
    } else if (a == "--sequence" && left >= 1 && request.sequence.empty()) {
      request.sequence = args[++i];
    } else if (!a.starts_with("--") && folders.size() < 3) {
      folders.push_back(a);
    } else {
      folders.clear();
      break;
    }
  }
  if (folders.size() != 3) {
    std::cerr << kUsage;
    return 2;
  }
  request.oldDir = folders[0];
  request.newDir = folders[1];
  request.outDir = folders[2];
  return MakeUpdateFolder(std::cout, std::cerr, progress, request);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any library is loaded while it runs: none from a folder of
  // update files it checks or signs.
  platform::RestrictLibraryLoading();
  platform::InitLocale();
  const platform::RunCaches caches;  // what the check keeps of the files it reads
  // A line of progress rewrites itself on the terminal, past the guard below.
  std::ostream rawErr(std::cerr.rdbuf());
  // Every message may quote the script, which may come from anywhere.
  const SafeOutput safeOut(std::cout), safeErr(std::cerr);
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--plan") return Plan(args);
  if (!args.empty() && args[0] == "--hash") return Hash(args);
  if (!args.empty() && args[0] == "--sign") return Sign(args);
  if (!args.empty() && args[0] == "--make")
    return Make(args, platform::StandardErrorIsTerminal() ? &rawErr : nullptr);
  if (args.size() == 3 && args[0] == "--new-key")
    return MakeSigningKey(std::cout, std::cerr, args[1], args[2]);
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  const std::vector<Diagnostic> diagnostics = CheckScript(AbsoluteFile(args[0]));
  for (const Diagnostic& d : diagnostics) std::cout << FormatDiagnostic(args[0], d) << "\n";
  return CheckExitStatus(diagnostics);
}
