#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "IniFile.h"

// What keeps a machine from going back by replay. A signature tells who made
// a script, not when: so a signed script names its product and a sequence
// that the publisher raises with every update, and a machine that trusts
// keys keeps in its state folder, per product, a mark of the highest one it
// applied. A lower sequence is refused, and the same one for any script but
// the very one recorded.

/// A script's place in its product's line of updates: [UPDATE] PRODUCT and
/// SEQUENCE.
struct TRelease {
  std::string product;
  uint32_t sequence = 0;
};

/// What a SEQUENCE must be, as messages say it ("is no ...").
inline constexpr const char* kSequenceRule =
    "whole number from 1 to 2147483647 in decimal digits without a leading zero";

/// The sequence a text stands for: decimal digits alone, without a leading
/// zero, from 1 to 2147483647; nothing for any other text.
std::optional<uint32_t> ParseSequence(std::string_view text);

/// The product and sequence the script names. False, with what is missing
/// or wrong in *fault ("without PRODUCT and SEQUENCE in [UPDATE]"), when it
/// names no product, no sequence or one that is no sequence.
bool ReadRelease(const TIniFile& script, TRelease* release, std::string* fault);

/// The mark of one product on this machine: the highest sequence applied,
/// the SHA-256 of that very script and the trusted key that signed it.
struct TUpdateMark {
  TRelease release;
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::string keyName;
};

/// The mark's text, one "name=value" line each, under a comment that says
/// what the file is.
std::string RenderMark(const TUpdateMark& mark);

/// What this machine's mark makes of a script: the mark's file, the mark
/// (none before the product's first update here), and the verdict.
struct TMarkVerdict {
  std::string path;
  std::optional<TUpdateMark> mark;
  bool raises = false;  // the script is newer: the run raises the mark to it
  std::string refusal;  // why the script is refused; empty: it may run
};

/// Reads the mark of offered's product in the state folder stateFolder
/// (ending in a delimiter) and judges offered by it. A mark that cannot be
/// read, or is damaged, refuses the script with a reason that names the file.
TMarkVerdict JudgeByMark(const std::string& stateFolder, const TUpdateMark& offered);

/// The run's rule, before any application is closed: under a lock of the
/// product's mark, so that runs of one product on other update folders
/// cannot lower it, judges offered by the mark and, where it raises the
/// mark, writes it crash-safely and durably before returning. The verdict,
/// with the refusal set where the mark could not be taken or written.
TMarkVerdict CheckSequence(const std::string& stateFolder, const TUpdateMark& offered);

/// What the verdict does, for the run log and the plan ("shop 2: above 1
/// applied here, the mark is raised"); for an admitted script only.
std::string DescribeVerdict(const TMarkVerdict& verdict, const TUpdateMark& offered);
