/*
 * Turns a journal of steps into text with RenderJournal and back with ParseJournal. Sample builds
 * the journal that the tests start from, with files and registry values that existed before and
 * others that did not. The tests compare the round trip and the exact text, then feed damaged text
 * that must be refused with an error. The later ones append what a run adds after the steps, first
 * the wait for a confirmation and then the commit, and check what a cut or misplaced tail means.
 */
#include "Journal.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace {

TJournal Sample() {
  TJournal journal;
  journal.script = "/opt/shop/update/UPDATE.INI";
  // The reference points into the vector, and the next call may move its elements, so each step
  // has to be filled in completely before another one is added.
  auto step = [&](TJournalStep::Kind kind, std::string path) -> TJournalStep& {
    journal.steps.push_back({});
    journal.steps.back().kind = kind;
    journal.steps.back().path = std::move(path);
    return journal.steps.back();
  };
  step(TJournalStep::kFolder, "/opt/shop/plug ins");
  step(TJournalStep::kAside, "/opt/shop/_lib.so").backup = "/opt/shop/_lib.so.upd-aside";
  TJournalStep& copy = step(TJournalStep::kCopy, "C:\\SHOP\\100%.EXE");
  copy.backup = "C:\\SHOP\\_100%.EXE";
  copy.newFile = "C:\\SHOP\\UPDATE\\100%.EXE";
  copy.existed = true;
  step(TJournalStep::kDelete, "/opt/shop/old.so").backup = "/opt/shop/_old.so";
  TJournalStep& ini = step(TJournalStep::kIni, "/opt/shop/shop.ini");
  ini.existed = true;
  // The length of 21 is spelled out to keep the zero byte and what follows it; the line breaks,
  // tab, escape byte and percent sign are there to need escaping.
  ini.data = std::string("[Main]\r\nName=a\tb\n\0x\x1b%", 21);
  step(TJournalStep::kIni, "/opt/shop/new.ini");
  step(TJournalStep::kRegKey, "Software\\Shop\\New").root = platform::kHKeyCurrentUser;
  TJournalStep& value = step(TJournalStep::kRegValue, "Software\\Shop");
  value.root = platform::kHKeyLocalMachine;
  value.name = "";
  value.existed = true;
  value.type = 4;
  value.data = std::string("\x07\0\0\0", 4);
  TJournalStep& added = step(TJournalStep::kRegValue, "Software\\Shop\\New");
  added.root = platform::kHKeyCurrentUser;
  added.name = "Build";
  return journal;
}

TEST(Journal, ReadsBackWhatItWrote) {
  for (bool committed : {false, true}) {
    TJournal journal = Sample();
    journal.committed = committed;
    std::string error;
    const std::optional<TJournal> read = ParseJournal(RenderJournal(journal), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->committed, committed);
    EXPECT_EQ(read->script, journal.script);
    EXPECT_TRUE(read->steps == journal.steps);
  }
}

// A person reads it: one line a step, paths as they are, only what would
// break a line or a field escaped.
TEST(Journal, IsTextAPersonCanRead) {
  // Tabs part the fields and % starts an escape, so a tab in the data becomes %09 and a percent
  // sign %25. File contents are escaped text, while registry data is hex: the four bytes 07 00 00
  // 00 give 07000000. An entry that did not exist ends in absent and carries no data.
  EXPECT_EQ(
      RenderJournal(Sample()),
      "upd journal 1\n"
      "script\t/opt/shop/update/UPDATE.INI\n"
      "folder\t/opt/shop/plug ins\n"
      "aside\t/opt/shop/_lib.so\t/opt/shop/_lib.so.upd-aside\n"
      "copy\tC:\\SHOP\\100%25.EXE\tC:\\SHOP\\_100%25.EXE\tC:\\SHOP\\UPDATE\\100%25.EXE\texisted\n"
      "delete\t/opt/shop/old.so\t/opt/shop/_old.so\n"
      "ini\t/opt/shop/shop.ini\texisted\t[Main]%0D%0AName=a%09b%0A%00x%1B%25\n"
      "ini\t/opt/shop/new.ini\tabsent\n"
      "regkey\tHKEY_CURRENT_USER\tSoftware\\Shop\\New\n"
      "regvalue\tHKEY_LOCAL_MACHINE\tSoftware\\Shop\t\t4\t07000000\n"
      "regvalue\tHKEY_CURRENT_USER\tSoftware\\Shop\\New\tBuild\tabsent\n"
      "end\n");
}

