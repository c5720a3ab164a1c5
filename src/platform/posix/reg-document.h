#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One root key's file of the registry store, in the REGEDIT4 text format:
///
///   REGEDIT4
///
///   [HKEY_CURRENT_USER\Software\Shop]
///   "Version"="2.0"
///   @=dword:0000007b
///   "Date"=hex:00,00,00,00,c0,d5,e1,40
///
/// Every line is kept as it was read; a change rewrites only the value it
/// touches, and new keys and values are added after the existing ones, so
/// that a hand-edited file keeps its comments, blank lines and order.
/// Key and value names are matched without regard to case.
class RegDocument {
 public:
  struct Value {
    std::string name;  // empty: the key's default value
    uint32_t type = 0;
    std::string data;
  };

  /// An empty store of the named root key ("HKEY_CURRENT_USER").
  explicit RegDocument(std::string rootName);

  /// The file's content, or nothing, with the reason and line in *error,
  /// when any line of it is not understood: such a file must not be written.
  /// An empty text is an empty store.
  static std::optional<RegDocument> Parse(std::string_view text, std::string rootName,
                                          std::string* error);

  /// Whether the key exists: its own header or that of a key below it.
  /// The empty path is the root key, which always exists.
  bool HasKey(const std::vector<std::string>& path) const;
  /// Adds a header for every key on the path that does not exist yet.
  /// Returns whether anything was added.
  bool CreateKey(const std::vector<std::string>& path);
  /// Sets the value in the key, adding the key's header when it has none.
  void SetValue(const std::vector<std::string>& path, const Value& value);
  /// The value by name, or nothing.
  std::optional<Value> GetValue(const std::vector<std::string>& path, std::string_view name) const;
  /// Removes the value's line, from every header of the key that holds it;
  /// the lines around it stay. Returns whether there was one.
  bool DeleteValue(const std::vector<std::string>& path, std::string_view name);
  /// Whether the key holds a value or has a key below it.
  bool KeyHoldsAnything(const std::vector<std::string>& path) const;
  /// Drops every header of a key that holds nothing (KeyHoldsAnything), the
  /// lines below each joining the key before it; a key that holds anything
  /// stays. A parent that existed only through it keeps a header of its
  /// own, as deleting a key never deletes its parent. Returns whether a
  /// header was dropped.
  bool DeleteEmptyKey(const std::vector<std::string>& path);

  std::string Render() const;

 private:
  struct Line {
    std::string raw;  // the physical lines, with their line ends
    bool isValue = false;
    Value value;
  };
  struct Key {
    std::vector<std::string> path;
    std::vector<std::string> upper;  // the parts upper-cased, for matching
    std::string headerRaw;
    std::vector<Line> lines;
  };

  std::vector<size_t> KeysAt(const std::vector<std::string>& upperPath) const;
  std::vector<std::string> Spelling(const std::vector<std::string>& path) const;
  Key& AddKey(const std::vector<std::string>& path);
  std::string HeaderLine(const std::vector<std::string>& path) const;
  std::string RenderValue(const Value& value) const;

  std::string root_name_;
  std::string eol_ = "\r\n";
  std::string preamble_;  // the REGEDIT4 line and what stands before the first key
  std::vector<Key> keys_;
};

/// Splits a key path at its backslashes.
std::vector<std::string> SplitKeyPath(std::string_view path);

/// A name the registry allows for a key: 1 to 255 printable characters
/// without a backslash.
bool IsValidKeyName(std::string_view name);

}  // namespace platform
