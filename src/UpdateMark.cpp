#include "UpdateMark.h"

#include <algorithm>
#include <chrono>

#include "Checksum.h"
#include "RunState.h"
#include "Script.h"
#include "Text.h"
#include "platform/files.h"
#include "platform/run-lock.h"

namespace {

// Far above any mark (a product's name holds at most 2047 characters):
// anything larger is damaged, and refused unread.
constexpr size_t kMarkLimit = 16u << 10;

// How long a run waits for another run of the same product to take its
// turn at the mark, which holds it for a read and a write.
constexpr std::chrono::seconds kMarkWait{30};

// The names of the mark's lines, in the order they are written.
constexpr const char* kProductField = "product";
constexpr const char* kSequenceField = "sequence";
constexpr const char* kSha256Field = "sha256";
constexpr const char* kKeyField = "key";

constexpr const char* kHeading =
    "# upd: the newest signed update of a product applied on this machine.\n"
    "# A script of this product with a lower SEQUENCE is refused here, and one\n"
    "# with the same SEQUENCE unless it is this very script (its SHA-256).\n";

std::string Named(const TRelease& release) {
  return std::string(script_key::kProduct) + "=" + release.product + " " + script_key::kSequence +
         "=" + std::to_string(release.sequence);
}

// The product's mark and the lock taken around it, in the state folder:
// named by a digest, which no product's name can steer elsewhere and no
// spelling in another letter case changes.
bool MarkPath(const std::string& stateFolder, const std::string& product, std::string* path,
              std::string* error) {
  std::string name;
  if (!StateFileName(product, &name, error)) {
    *error = "the mark of " + product + " cannot be named: " + *error;
    return false;
  }
  *path = stateFolder + name + ".mark";
  return true;
}

// What is wrong with the mark's text; empty when it is a whole mark of
// product.
std::string ParseMark(std::string_view text, const std::string& product, TUpdateMark* mark) {
  const char* fields[] = {kProductField, kSequenceField, kSha256Field, kKeyField};
  std::optional<std::string> values[4];
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);  // mended in an editor that writes CR LF
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    int field = 0;
    while (field < 4 && line.substr(0, equals) != fields[field]) ++field;
    if (equals == std::string_view::npos || field == 4)
      return "line " + std::to_string(number) + " is none of product=, sequence=, sha256= and key=";
    if (values[field])
      return "line " + std::to_string(number) + " gives " + fields[field] + " again";
    values[field] = std::string(line.substr(equals + 1));
  }
  for (int field = 0; field < 4; ++field)
    if (!values[field]) return std::string("it has no ") + fields[field] + "= line";
  const std::optional<uint32_t> sequence = ParseSequence(*values[1]);
  if (!sequence) return "sequence=" + *values[1] + " is no " + kSequenceRule;
  if (!IsSha256Text(*values[2])) return "sha256=" + *values[2] + " is no SHA-256";
  if (UpperAZ(*values[0]) != UpperAZ(product))
    return "it is the mark of product " + *values[0] + ", not of " + product;
  *mark = {{*values[0], *sequence}, *values[2], *values[3]};
  return "";
}

// The mark at path; none before the product's first update here. False,
// with a reason that names the file, when it cannot be read or is damaged.
bool ReadMark(const std::string& path, const std::string& product, std::optional<TUpdateMark>* mark,
              std::string* error) {
  mark->reset();
  if (!platform::NameTaken(path)) return true;
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes, error, kMarkLimit)) {
    *error = "the update mark " + path + " cannot be read: " + *error;
    return false;
  }
  TUpdateMark read;
  if (const std::string damage = ParseMark(bytes, product, &read); !damage.empty()) {
    *error = "the update mark " + path + " is damaged: " + damage + "; no signed update of " +
             product + " runs until it is mended or removed";
    return false;
  }
  *mark = std::move(read);
  return true;
}

}  // namespace

std::optional<uint32_t> ParseSequence(std::string_view text) {
  if (text.empty() || text.size() > 10 || text.front() == '0') return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 2147483647u) return std::nullopt;
  return static_cast<uint32_t>(value);
}

