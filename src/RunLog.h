#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A list of text lines that only grows, as the run log and the window's list
/// keep them. The lines are stored as the bytes of the list saved to a file
/// (every line followed by CR LF) in blocks of up to a megabyte, so that many
/// lines cost about their size and saving copies nothing. A line ends at its
/// first CR LF unless it holds one itself, which is noted apart.
///
/// A copy shares the storage: a copy that is then given the same lines as
/// the original (a window's list showing the run log) still holds them only
/// once; its first line that differs gives it storage of its own. The
/// storage belongs to the lists that share it, nothing is kept for the
/// process. Reads like a vector of strings.
class TStringList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;

    const_iterator() = default;
    std::string operator*() const { return (*list_)[index_]; }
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
      return {list_, index_ + static_cast<size_t>(n)};
    }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class TStringList;
    const_iterator(const TStringList* list, size_t index) : list_(list), index_(index) {}
    const TStringList* list_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;

  TStringList() = default;
  TStringList& operator=(const std::vector<std::string>& lines);

  void push_back(std::string_view line);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string operator[](size_t index) const;
  std::string back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  operator std::vector<std::string>() const { return {begin(), end()}; }

  /// The lines as saved to a file, block after block.
  std::vector<std::string_view> Blocks() const;

 private:
  struct Storage;
  // Where a line begins in the storage.
  struct Position {
    size_t block = 0;
    size_t offset = 0;
  };

  bool TakeNextIfSame(std::string_view line);
  void MakeOwnStorage();

  std::shared_ptr<Storage> storage_;
  size_t count_ = 0;
  Position next_;  // where this list's line number count_ begins, or would
};

bool operator==(const TStringList& a, const TStringList& b);
bool operator==(const TStringList& list, const std::vector<std::string>& lines);

/// The run log: text lines that only grow, kept as the bytes of log.dat.
using TRunLog = TStringList;
