/*
 * Tests the server's JSON configuration in its two stages. load() parses a file, checks the form
 * of its members and resolves file names, while apply() reads the key files and sets the
 * process-wide state seen through PyConn, GlobalInfo, ModelAgent and ServerConfiguration's own
 * static key. Each test writes its files into the fixture's data directory, loads them and
 * compares the fields, and some go on to apply them. Because the applied state outlives a
 * configuration object, tests that apply twice also check what the second call leaves behind.
 */
#include "server/server_configuration.h"

#include <gtest/gtest.h>

#include "platform/foundation/paths.h"
#include "server/global_info.h"
#include "server/models/model_agent.h"
#include "server/py_conn.h"
#include "tests/server/rsa_test_keys.h"
#include "tests/support/orin_test.h"

namespace {

// Gives each test a directory for its files, so relative names in a configuration have a known
// base.
class ServerConfigurationTest : public OrinTest {
 protected:
  std::string dir() const { return env.dataRoot(); }
  // Writes or replaces the file and returns its full path, ready for load(). A failed write is
  // reported, but the test goes on.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = platform::pathJoin(dir(), name);
    EXPECT_TRUE(platform::writeFileAtomically(path, text));
    return path;
  }
};

TEST_F(ServerConfigurationTest, ReadsRelativeFilesAndConfiguresTheConnection) {
  write("password.pub.pem", rsakeys::testKey("password").publicPem);
  write("pin.pub.pem", rsakeys::testKey("pin").publicPem);
  // Mixes relative and absolute names on purpose. No ca.pem is written, and the apply() that
  // succeeds below shows that its absence is no error at this stage.
  std::string path = write("server.json", R"({"endpoint": "https://127.0.0.1:5556/unifiedAction.do",
      "caFile": "ca.pem", "passwordKey": "password.pub.pem", "pinKey": "/abs/pin.pem",
      "newsBaseUrl": "http://127.0.0.1:5557"})");
  std::string error;
  auto config = ServerConfiguration::load(path, &error);
  ASSERT_TRUE(config) << error;
  // A relative name is joined to the directory of the configuration file, while the absolute one
  // on the next line stays as given.
  EXPECT_EQ(config->caFile, dir() + "/ca.pem");
  EXPECT_EQ(config->pinKeyFile, "/abs/pin.pem");
  EXPECT_EQ(config->newsBaseUrl, "http://127.0.0.1:5557");
  EXPECT_EQ(config->partnerStartPage, "") << "no partner named";
  EXPECT_EQ(config->partnerOrigin, "");
  EXPECT_EQ(config->payCodeHost, "") << "no pay-code host named";

  // Loading accepted the missing key file; it is apply() that opens it, and the error has to name
  // the path.
  EXPECT_FALSE(config->apply(&error)) << "the PIN key file is missing";
  EXPECT_NE(error.find("/abs/pin.pem"), std::string::npos) << error;
  // After the failed apply() card passwords cannot be encrypted, and the result is empty text
  // instead of something unencrypted.
  EXPECT_EQ(GlobalInfo::EnCodeCardPassword("FFFFFFFF1234"), "");

  // Changing the field in memory is enough: apply() works from the object, does not reread the
  // JSON, and can be repeated after a failure.
  config->pinKeyFile = dir() + "/pin.pub.pem";
  ASSERT_TRUE(config->apply(&error)) << error;
  EXPECT_EQ(PyConn::baseUrl(), "https://127.0.0.1:5556/unifiedAction.do");
  // The test keys have 1024 bits, so one cipher block is 128 bytes, or 256 characters at two per
  // byte.
  EXPECT_EQ(GlobalInfo::EnCodeCardPassword("FFFFFFFF1234").size(), 256u);
}

