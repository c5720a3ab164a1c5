#include "profile-index.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/text.h"

namespace platform {

namespace {

// Small enough that the parsed copy of one piece stays small too.
constexpr size_t kPiece = 64 << 10;

uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : AnsiUpperCase(TrimIniSpace(name)))
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

bool ReadAt(int fd, uint64_t from, size_t count, std::string* out) {
  out->resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out->data() + done, count - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<ProfileIndex> ProfileIndex::Build(int fd) {
  ProfileIndex index;
  std::string piece, carry;
  char buffer[kPiece];
  uint64_t pieceStart = 0;  // file offset of carry's first byte
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // Read whole lines only, so that every line is seen in one piece.
    piece = std::move(carry);
    piece.append(buffer, static_cast<size_t>(n));
    size_t end = n == 0 ? piece.size() : piece.rfind('\n');
    if (end == std::string::npos) {
      carry = std::move(piece);
      continue;
    }
    if (n != 0) ++end;
    carry = piece.substr(end);
    piece.resize(end);

    IniLineReader reader(piece);
    for (IniLine line; reader.Next(&line);) {
      // Sections begin at their headers, and the one of empty name at the
      // file's start when a key comes before the first header; every other
      // line belongs to a section already indexed.
      const bool header = line.kind == IniLine::kHeader;
      const bool headless = line.kind == IniLine::kKey && pieceStart == 0 && index.starts_.empty();
      if (!header && !headless) continue;
      index.byName_.push_back(
          {NameHash(header ? line.name : ""), static_cast<uint32_t>(index.starts_.size())});
      index.starts_.push_back(header ? pieceStart + line.begin : 0);
    }
    pieceStart += piece.size();
    if (n == 0) break;
  }
  index.size_ = pieceStart;
  std::sort(index.byName_.begin(), index.byName_.end(), [](const Named& a, const Named& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.ordinal < b.ordinal;
  });
  index.starts_.shrink_to_fit();
  return index;
}

IniDocument ProfileIndex::SectionsNamed(int fd, std::string_view name) const {
  const uint32_t hash = NameHash(name);
  auto first = std::lower_bound(byName_.begin(), byName_.end(), hash,
                                [](const Named& n, uint32_t h) { return n.hash < h; });
  // Every section of the same hash, in file order; the parser then picks by
  // the name itself, as it would in the whole file.
  std::string lines, section;
  for (auto it = first; it != byName_.end() && it->hash == hash; ++it) {
    const uint64_t from = starts_[it->ordinal];
    const uint64_t to = it->ordinal + 1 < starts_.size() ? starts_[it->ordinal + 1] : size_;
    if (!ReadAt(fd, from, static_cast<size_t>(to - from), &section)) return IniDocument();
    if (!section.empty() && section.back() != '\n') section += '\n';
    lines += section;
  }
  return IniDocument::Parse(lines);
}

}  // namespace platform
