// upd-check --new-key and --sign, the publisher's side of signed updates,
// and the verdict of --plan on a machine that trusts keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kSigned = "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + kAbc + "\n";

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
    {"CopyWithEmptyChecksum", "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=\n", "k.pem"},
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

// Whether the script would be accepted here, and by which key; a refused
// one is shown doing nothing.
TEST(UpdCheckPlanSignature, TellsTheVerdictOfTheTrustedKeys) {
  TempDir dir;
  std::filesystem::create_directory(dir / "trust");
  ASSERT_EQ(RunUpdCheck({"--new-key", "k.pem", "trust/k.pub.pem"}, dir.path()).exitCode, 0);
  WriteFile(dir / "update/shop", "abc");
  WriteFile(dir / "update/UPDATE.INI", kSigned);
  ASSERT_EQ(RunUpdCheck({"--sign", "update/UPDATE.INI", "--key", "k.pem"}, dir.path()).exitCode, 0);
  const std::vector<std::string> plan = {"--plan", "-f", dir / "update/UPDATE.INI", "-s"};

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