TEST_F(ServerConfigurationTest, TheCardNotPresentKeyIsKeptWhenOneIsNamed) {
  write("password.pub.pem", rsakeys::testKey("password").publicPem);
  write("pin.pub.pem", rsakeys::testKey("pin").publicPem);
  const std::string noCardPem = rsakeys::testKey("nocard").publicPem;
  write("nocard.pub.pem", noCardPem);
  // Has the PEM framing but no key inside, so looking for the BEGIN and END lines is not enough to
  // refuse it.
  write("not-a-key.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // Left without its closing brace, so that each case can append a member, or nothing, before the
  // "}".
  const std::string head = R"({"endpoint": "https://127.0.0.1:5556/unifiedAction.do",
      "passwordKey": "password.pub.pem", "pinKey": "pin.pub.pem")";
  // `member` is the JSON text to append, `applies` the expected result of apply(), and `key` what
  // noCardPublicKey() returns afterwards.
  struct Case {
    const char* member;
    bool applies;
    std::string key;
  } cases[] = {
      {R"(, "noCardKey": "nocard.pub.pem")", true, noCardPem},
      {"", true, ""},  // none named: the form cannot encrypt
      {R"(, "noCardKey": "not-a-key.pem")", false, ""},
      {R"(, "noCardKey": "missing.pem")", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    // The key is static and outlives each round. Without this reset the PEM from the first case
    // could still be there when the failing cases expect an empty key.
    ASSERT_TRUE(ServerConfiguration::setNoCardPublicKey(""));
    std::string error;
    auto config = ServerConfiguration::load(write("n.json", head + c.member + "}"), &error);
    // Loading succeeds in all four cases, even for the missing file; a bad key first shows in
    // apply().
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->apply(&error), c.applies) << error;
    if (!c.applies) {
      EXPECT_NE(error.find("card-not-present key"), std::string::npos) << error;
    }
    EXPECT_EQ(ServerConfiguration::noCardPublicKey(), c.key);
  }
  // Text that is no key is refused, whereas the empty text used above is accepted and clears the
  // key.
  EXPECT_FALSE(ServerConfiguration::setNoCardPublicKey("no key"));
}

