#pragma once
#include <string>
#include <vector>

namespace platform {

/// From here on, libraries the process loads at run time come from the
/// system folder alone, never from the program's own folder or the current
/// one (Windows; elsewhere nothing changes). The first call of a program.
void RestrictLibraryLoading();

/// Puts the process under the user's regional and character-set settings.
void InitLocale();

/// The arguments after the program's own name, as the system splits them.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// Full path of the running program file, from the system, never from argv;
/// empty, with the system's reason in *error when asked, when the system
/// cannot tell it (on Linux for a path longer than it hands out).
std::string ToolPath(std::string* error = nullptr);

/// Asks the system to restart the computer and does not wait. False, with
/// the system's reason in *error when asked, when the request was refused.
bool RequestRestart(std::string* error = nullptr);

/// Starts a program by its command line, detached and not awaited. False,
/// with the system's reason in *error when asked, when it could not be started.
bool StartProgram(const std::string& commandLine, std::string* error = nullptr);

/// Whether standard error goes to a terminal (on Windows a console), where
/// a line that is rewritten in place can show progress.
bool StandardErrorIsTerminal();

/// Where the user finds the manual, as the usage text names it.
std::string ManualPointer();

/// Shows a text the user asked for (the usage, the version): on standard
/// output; on Windows, whose GUI programs have no console, in an information
/// box under title, unless no user could see one (a window station that is
/// not visible), where it goes to standard output too. False when it could
/// not be shown.
bool ShowInformation(const std::string& title, const std::string& text);

}  // namespace platform
