// COPY sections with a SHA256 checksum: the new file goes in place only when
// it is the file the checksum names; otherwise nothing moves and the copy
// counts as failed, so that a later version entry is not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "support/CheckRun.h"
#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/Wine.h"

namespace {

const std::string kDetail = "----:ProcessOperationCopy: ";

// Over two blocks of the hashing, so that a file read only in part differs.
std::string NewShop() {
  std::string text(300000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}
const std::string kNew = NewShop();
// sha256sum of kNew.
const std::string kDigest = "c6d3b1ba3f99cc6c2ec9b02182bcb40f959d8494357d7c20886e649414b40a4f";

std::string Flipped(std::string text, size_t at) {
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::toupper(c); });
  return text;
}

const char* kVersion =
    "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n";

// The script: one COPY of file, with the checksum line when given, then the
// version entry.
std::string Script(const std::string& file, const std::optional<std::string>& checksumLine) {
  return "[OPER1]\nTYP=COPY\nFILE=" + file + "\n" + (checksumLine ? *checksumLine + "\n" : "") +
         kVersion;
}

// The COPY's lines after its two age lines.
std::vector<std::string> CopyLinesAfterAges(const std::vector<std::string>& log) {
  auto ages = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) {
                return line.find("  FileAge:") != std::string::npos;
              }).base();
  auto next = std::find(ages, log.end(), "PROC:ProcessOperationINI: OPER2");
  return std::vector<std::string>(ages, next);
}

const std::vector<std::string> kMoved = {"RenameFile", "LOldFile:{APP}shop",
                                         "LNewFile:{TOOLUP}shop", "Operacja OK"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

struct ChecksumCase {
  const char* name;
  std::string file;                         // FILE of the COPY section
  std::optional<std::string> newContent;    // the new file; none: missing
  std::optional<std::string> checksumLine;  // the SHA256 line; none: no such line
  std::vector<std::string> copyLines;       // after the age lines, without the prefix
  bool replaced;
  bool versionWritten;
  std::string oldContent = "OLD";  // of the file in place
};

void PrintTo(const ChecksumCase& c, std::ostream* os) {
  *os << c.name;
}

const ChecksumCase kCases[] = {
    {"Matches", "shop", kNew, "SHA256=" + kDigest, Then({"SHA256 OK"}, kMoved), true, true},
    {"MatchesInCapitals", "shop", kNew, "sha256 = " + Upper(kDigest) + " ",
     Then({"SHA256 OK"}, kMoved), true, true},
    {"OneFlippedByte",
     "shop",
     Flipped(kNew, 150000),
     "SHA256=" + kDigest,
     {"SHA256 mismatch:{TOOLUP}shop"},
     false,
     false},
    {"Truncated",
     "shop",
     kNew.substr(0, 131072),
     "SHA256=" + kDigest,
     {"SHA256 mismatch:{TOOLUP}shop"},
     false,
     false},
    {"EmptyFile", "shop", "", "SHA256=" + kDigest, {"SHA256 mismatch:{TOOLUP}shop"}, false, false},
    {"SixtyThreeDigits",
     "shop",
     kNew,
     "SHA256=" + kDigest.substr(1),
     {"SHA256 invalid:" + kDigest.substr(1)},
     false,
     false},
    {"NonHexLetter",
     "shop",
     kNew,
     "SHA256=" + kDigest.substr(0, 63) + "g",
     {"SHA256 invalid:" + kDigest.substr(0, 63) + "g"},
     false,
     false},
    {"SpecialApplicationMismatch",
     "Tormexa.exe",
     "damaged",
     "SHA256=" + kDigest,
     {"SHA256 mismatch:{TOOLUP}Tormexa.exe"},
     false,
     false},
    {"NewFileMissing",
     "shop",
     std::nullopt,
     "SHA256=" + kDigest,
     {"Source not found:{TOOLUP}shop"},
     false,
     false},
    // Put in place by an earlier run: done, and the version entry follows.
    {"NewFileAlreadyInPlace",
     "shop",
     std::nullopt,
     "SHA256=" + kDigest,
     {"Source not found:{TOOLUP}shop", "Already applied:{APP}shop"},
     false,
     true,
     kNew},
    {"OtherFileInPlace",
     "shop",
     std::nullopt,
     "SHA256=" + kDigest,
     {"Source not found:{TOOLUP}shop"},
     false,
     false,
     Flipped(kNew, 0)},
    // Without a checksum, or with an empty one, the section runs as it
    // always did: a missing ordinary file does not count.
    {"NoKey", "shop", kNew, std::nullopt, kMoved, true, true},
    {"EmptyKey", "shop", Flipped(kNew, 0), "SHA256=", kMoved, true, true},
    {"NoKeyNewFileMissing",
     "shop",
     std::nullopt,
     std::nullopt,
     {"Source not found:{TOOLUP}shop"},
     false,
     true},
};

class ChecksumScenario : public testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumScenario, MovesOnlyTheFileItNames) {
  const ChecksumCase& c = GetParam();
  Scenario s;
  s.Write("app/" + c.file, c.oldContent);
  if (c.newContent) s.Write("app/update/" + c.file, *c.newContent);
  s.Write("app/update/UPDATE.INI", Script(c.file, c.checksumLine));
  const Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;

