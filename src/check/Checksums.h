#pragma once
#include <ostream>
#include <string>

/// For every COPY section that a run of the script reaches, computes the
/// SHA-256 of its new file as upd lying in toolDir (ending in a delimiter)
/// finds it, and writes it into the section as SHA256, one entry at a time,
/// each write crash-safe and keeping every other byte of the script. Prints
/// "[OPERn] name digest" per section to out, problems to err. Writes nothing
/// and returns 2 when the script cannot be read or a new file is missing or
/// unreadable; returns 2 too when a write fails; else 0.
int WriteChecksums(std::ostream& out, std::ostream& err, const std::string& script,
                   const std::string& toolDir);
