// upd-check --new-key and --sign, the publisher's side of signed updates,
// and the verdict of --plan on a machine that trusts keys: its keys' and its
// mark's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Checksum.h"
#include "RunState.h"
#include "UpdateMark.h"
#include "platform/hash.h"
#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kRelease = "[UPDATE]\nPRODUCT=shop\nSEQUENCE=2\n";
const std::string kSigned = kRelease + "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + kAbc + "\n";
const std::string kUnplaced = "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + kAbc + "\n";

bool Openssl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"openssl"};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, CurrentEnvironment(), std::chrono::seconds(30)).exitCode == 0;
}

TEST(UpdCheckSign, NewKeyIsPrivateToItsOwnerAndNeverReplaced) {
  TempDir dir;
  ASSERT_EQ(RunUpdCheck({"--new-key", "k.pem", "k.pub.pem"}, dir.path()).exitCode, 0);
  struct stat st;
  ASSERT_EQ(::stat((dir / "k.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string key = ReadFile(dir / "k.pem");
  EXPECT_TRUE(key.starts_with("-----BEGIN PRIVATE KEY-----\n")) << key;
  EXPECT_TRUE(ReadFile(dir / "k.pub.pem").starts_with("-----BEGIN PUBLIC KEY-----\n"));
  // OpenSSL reads both as one P-256 pair.
  EXPECT_TRUE(Openssl({"ec", "-in", dir / "k.pem", "-check", "-noout"}));

  // A second key at the same place would lose the first one for good.
  const CheckRun again = RunUpdCheck({"--new-key", "k.pem", "other.pub.pem"}, dir.path());
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(ReadFile(dir / "k.pem"), key);
  EXPECT_FALSE(PathExists(dir / "other.pub.pem"));

  // Nor is a private key left behind whose public half could not be written.
  EXPECT_EQ(
      RunUpdCheck({"--new-key", "lone.pem", "no/such/folder/lone.pub.pem"}, dir.path()).exitCode,
      2);
  EXPECT_FALSE(PathExists(dir / "lone.pem"));
}

TEST(UpdCheckSign, SignsTheScriptsBytesIntoSig) {
  TempDir dir;
  ASSERT_EQ(RunUpdCheck({"--new-key", "k.pem", "k.pub.pem"}, dir.path()).exitCode, 0);
  WriteFile(dir / "UPDATE.INI", kSigned);
  WriteFile(dir / "UPDATE.INI.sig", "an old signature");
  const CheckRun run = RunUpdCheck({"--sign", "--key", "k.pem", "UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "signed: " + dir / "UPDATE.INI.sig" + "\n");
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI.sig").size(), 64u);
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), kSigned);
}

struct RefusalCase {
  const char* name;
  std::string script;
  const char* key;  // the key file given
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

// Each writes nothing and exits with 2.
const RefusalCase kRefusals[] = {
    {"CopyWithoutChecksum", kSigned + "[OPER2]\nTYP=COPY\nFILE=other\n", "k.pem"},
    {"CopyWithEmptyChecksum", kRelease + "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=\n", "k.pem"},
    // Without them a machine could be given an older update of the key again.
    {"WithoutProductAndSequence", kUnplaced, "k.pem"},
    {"WithoutSequence", "[UPDATE]\nPRODUCT=shop\n" + kUnplaced, "k.pem"},
    {"WithoutProduct", "[UPDATE]\nSEQUENCE=2\n" + kUnplaced, "k.pem"},
    {"SequenceZero", "[UPDATE]\nPRODUCT=shop\nSEQUENCE=0\n" + kUnplaced, "k.pem"},
    {"SequenceInHex", "[UPDATE]\nPRODUCT=shop\nSEQUENCE=$10\n" + kUnplaced, "k.pem"},
    {"KeyMissing", kSigned, "gone.pem"},
    {"PublicKeyGiven", kSigned, "k.pub.pem"},
    {"KeyOfAnotherCurve", kSigned, "p384.pem"},
    {"RsaKey", kSigned, "rsa.pem"},
};

class UpdCheckSignRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(UpdCheckSignRefusal, WritesNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(RunUpdCheck({"--new-key", "k.pem", "k.pub.pem"}, dir.path()).exitCode, 0);
  ASSERT_TRUE(Openssl({"ecparam", "-name", "secp384r1", "-genkey", "-out", dir / "p384.pem"}));
  ASSERT_TRUE(Openssl({"genpkey", "-algorithm", "RSA", "-out", dir / "rsa.pem"}));
  WriteFile(dir / "UPDATE.INI", c.script);
  const CheckRun run = RunUpdCheck({"--sign", "UPDATE.INI", "--key", c.key}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(PathExists(dir / "UPDATE.INI.sig"));
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), c.script);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdCheckSignRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

// A folder signed by k.pem, whose public half lies in trust/, and upd's
// switches for its plan.
class UpdCheckPlanSignature : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "trust");
    ASSERT_EQ(RunUpdCheck({"--new-key", "k.pem", "trust/k.pub.pem"}, dir.path()).exitCode, 0);
    WriteFile(dir / "update/shop", "abc");
    WriteFile(dir / "update/UPDATE.INI", kSigned);
    ASSERT_EQ(RunUpdCheck({"--sign", "update/UPDATE.INI", "--key", "k.pem"}, dir.path()).exitCode,
              0);
  }

  TempDir dir;
  const std::vector<std::string> plan = {"--plan", "-f", dir / "update/UPDATE.INI", "-s"};
};

// Whether the script would be accepted here, and by which key; a refused
// one is shown doing nothing.
TEST_F(UpdCheckPlanSignature, TellsTheVerdictOfTheTrustedKeys) {
  const CheckRun untrusted = RunUpdCheck(plan, dir.path());
  EXPECT_EQ(untrusted.output.find("signature:"), std::string::npos) << untrusted.output;

  const EnvGuard trust("UPD_TRUSTED_KEYS", dir / "trust");
  const CheckRun accepted = RunUpdCheck(plan, dir.path());
  EXPECT_EQ(accepted.exitCode, 0);
  EXPECT_NE(accepted.output.find("\nsignature: accepted, signed by trusted key k.pub.pem\nstate: "
                                 "the journal and the run lock lie in the state folder: "),
            std::string::npos)
      << accepted.output;

  WriteFile(dir / "update/UPDATE.INI", kSigned + "; changed\n");
  const CheckRun refused = RunUpdCheck(plan, dir.path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("\nsignature: refused: not signed by a trusted key: "),
            std::string::npos)
      << refused.output;
  EXPECT_NE(
      refused.output.find("upd refuses the script: no process is terminated, no operation runs\n"),
      std::string::npos);
  EXPECT_EQ(refused.output.find("start:"), std::string::npos);
}

}  // namespace