TEST(Journal, RefusesWhatIsNoWholeJournal) {
  // Cutting 4 characters removes the whole last line, end and its line break; cutting 1 removes
  // only the line break, which is enough for a refusal. The header is 13 characters long, so
  // substr(13) starts at its line break.
  const std::string whole = RenderJournal(Sample());
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut before its last line", whole.substr(0, whole.size() - 4)},
      {"cut in its last line", whole.substr(0, whole.size() - 1)},
      {"another version", "upd journal 2" + whole.substr(13)},
      {"no script", "upd journal 1\nend\n"},
      {"an unknown step", "upd journal 1\nscript\tx\nmove\ta\tb\nend\n"},
      {"a step short of a field", "upd journal 1\nscript\tx\ncopy\ta\tb\tc\nend\n"},
      {"a removal without its backup", "upd journal 1\nscript\tx\ndelete\ta\nend\n"},
      {"a bad escape", "upd journal 1\nscript\tx\nfolder\ta%4\nend\n"},
      {"an unknown root", "upd journal 1\nscript\tx\nregkey\tHKLM\tA\nend\n"},
      {"odd hex", "upd journal 1\nscript\tx\nregvalue\tHKEY_USERS\tA\tB\t1\t0\nend\n"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a message left by an earlier refusal cannot satisfy the check
    // below.
    std::string error;
    EXPECT_FALSE(ParseJournal(c.text, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace

namespace {

// The commit is the one whole line after the steps, or after the whole line
// of a run that awaited its confirmation; a journal without its last step
// line was cut short before the run changed anything.
TEST(Journal, TellsACommitAndAJournalCutShort) {
  const std::string whole = RenderJournal(Sample());
  const std::string awaiting = JournalAwaiting(1767225600);
  const struct {
    std::string text;
    bool unfinished, committed;
    // Without a value in the row, no wait is expected: a confirm line that is cut short, malformed
    // or placed after the commit counts as none.
    std::optional<int64_t> confirmBy = std::nullopt;
  } cases[] = {
      {whole, false, false},
      {whole + kJournalCommitted, false, true},
      {whole + "commit", false, false},
      {whole + "committed", false, false},
      {whole + kJournalCommitted + "x\n", false, false},
      {whole.substr(0, whole.size() - 1), true, false},
      {whole.substr(0, 40), true, false},
      {"", true, false},
      // Awaiting the confirmation, confirmed, or cut short in either line.
      {whole + awaiting, false, false, 1767225600},
      {whole + awaiting + kJournalCommitted, false, true, 1767225600},
      {whole + awaiting + "committed", false, false, 1767225600},
      {whole + awaiting.substr(0, awaiting.size() - 1), false, false},
      {whole + "confirm\t1767225600x\n", false, false},
      {whole + "confirm\t\n" + kJournalCommitted, false, false},
      {whole + kJournalCommitted + awaiting, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JournalUnfinished(c.text), c.unfinished) << c.text;
    std::string error;
    const std::optional<TJournal> journal = ParseJournal(c.text, &error);
    // Only a text cut within the steps is refused. A damaged tail after the end line still parses,
    // but counts as not committed, so the steps remain readable.
    EXPECT_EQ(journal.has_value(), !c.unfinished) << c.text << error;
    if (journal) {
      EXPECT_EQ(journal->committed, c.committed) << c.text;
      EXPECT_EQ(journal->confirmBy, c.confirmBy) << c.text;
    }
  }
}

// A journal rewritten whole (a commit's mark that failed) keeps the wait.
TEST(Journal, ReadsBackTheWaitForTheConfirmation) {
  TJournal journal = Sample();
  // Here RenderJournal itself must write the confirm line, which the test before appended by hand;
  // the wait alone must not read as a commit.
  journal.confirmBy = 1767225600;
  std::string error;
  const std::optional<TJournal> read = ParseJournal(RenderJournal(journal), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->confirmBy, journal.confirmBy);
  EXPECT_FALSE(read->committed);
  EXPECT_TRUE(read->steps == journal.steps);
}

}  // namespace
