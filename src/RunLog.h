#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

/// The run log: text lines that only grow. They are kept as the bytes that
/// log.dat holds (every line followed by CR LF) in blocks of about a
/// megabyte, so that a run of many operations holds its log once and at
/// about its size, and saving it copies nothing. A line ends at its first
/// CR LF unless it holds one itself, which is noted apart. Reads like a
/// vector of strings.
class TRunLog {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;

    const_iterator() = default;
    std::string operator*() const { return (*log_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    const_iterator operator+(difference_type n) const {
      return {log_, index_ + static_cast<size_t>(n)};
    }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class TRunLog;
    const_iterator(const TRunLog* log, size_t index) : log_(log), index_(index) {}
    const TRunLog* log_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;

  TRunLog() = default;
  TRunLog& operator=(const std::vector<std::string>& lines);

  void push_back(std::string_view line);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string operator[](size_t index) const;
  std::string back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  operator std::vector<std::string>() const { return {begin(), end()}; }

  /// The bytes of log.dat, block after block.
  std::vector<std::string_view> Blocks() const { return {blocks_.begin(), blocks_.end()}; }

 private:
  // Where every 64th line begins, so that finding a line passes at most 63 others.
  struct Mark {
    uint32_t block;
    uint32_t offset;
  };

  size_t LengthAt(size_t index, const std::string& block, size_t offset) const;

  std::vector<std::string> blocks_;
  std::vector<Mark> marks_;
  std::vector<std::pair<size_t, size_t>> withLineBreak_;  // line and length, in line order
  size_t count_ = 0;
};

bool operator==(const TRunLog& log, const std::vector<std::string>& lines);
