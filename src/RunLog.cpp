#include "RunLog.h"

#include <algorithm>

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kLinesPerMark = 64;

size_t ReadLength(const std::string& lengths, size_t* at) {
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(lengths[(*at)++]);
    length |= static_cast<size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return length;
  }
}

}  // namespace

TRunLog& TRunLog::operator=(const std::vector<std::string>& lines) {
  *this = TRunLog();
  for (const std::string& line : lines) push_back(line);
  return *this;
}

void TRunLog::push_back(std::string_view line) {
  const size_t needed = line.size() + 2;
  // A line never spans two blocks, so a block ends where the next begins.
  if (blocks_.empty() || blocks_.back().size() + needed > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockSize, needed));
  }
  std::string& block = blocks_.back();
  if (count_ % kLinesPerMark == 0)
    marks_.push_back({static_cast<uint32_t>(blocks_.size() - 1),
                      static_cast<uint32_t>(block.size()), lengths_.size()});
  block.append(line);
  block.append("\r\n");
  for (size_t length = line.size();; length >>= 7) {
    lengths_ += static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
    if (length <= 0x7F) break;
  }
  ++count_;
}

std::string TRunLog::operator[](size_t index) const {
  const Mark& mark = marks_[index / kLinesPerMark];
  size_t block = mark.block, offset = mark.offset, lengthAt = mark.lengthAt;
  for (size_t skip = index % kLinesPerMark; skip > 0; --skip) {
    offset += ReadLength(lengths_, &lengthAt) + 2;
    if (offset == blocks_[block].size()) {
      ++block;
      offset = 0;
    }
  }
  return blocks_[block].substr(offset, ReadLength(lengths_, &lengthAt));
}

bool operator==(const TRunLog& log, const std::vector<std::string>& lines) {
  return log.size() == lines.size() && std::equal(lines.begin(), lines.end(), log.begin());
}
