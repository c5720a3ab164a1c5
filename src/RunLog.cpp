#include "RunLog.h"

#include <algorithm>

namespace {

// A long log is not copied as it grows: it takes block after block.
constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kLinesPerMark = 64;

}  // namespace

// The lines of one or more lists that share them: every list holds a prefix
// of these lines, and only a list holding all of them may add one.
struct TStringList::Storage {
  // Where every 64th line begins, so that finding a line passes at most 63 others.
  struct Mark {
    uint32_t block;
    uint32_t offset;
  };

  std::vector<std::string> blocks;
  std::vector<Mark> marks;
  std::vector<std::pair<size_t, size_t>> withLineBreak;  // line and length, in line order
  size_t count = 0;

  void Append(std::string_view line) {
    const size_t needed = line.size() + 2;
    // A line never spans two blocks, so a block ends where the next begins.
    if (blocks.empty() || blocks.back().size() + needed > blocks.back().capacity()) {
      blocks.emplace_back();
      blocks.back().reserve(std::max(kBlockSize, needed));
    }
    std::string& block = blocks.back();
    if (count % kLinesPerMark == 0)
      marks.push_back(
          {static_cast<uint32_t>(blocks.size() - 1), static_cast<uint32_t>(block.size())});
    if (line.find("\r\n") != std::string_view::npos) withLineBreak.emplace_back(count, line.size());
    block.append(line);
    block.append("\r\n");
    ++count;
  }

  // A position at the end of a block is the start of the next one.
  Position Normalized(Position at) const {
    if (at.block + 1 < blocks.size() && at.offset == blocks[at.block].size())
      return {at.block + 1, 0};
    return at;
  }

  std::string_view LineAt(size_t index, Position at) const {
    const std::string& block = blocks[at.block];
    auto noted = std::lower_bound(withLineBreak.begin(), withLineBreak.end(),
                                  std::pair<size_t, size_t>(index, 0));
    const size_t length = noted != withLineBreak.end() && noted->first == index
                              ? noted->second
                              : block.find("\r\n", at.offset) - at.offset;
    return std::string_view(block).substr(at.offset, length);
  }

  Position After(std::string_view line, Position at) const {
    return Normalized({at.block, at.offset + line.size() + 2});
  }

  Position Tip() const {
    return blocks.empty() ? Position{} : Position{blocks.size() - 1, blocks.back().size()};
  }
};

TStringList& TStringList::operator=(const std::vector<std::string>& lines) {
  *this = TStringList();
  for (const std::string& line : lines) push_back(line);
  return *this;
}

void TStringList::push_back(std::string_view line) {
  if (!storage_) storage_ = std::make_shared<Storage>();
  if (count_ < storage_->count) {
    if (TakeNextIfSame(line)) return;
    MakeOwnStorage();
  }
  storage_->Append(line);
  ++count_;
  next_ = storage_->Tip();
}

// Another list sharing the storage has added lines after ours: the line is
// taken over from it when it is the same.
bool TStringList::TakeNextIfSame(std::string_view line) {
  const Position at = storage_->Normalized(next_);
  if (storage_->LineAt(count_, at) != line) return false;
  next_ = storage_->After(line, at);
  ++count_;
  return true;
}

void TStringList::MakeOwnStorage() {
  auto own = std::make_shared<Storage>();
  Position at;
  for (size_t index = 0; index < count_; ++index) {
    at = storage_->Normalized(at);
    const std::string_view line = storage_->LineAt(index, at);
    own->Append(line);
    at = storage_->After(line, at);
  }
  storage_ = std::move(own);
  next_ = storage_->Tip();
}

std::string TStringList::operator[](size_t index) const {
  const Storage::Mark& mark = storage_->marks[index / kLinesPerMark];
  Position at{mark.block, mark.offset};
  for (size_t line = index - index % kLinesPerMark; line < index; ++line)
    at = storage_->After(storage_->LineAt(line, at), at);
  return std::string(storage_->LineAt(index, at));
}

std::vector<std::string_view> TStringList::Blocks() const {
  std::vector<std::string_view> blocks;
  if (!storage_) return blocks;
  for (size_t block = 0; block <= next_.block && block < storage_->blocks.size(); ++block) {
    std::string_view bytes = storage_->blocks[block];
    if (block == next_.block) bytes = bytes.substr(0, next_.offset);
    if (!bytes.empty()) blocks.push_back(bytes);
  }
  return blocks;
}

bool operator==(const TStringList& a, const TStringList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const TStringList& list, const std::vector<std::string>& lines) {
  return list.size() == lines.size() && std::equal(lines.begin(), lines.end(), list.begin());
}