namespace {

// A signed script must say where it stands among its product's updates; an
// unsigned one is told that PRODUCT and SEQUENCE do nothing for it (the
// fixtures in data/check/).
TEST(UpdCheckSign, TheCheckerTellsOfASignedScriptWithoutItsPlace) {
  TempDir dir;
  WriteFile(dir / "UPDATE.INI", kUnplaced);
  WriteFile(dir / "UPDATE.INI.sig", std::string(64, 's'));
  CheckRun run = RunUpdCheck({"UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            "UPDATE.INI: error: the script is signed (UPDATE.INI.sig lies beside it), but [UPDATE] "
            "names no PRODUCT and SEQUENCE: a machine that trusts keys refuses it\n");
  WriteFile(dir / "UPDATE.INI", kSigned);
  run = RunUpdCheck({"UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
}

// --plan names the product and sequence and, on a machine that trusts keys,
// the mark they are compared with and what the run does with it; it writes
// no mark itself.
TEST_F(UpdCheckPlanSignature, ShowsTheMarkTheSequenceIsComparedWith) {
  const EnvGuard state("UPD_STATE_DIR", dir / "state");

  CheckRun run = RunUpdCheck(plan, dir.path());
  EXPECT_NE(run.output.find("\nrelease: PRODUCT=shop SEQUENCE=2 (no key is trusted here: nothing "
                            "compares them)\n"),
            std::string::npos)
      << run.output;

  const EnvGuard trust("UPD_TRUSTED_KEYS", dir / "trust");
  std::string name, error;
  ASSERT_TRUE(StateFileName("shop", &name, &error)) << error;
  const std::string mark = dir / ("state/" + name + ".mark");
  run = RunUpdCheck(plan, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\nmark: PRODUCT=shop SEQUENCE=2, the first update of shop here: the "
                            "mark is set in " +
                            mark + "\nstart: "),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(PathExists(dir / "state"));

  platform::Sha256Digest digest;
  ASSERT_TRUE(platform::BytesSha256(kSigned, &digest, &error)) << error;
  const std::string mine = Sha256Text(digest), other(64, '0');
  struct Case {
    uint32_t applied;
    std::string sha256;
    std::string shown;  // the plan's line after "mark: "
  };
  const Case cases[] = {
      {1, other,
       "PRODUCT=shop SEQUENCE=2, above SEQUENCE=1 applied here: the mark in " + mark +
           " is raised"},
      {2, mine, "PRODUCT=shop SEQUENCE=2, the update applied here (" + mark + "): it runs again"},
      {2, other,
       "refused: another script under the sequence of the update applied here: "
       "PRODUCT=shop SEQUENCE=2 was applied as the script of SHA-256 " +
           other + ", this one is " + mine + " (" + mark +
           "); a new update takes a higher SEQUENCE"},
      {3, other,
       "refused: older than the update applied here: PRODUCT=shop SEQUENCE=2, and "
       "SEQUENCE=3 was applied (" +
           mark + ")"},
  };
  for (const Case& c : cases) {
    WriteFile(mark, RenderMark({{"shop", c.applied}, c.sha256, "k.pub.pem"}));
    run = RunUpdCheck(plan, dir.path());
    const bool refused = c.shown.starts_with("refused");
    EXPECT_EQ(run.exitCode, refused ? 2 : 0);
    EXPECT_NE(run.output.find("\nmark: " + c.shown + "\n" +
                              (refused ? "upd refuses the script: no process is terminated, no "
                                         "operation runs\n"
                                       : "start: ")),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(mark), RenderMark({{"shop", c.applied}, c.sha256, "k.pub.pem"}));
  }
}

}  // namespace
