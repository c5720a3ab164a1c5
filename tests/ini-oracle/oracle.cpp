// Asks the Windows profile functions. Reads a batch of requests, performs
// each on a file of its own and writes what the functions answered, so that
// one start of the program (slow under Wine) serves many cases.
//
// Usage: ini-oracle <requests> <answers> <work directory>
// Every field in both files is a decimal length, a colon and that many bytes.
// A request: kind (R read, E section test, W write), whether the file exists
// ("1" or "0"), the file's bytes, section, key, value.
// An answer: for R the text read; for E "1" or "0"; for W "1" or "0" for the
// call's result, then whether the file exists and its bytes afterwards.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ReadField(FILE* in, std::string* field) {
  unsigned long length = 0;
  if (std::fscanf(in, "%lu:", &length) != 1) return false;
  field->assign(length, '\0');
  return length == 0 || std::fread(&(*field)[0], 1, length, in) == length;
}

void WriteField(FILE* out, const std::string& field) {
  std::fprintf(out, "%lu:", static_cast<unsigned long>(field.size()));
  std::fwrite(field.data(), 1, field.size(), out);
}

bool ReadWhole(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  text->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ini-oracle <requests> <answers> <work directory>\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  FILE* out = std::fopen(argv[2], "wb");
  if (!in || !out) {
    std::fprintf(stderr, "cannot open the request or answer file\n");
    return 2;
  }
  std::vector<char> buffer(2048);
  std::string kind, exists, text, section, key, value;
  for (unsigned long n = 0;; ++n) {
    if (!ReadField(in, &kind) || !ReadField(in, &exists) || !ReadField(in, &text) ||
        !ReadField(in, &section) || !ReadField(in, &key) || !ReadField(in, &value))
      break;
    // A file of its own per case, so that no cached copy of an earlier one answers.
    const std::string path = std::string(argv[3]) + "\\c" + std::to_string(n) + ".ini";
    if (exists == "1") {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    if (kind == "R") {
      DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<def>", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), path.c_str());
      WriteField(out, std::string(buffer.data(), got));
    } else if (kind == "E") {
      // A section counts as present when its key list does not begin with
      // the terminating zero, as the class library reads that list.
      std::vector<char> list(65536);
      GetPrivateProfileStringA(section.c_str(), nullptr, "", list.data(),
                               static_cast<DWORD>(list.size()), path.c_str());
      WriteField(out, list[0] != '\0' ? "1" : "0");
    } else {
      BOOL ok =
          WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str());
      WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // flush
      std::string after;
      bool there = ReadWhole(path, &after);
      WriteField(out, ok ? "1" : "0");
      WriteField(out, there ? "1" : "0");
      WriteField(out, after);
    }
    DeleteFileA(path.c_str());
  }
  std::fclose(out);
  std::fclose(in);
  return 0;
}