bool ReadRelease(const TIniFile& script, TRelease* release, std::string* fault) {
  using namespace script_key;
  const std::string product = script.ReadString(kUpdateSection, kProduct, "");
  const std::string sequence = script.ReadString(kUpdateSection, kSequence, "");
  if (product.empty() || sequence.empty()) {
    const std::string missing = product.empty() && sequence.empty()
                                    ? std::string(kProduct) + " and " + kSequence
                                : product.empty() ? kProduct
                                                  : kSequence;
    *fault = "without " + missing + " in [" + kUpdateSection + "]";
    return false;
  }
  const std::optional<uint32_t> number = ParseSequence(sequence);
  if (!number) {
    *fault = std::string(kSequence) + "=" + sequence + " in [" + kUpdateSection + "] is no " +
             kSequenceRule;
    return false;
  }
  *release = {product, *number};
  return true;
}

std::string RenderMark(const TUpdateMark& mark) {
  // A key's name comes from a file or registry value name: no line break
  // of it may split the mark.
  std::string key = mark.keyName;
  for (char& c : key)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return std::string(kHeading) + kProductField + "=" + mark.release.product + "\n" +
         kSequenceField + "=" + std::to_string(mark.release.sequence) + "\n" + kSha256Field + "=" +
         mark.sha256 + "\n" + kKeyField + "=" + key + "\n";
}

TMarkVerdict JudgeByMark(const std::string& stateFolder, const TUpdateMark& offered) {
  TMarkVerdict verdict;
  const TRelease& release = offered.release;
  if (!MarkPath(stateFolder, release.product, &verdict.path, &verdict.refusal) ||
      !ReadMark(verdict.path, release.product, &verdict.mark, &verdict.refusal))
    return verdict;
  if (!verdict.mark || release.sequence > verdict.mark->release.sequence) {
    verdict.raises = true;
    return verdict;
  }
  const TUpdateMark& mark = *verdict.mark;
  const std::string applied = std::string(script_key::kSequence) + "=" +
                              std::to_string(mark.release.sequence) + " was applied (" +
                              verdict.path + ")";
  if (release.sequence < mark.release.sequence)
    verdict.refusal = "older than the update applied here: " + Named(release) + ", and " + applied;
  else if (UpperAZ(offered.sha256) != UpperAZ(mark.sha256))
    verdict.refusal =
        "another script under the sequence of the update applied here: " + Named(release) +
        " was applied as the script of SHA-256 " + mark.sha256 + ", this one is " + offered.sha256 +
        " (" + verdict.path + "); a new update takes a higher " + script_key::kSequence;
  return verdict;
}

TMarkVerdict CheckSequence(const std::string& stateFolder, const TUpdateMark& offered) {
  TMarkVerdict verdict;
  std::string error;
  if (!MarkPath(stateFolder, offered.release.product, &verdict.path, &verdict.refusal))
    return verdict;
  platform::RunLock lock;
  if (!lock.Acquire(verdict.path + ".lock", kMarkWait, &error)) {
    verdict.refusal = "the update mark " + verdict.path + " cannot be locked: " + error;
    return verdict;
  }
  verdict = JudgeByMark(stateFolder, offered);
  if (verdict.refusal.empty() && verdict.raises &&
      !platform::SaveFileAtomically(verdict.path, RenderMark(offered), &error))
    verdict.refusal = "the update mark " + verdict.path + " cannot be written: " + error;
  return verdict;
}

std::string DescribeVerdict(const TMarkVerdict& verdict, const TUpdateMark& offered) {
  const std::string named = Named(offered.release) + ", ";
  if (!verdict.mark)
    return named + "the first update of " + offered.release.product + " here: the mark is set in " +
           verdict.path;
  if (verdict.raises)
    return named + "above " + script_key::kSequence + "=" +
           std::to_string(verdict.mark->release.sequence) + " applied here: the mark in " +
           verdict.path + " is raised";
  return named + "the update applied here (" + verdict.path + "): it runs again";
}
