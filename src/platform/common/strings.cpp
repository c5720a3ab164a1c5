/*
 * Keeps log lines in large shared blocks, each line ended by CR LF, and finds them again by index.
 * Every 64th line leaves a mark, from which operator[] walks forward, so marks, blocks and count
 * must grow together in push_back.
 */
#include "RunLog.h"

#include <algorithm>

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kLinesPerMark = 64;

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
    // A line longer than a block gets a block of its own size.
    blocks_.back().reserve(std::max(kBlockSize, needed));
  }
  std::string& block = blocks_.back();
  if (count_ % kLinesPerMark == 0)
    marks_.push_back(
        {static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size())});
  // The search for the line end would stop inside such a line, so its length is noted.
  if (line.find("\r\n") != std::string_view::npos) withLineBreak_.emplace_back(count_, line.size());
  block.append(line);
  block.append("\r\n");
  ++count_;
}

size_t TRunLog::LengthAt(size_t index, const std::string& block, size_t offset) const {
  // Lines are noted in rising index order, which the binary search needs.
  auto noted = std::lower_bound(withLineBreak_.begin(), withLineBreak_.end(),
                                std::pair<size_t, size_t>(index, 0));
  if (noted != withLineBreak_.end() && noted->first == index) return noted->second;
  return block.find("\r\n", offset) - offset;
}

std::string TRunLog::operator[](size_t index) const {
  const Mark& mark = marks_[index / kLinesPerMark];
  size_t block = mark.block, offset = mark.offset;
  for (size_t line = index - index % kLinesPerMark; line < index; ++line) {
    offset += LengthAt(line, blocks_[block], offset) + 2;
    if (offset == blocks_[block].size()) {
      ++block;
      offset = 0;
    }
  }
  return blocks_[block].substr(offset, LengthAt(index, blocks_[block], offset));
}

bool operator==(const TRunLog& log, const std::vector<std::string>& lines) {
  return log.size() == lines.size() && std::equal(lines.begin(), lines.end(), log.begin());
}
