#pragma once
// Crash-safe placing of whole files that the Windows backend's other units
// share with save-win32.cpp.
#include <string>

namespace platform {

/// Moves a file to another volume without replacing: a copy under a
/// temporary name beside the destination, flushed, moved into place with
/// write-through, then the source deleted. A kill at any moment leaves the
/// destination absent or whole, never a partial file under its name, and
/// the next crash-safe write or move into that folder removes the
/// temporary. False, with the last error of the step that failed and the
/// source untouched, when it cannot.
bool MoveAcrossVolumes(const std::string& from, const std::string& to);

}  // namespace platform
