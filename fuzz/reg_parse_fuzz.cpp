// The registry store's parser on arbitrary bytes. A file it accepts renders
// back byte for byte (an unterminated last line gains its line end), and a
// value set in it afterwards survives a render and a second parse.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz-check.h"
#include "platform/posix/reg-document.h"

using platform::RegDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string keyPath = input.ConsumeRandomLengthString(40);
  const std::string name = input.ConsumeRandomLengthString(20);
  const uint32_t type = input.ConsumeIntegralInRange<uint32_t>(1, 11);
  const std::string valueData = input.ConsumeRandomLengthString(100);
  const std::string text = input.ConsumeRemainingBytesAsString();

  std::string error;
  std::optional<RegDocument> doc = RegDocument::Parse(text, "HKEY_CURRENT_USER", &error);
  if (!doc) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  if (!text.empty()) {  // an empty text is an empty store, which renders its first line
    const std::string rendered = doc->Render();
    FUZZ_CHECK(rendered.starts_with(text));
    FUZZ_CHECK(rendered.size() - text.size() <= 2);
  }

  // The same checks the registry layer makes before it sets a value.
  std::vector<std::string> path = platform::SplitKeyPath(keyPath);
  for (const std::string& part : path)
    if (!platform::IsValidKeyName(part)) return 0;
  if (name.size() > 16383 || name.find_first_of("\r\n") != std::string::npos) return 0;

  const RegDocument::Value value{name, type, valueData};
  doc->SetValue(path, value);
  const std::string changed = doc->Render();
  std::optional<RegDocument> again = RegDocument::Parse(changed, "HKEY_CURRENT_USER", &error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->Render() == changed);
  std::optional<RegDocument::Value> read = again->GetValue(path, name);
  FUZZ_CHECK(read.has_value());
  FUZZ_CHECK(read->type == value.type && read->data == value.data);
  return 0;
}