  std::vector<std::string> expected;
  for (const std::string& line : c.copyLines) expected.push_back(s.Expand(kDetail + line));
  const std::vector<std::string> log = s.LogLines();
  EXPECT_EQ(CopyLinesAfterAges(log), expected);

  EXPECT_EQ(s.Read("app/" + c.file), c.replaced ? *c.newContent : c.oldContent);
  // A new file that did not go in place waits unchanged in the tool folder.
  const bool waits = c.newContent && !c.replaced;
  EXPECT_EQ(s.Exists("app/update/" + c.file), waits);
  if (waits) {
    EXPECT_EQ(s.Read("app/update/" + c.file), *c.newContent);
  }
  EXPECT_FALSE(s.Exists("app/_" + c.file));
  EXPECT_EQ(s.ReadIni("app/shop.ini"), c.versionWritten ? "[Main]\nVersionUpdate=2.0\n" : "");
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "----:ProcessOperationINI: Unable set Version (\"copy\" failed)"),
            c.versionWritten ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChecksumScenario, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChecksumCase>& info) {
                           return std::string(info.param.name);
                         });

// A failed copy keeps the version entry out however the run goes on: a
// later copy that succeeds does not undo it.
TEST(ChecksumScenario, LaterSuccessDoesNotUndoAFailedCheck) {
  Scenario s;
  s.Write("app/update/shop", "damaged");
  s.Write("app/update/other.dll", kNew);
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + kDigest +
                                       "\n[OPER2]\nTYP=COPY\nFILE=other.dll\nSHA256=" + kDigest +
                                       "\n[OPER3]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\n"
                                       "PARAM=VersionUpdate\nVALUE=2.0\n");
  const Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/other.dll"), kNew);
  EXPECT_FALSE(s.Exists("app/shop"));
  EXPECT_FALSE(s.Exists("app/shop.ini"));
}

// The author's side: upd-check --hash writes the checksum of each new file
// into the sections that run, changing no other byte of the script (its
// comments, blank lines and CR LF line ends), and upd then replaces them.
TEST(ChecksumScenario, ChecksumsWrittenByUpdCheckLetTheRunReplace) {
  Scenario s;
  s.Write("app/update/shop", kNew);
  s.Write("app/update/extra.so", "abc");
  s.Write("app/extra.so", "OLD");
  const std::string tail =
      "\r\n[OPER3]\r\nTYP=INI\r\nFILE=shop.ini\r\nSECTION=Main\r\nPARAM=VersionUpdate\r\n"
      "VALUE=2.0\r\n[OPER4]\r\nTYP=copy\r\nFILE=shop\r\n\r\n; never runs\r\n[OPER6]\r\n"
      "TYP=COPY\r\nFILE=extra.so\r\n";
  const std::string stale(64, '0');
  s.Write("app/update/UPDATE.INI",
          "; shop 2.0\r\n[OPER1]\r\nTYP=COPY\r\nFILE=shop\r\n\r\n[OPER2]\r\nTYP=COPY\r\n"
          "FILE=extra.so\r\nSHA256 = " +
              stale + tail);
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

  const CheckRun hash = RunUpdCheck({"--hash", s.Path("app/update/UPDATE.INI")}, s.root().path());
  EXPECT_EQ(hash.exitCode, 0);
  EXPECT_EQ(hash.output, "[OPER1] shop " + kDigest + "\n[OPER2] extra.so " + abc + "\n");
  EXPECT_EQ(s.Read("app/update/UPDATE.INI"),
            "; shop 2.0\r\n[OPER1]\r\nTYP=COPY\r\nFILE=shop\r\nSHA256=" + kDigest +
                "\r\n\r\n[OPER2]\r\nTYP=COPY\r\nFILE=extra.so\r\nSHA256 = " + abc + tail);

  const Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const std::vector<std::string> log = s.LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kDetail + "SHA256 OK"), 2);
  EXPECT_EQ(s.Read("app/shop"), kNew);
  EXPECT_EQ(s.Read("app/extra.so"), "abc");
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersionUpdate=2.0\n");
}