TEST_F(ServerConfigurationTest, ThePartnersSiteIsRead) {
  // The first case names no origin and expects an empty one, so load() does not derive it from the
  // start page. The second has its scheme in capitals, which is accepted and kept as written.
  struct Case {
    const char* members;
    const char* startPage;
    const char* origin;
  } cases[] = {
      {R"("partnerStartPage": "https://licai.partner.example/index.php?app=mobile")",
       "https://licai.partner.example/index.php?app=mobile", ""},
      {R"("partnerStartPage": "HTTP://wealth.test:8080/m", "partnerOrigin": "http://wealth.test:8080")",
       "HTTP://wealth.test:8080/m", "http://wealth.test:8080"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto config = ServerConfiguration::load(
        write("p.json", std::string(R"({"endpoint": "https://127.0.0.1:5556/unifiedAction.do", )") +
                            c.members + "}"),
        &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->partnerStartPage, c.startPage);
    EXPECT_EQ(config->partnerOrigin, c.origin);
  }
}

TEST_F(ServerConfigurationTest, ThePayCodeAndFirmwareHostsAreRead) {
  std::string error;
  // An endpoint and the two hosts are enough to load; the key files are not required until
  // apply().
  auto config = ServerConfiguration::load(
      write("h.json", R"({"endpoint": "https://h/u", "payCodeHost": "pay.orinpay.example",
                          "firmwareHost": "firmware.zf200.example"})"),
      &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->payCodeHost, "pay.orinpay.example");
  EXPECT_EQ(config->firmwareHost, "firmware.zf200.example");
}

TEST_F(ServerConfigurationTest, TheNewsPagesBaseIsReadAndApplied) {
  write("password.pub.pem", rsakeys::testKey("password").publicPem);
  write("pin.pub.pem", rsakeys::testKey("pin").publicPem);
  // Open-ended like the head in the card-not-present test: what follows either adds a member or
  // just closes the object.
  const std::string head = R"({"endpoint": "https://127.0.0.1:5556/unifiedAction.do",
      "passwordKey": "password.pub.pem", "pinKey": "pin.pub.pem")";
  std::string error;
  auto pages = ServerConfiguration::load(
      write("s.json", head + R"(, "newsPagesBaseUrl": "http://127.0.0.1:5557"})"), &error);
  ASSERT_TRUE(pages) << error;
  ASSERT_TRUE(pages->apply(&error)) << error;
  EXPECT_EQ(ModelAgent::newsPagesBaseUrl(), "http://127.0.0.1:5557");
  // Reuses the file name, which is harmless because `pages` was already read into memory.
  auto none = ServerConfiguration::load(write("s.json", head + "}"), &error);
  ASSERT_TRUE(none) << error;
  ASSERT_TRUE(none->apply(&error)) << error;
  // Applying a configuration without the member must empty the base that the previous apply() set,
  // or the old address would stay in use.
  EXPECT_EQ(ModelAgent::newsPagesBaseUrl(), "") << "the pages' own ports on the news host";
}

TEST_F(ServerConfigurationTest, TheShopPartnersSitesAndTheWalletBillHostAreRead) {
  std::string error;
  // The accepted spellings of an https origin: plain, with a port and a trailing slash, and with
  // the scheme in capitals. They are stored unchanged. The nested campaign object is spread over
  // three flat fields.
  auto config = ServerConfiguration::load(
      write("p.json", R"({"endpoint": "https://h/u", "lotterySite": "https://caipiao.partner.example",
                          "eshopSite": "https://eshop.partner.example:8443/",
                          "movieSite": "HTTPS://movie.partner.example",
                          "movieCampaign": {"utm_campaign": "c", "utm_medium": "m", "utm_source": "s"},
                          "walletBillHost": "billpay.wallet.example"})"),
      &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->lotterySite, "https://caipiao.partner.example");
  EXPECT_EQ(config->eshopSite, "https://eshop.partner.example:8443/");
  EXPECT_EQ(config->movieSite, "HTTPS://movie.partner.example");
  EXPECT_EQ(config->movieCampaign, "c");
  EXPECT_EQ(config->movieMedium, "m");
  EXPECT_EQ(config->movieSource, "s");
  EXPECT_EQ(config->walletBillHost, "billpay.wallet.example");
}

TEST_F(ServerConfigurationTest, MalformedFilesAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {{"", "not a JSON object"},
               {"[1]", "not a JSON object"},
               {"{\"caFile\": \"x\"}", "no endpoint"},
               {R"({"endpoint": "https://h/u", "partnerStartPage": "licai.partner.example/m"})",
                "partnerStartPage is not an http or https address"},
               {R"({"endpoint": "https://h/u", "partnerStartPage": "javascript://x"})",
                "partnerStartPage is not an http or https address"},
               {R"({"endpoint": "https://h/u", "partnerStartPage": "https://h/m", "partnerOrigin": "https:///"})",
                "partnerOrigin is not an http or https address"},
               {R"({"endpoint": "https://h/u", "partnerOrigin": "https://h"})",
                "partnerOrigin without partnerStartPage"},
               {R"({"endpoint": "https://h/u", "payCodeHost": "https://pay.example/"})",
                "payCodeHost is not a host name"},
               {R"({"endpoint": "https://h/u", "payCodeHost": "pay.example/pay?x=1"})",
                "payCodeHost is not a host name"},
               {R"({"endpoint": "https://h/u", "firmwareHost": "http://firmware.example"})",
                "firmwareHost is not a host name"},
               {R"({"endpoint": "https://h/u", "newsPagesBaseUrl": "127.0.0.1:5557"})",
                "newsPagesBaseUrl is not an http or https address"},
               {R"({"endpoint": "https://h/u", "lotterySite": "http://caipiao.partner.example"})",
                "lotterySite is not an https origin"},
               {R"({"endpoint": "https://h/u", "eshopSite": "https://eshop.partner.example/goods"})",
                "eshopSite is not an https origin"},
               {R"({"endpoint": "https://h/u", "movieSite": "https://movie.example:http"})",
                "movieSite is not an https origin"},
               {R"({"endpoint": "https://h/u", "walletBillHost": "https://billpay.example"})",
                "walletBillHost is not a host name"}};
  for (const auto& c : cases) {
    // Fresh for each case, so a reason left by the previous one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(ServerConfiguration::load(write("s.json", c.text), &error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  // A file that cannot be opened has its own reason, distinct from the empty file above, which is
  // read but is "not a JSON object".
  EXPECT_FALSE(ServerConfiguration::load(dir() + "/missing.json", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