// A new file that is a symbolic link would go in place as the link, which
// then points elsewhere or nowhere: the checksum is not taken through it, so
// the copy fails as unreadable, whether the link points into the tool folder
// (which the move leaves behind) or anywhere else.
TEST(ChecksumScenario, NewFileThatIsALinkIsUnreadable) {
  if (UnderWine()) GTEST_SKIP() << "a link on Wine's Z: drive is the file it points to";
  for (const char* target : {"shop.real", "../../elsewhere/shop"}) {
    SCOPED_TRACE(target);
    Scenario s;
    s.Write("app/shop", "OLD");
    s.Write("app/update/shop.real", kNew);
    s.Write("elsewhere/shop", kNew);
    std::filesystem::create_symlink(target, s.Path("app/update/shop"));
    s.Write("app/update/UPDATE.INI", Script("shop", "SHA256=" + kDigest));
    const Scenario::Result r = s.Run({"-s", "-x"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(CopyLinesAfterAges(s.LogLines()),
              std::vector<std::string>{s.Expand(kDetail + "SHA256 unreadable:{TOOLUP}shop")});
    EXPECT_EQ(s.Read("app/shop"), "OLD");
    EXPECT_TRUE(std::filesystem::is_symlink(s.Path("app/update/shop")));
    EXPECT_FALSE(s.Exists("app/shop.ini"));
  }
}

// The checked replacement of shop, run under strace watching the new file,
// with these options of strace's.
Scenario::Result RunWatchingTheNewFile(const Scenario& s, std::vector<std::string> options) {
  s.Write("app/shop", "OLD");
  s.Write("app/update/shop", kNew);
  s.Write("app/update/UPDATE.INI", Script("shop", "SHA256=" + kDigest));
  std::vector<std::string> wrapper = {
      "timeout", "60", "strace", "-qq", "-o", s.Path("trace.txt"), "-P", s.Path("app/update/shop")};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  return s.RunThrough(wrapper, {"-s", "-x"}, kTracedEnvironment);
}

// A read error of the disk while the new file is hashed: nothing moves.
TEST(ChecksumScenario, UnreadableNewFileStaysWhereItIs) {
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario s;
  // -f: under Wine the reads are made by threads of its own.
  const Scenario::Result r = RunWatchingTheNewFile(
      s, {"-f", "-e", "trace=read,pread64", "--inject=read,pread64:error=EIO"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(CopyLinesAfterAges(s.LogLines()),
            std::vector<std::string>{s.Expand(kDetail + "SHA256 unreadable:{TOOLUP}shop")});
  EXPECT_EQ(s.Read("app/shop"), "OLD");
  EXPECT_EQ(s.Read("app/update/shop"), kNew);
  EXPECT_FALSE(s.Exists("app/shop.ini"));
}

// The new file is opened once, read to its end through that descriptor,
// and the next call that names it is its move into place: no second
// opening in between whose content could differ from what was checked.
TEST(ChecksumScenario, NewFileIsReadOnceThenMoved) {
  if (UnderWine()) GTEST_SKIP() << "the calls traced are those of the Linux program";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario s;
  const Scenario::Result r = RunWatchingTheNewFile(
      s, {"-e", "trace=open,openat,read,pread64,mmap,close,rename,renameat,renameat2,link,linkat"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  ASSERT_EQ(s.Read("app/shop"), kNew);
  std::vector<std::string> calls;
  for (const TracedCall& call : ParseTrace(s.Read("trace.txt")))
    if (calls.empty() || calls.back() != call.name) calls.push_back(call.name);
  EXPECT_EQ(calls, (std::vector<std::string>{"openat", "read", "close", "renameat2"}))
      << s.Read("trace.txt");
}

}  // namespace
