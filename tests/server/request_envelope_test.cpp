/*
 * Checks how buildEnvelope turns a parameter dictionary and a set of EnvelopeInputs into signed
 * XML text, or refuses to. The inputs pin the clock, device, key, log counter and encryptors, so
 * each result is repeatable and can be compared with literals. Small helpers unwrap the result and
 * search the text as a plain string, without an XML parser. The signature is recomputed
 * separately: the text is hashed with the signing key standing in its last sign element, and the
 * digest then takes the key's place.
 */
#include "server/request_envelope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// The digest computed here from its definition, independently of the code
// under test: strict percent-encoding of every UTF-8 byte but A-Z a-z 0-9
// - . _ ~, "%20" as "+", MD5, upper case.
std::string independentDigest(const std::string& s) {
  // Bytes are read as unsigned char because std::isalnum is undefined for negative values and a
  // negative char would print as more than two hex digits. For example 备 is the bytes E5 A4 87 and
  // becomes %E5%A4%87.
  std::string encoded;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal plus sign is not in the kept set, so it becomes %2B and cannot be confused with
      // an encoded space: "a b+" gives "a+b%2B".
      encoded += "+";
    } else {
      // Four bytes hold the percent sign, two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      encoded += buf;
    }
  }
  return platform::bytes::hexEncode(platform::bytes::md5(encoded), true);
}

EnvelopeInputs fixedInputs() {
  EnvelopeInputs in;
  in.appUser = "orin";
  in.clientVersion = "2.1.0";
  in.signKey = "c04d565b23a22b78b4722f0abd32b94f";
  in.systemVersion = "8.0";
  in.model = "Phone";
  // The apostrophe and the hyphen are there to be dropped: the envelope must show this name as
  // "Shops pad2".
  in.deviceName = "Shop's pad-2";
  in.bundleIdentifier = "com.example.orin";
  in.partnerBundleIdentifier = "com.example.orin.partner";
  in.internalBundleMarker = ".internal";
  in.userIP = "192.168.1.8";
  in.deviceIdentifier = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";
  in.now = 1714960800;  // 2024-05-06 10:00:00 in Shanghai
  // The zone is given explicitly so that the machine's own does not matter. The same instant in
  // UTC is 02:00, which would make transTime 020000 instead of 100000.
  in.timeZone = "Asia/Shanghai";
  int counter = 0;
  // The counter is captured by value and lives inside the lambda, so each call of fixedInputs
  // starts again at 000001. Two envelopes built from fresh inputs thus carry the same log number.
  in.transLogo = [counter]() mutable {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", ++counter);
    return std::string(buf);
  };
  // These stand in for encryption by wrapping the block in readable text, which lets the tests
  // compare the exact plain block that would be encrypted.
  in.encryptPassword = [](const std::string& block) { return "PW(" + block + ")"; };
  in.encryptCardPin = [](const std::string& block) { return "PIN(" + block + ")"; };
  return in;
}

// The function returns a value, so the fatal ASSERT macros cannot be used in it. A refusal is
// recorded as a failure and an empty string comes back, in which the helpers below find nothing.
std::string build(const Value& params, const EnvelopeInputs& in = fixedInputs()) {
  auto result = buildEnvelope(params, in);
  if (auto* e = std::get_if<EnvelopeError>(&result)) {
    ADD_FAILURE() << "refused: " << e->reason;
    return {};
  }
  return std::get<Envelope>(result).text;
}

// The text of one element or attribute of a built envelope.
std::string element(const std::string& s, const std::string& name) {
  // Finds the first occurrence only, and only the open-and-close form: an empty <name/> reads as
  // "<absent>". The 2 skips the angle brackets, so for "sign" the text starts 6 characters further
  // on.
  auto open = s.find("<" + name + ">");
  if (open == std::string::npos) return "<absent>";
  open += name.size() + 2;
  return s.substr(open, s.find("</" + name + ">", open) - open);
}
// Unlike element, this also counts the self-closing form, so a field sent empty is still seen as
// sent.
bool hasElement(const std::string& s, const std::string& name) {
  return s.find("<" + name + ">") != std::string::npos || s.find("<" + name + "/>") != std::string::npos;
}
std::string attribute(const std::string& s, const std::string& name) {
  // The leading space ties the match to the start of an attribute name, so the tail of a longer
  // name is not taken for it. The 3 skips that space, the equals sign and the opening quote.
  auto at = s.find(" " + name + "=\"");
  if (at == std::string::npos) return "<absent>";
  at += name.size() + 3;
  return s.substr(at, s.find('"', at) - at);
}

TEST(RequestEnvelopeTest, FixedInputsGiveTheExactSignedText) {
  Value params = {{"application", "UserInfoQuery"}, {"obj_loading", "查询中,请稍等..."},
                  {"mobileNo", "13800138000"}, {"remark", ""}, {"note", "a<b & \"c\""}};
  // Calls buildEnvelope directly because action and loadingText are checked too, and build returns
  // only the text.
  auto result = buildEnvelope(params, fixedInputs());
  ASSERT_TRUE(std::holds_alternative<Envelope>(result));
  const Envelope& e = std::get<Envelope>(result);
  EXPECT_EQ(e.action, "UserInfoQuery");
  EXPECT_EQ(e.loadingText, "查询中,请稍等...");

  // This is the text as it is hashed, key included. The caller's fields come first, then date,
  // time and log number, and sign last. obj_loading is absent because it only feeds loadingText,
  // the empty remark collapses to <remark/>, and quotes inside element text stay unescaped.
  const std::string unsigned_ =
      "<RLPay application=\"UserInfoQuery.Req\" version=\"2.1.0\" osType=\"8.0|Phone|Shops pad2\" "
      "clientType=\"01\" appUser=\"orin\" userIP=\"192.168.1.8\" "
      "mobileSerialNum=\"6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8\" c_latitude=\"\" c_longitude=\"\" "
      "c_area=\"\" c_postcode=\"\" phone=\"0000\" token=\"0000\">"
      "<mobileNo>13800138000</mobileNo><remark/><note>a&lt;b &amp; \"c\"</note>"
      "<transDate>20240506</transDate><transTime>100000</transTime><transLogNo>000001</transLogNo>"
      "<sign>c04d565b23a22b78b4722f0abd32b94f</sign></RLPay>";
  std::string digest = independentDigest(unsigned_);
  EXPECT_EQ(e.text, platform::text::replaceAll(unsigned_, "c04d565b23a22b78b4722f0abd32b94f", digest));
  EXPECT_EQ(e.text.find("c04d565b23a22b78b4722f0abd32b94f"), std::string::npos)
      << "the signing key left the device";
}

TEST(RequestEnvelopeTest, SignatureChangesWithAnyField) {
  std::string base = build({{"application", "UserInfoQuery"}, {"mobileNo", "13800138000"}});
  std::string sign = element(base, "sign");
  // An MD5 digest is 16 bytes, hence 32 hex digits.
  EXPECT_EQ(sign.size(), 32u);
  EXPECT_EQ(sign, platform::text::uppercase(sign));
  // Fresh inputs repeat the time and the log number 000001, so the changed field alone accounts
  // for a different signature.
  auto in = fixedInputs();
  in.appUser = "orin2";
  EXPECT_NE(element(build({{"application", "UserInfoQuery"}, {"mobileNo", "13800138000"}}, in), "sign"), sign);
  EXPECT_NE(element(build({{"application", "UserInfoQuery"}, {"mobileNo", "13800138001"}}), "sign"), sign);
}

// A token in the dictionary takes over both attributes, even over a session, and a missing phone
// is then sent empty. A phone without a token is an ordinary body field, and the attributes keep
// the session's values. With neither a token nor a session both read 0000.
TEST(RequestEnvelopeTest, PhoneAndTokenRules) {
  struct Case {
    const char* what;
    Value params;
    bool signedIn;
    std::string phone, token;
    bool phoneElement;
  } cases[] = {
      {"no session", {{"application", "A"}}, false, "0000", "0000", false},
      {"session", {{"application", "A"}}, true, "13800138000", "T1", false},
      {"token without phone", {{"application", "A"}, {"token", "T9"}}, true, "", "T9", false},
      {"token and phone", {{"application", "A"}, {"token", "T9"}, {"phone", "139"}}, false, "139", "T9", false},
      {"phone without token is a field", {{"application", "A"}, {"phone", "139"}}, true, "13800138000", "T1", true},
  };
  for (const auto& c : cases) {
    auto in = fixedInputs();
    in.signedIn = c.signedIn;
    in.sessionMobile = "13800138000";
    in.sessionToken = "T1";
    std::string s = build(c.params, in);
    EXPECT_EQ(attribute(s, "phone"), c.phone) << c.what;
    EXPECT_EQ(attribute(s, "token"), c.token) << c.what;
    EXPECT_EQ(hasElement(s, "phone"), c.phoneElement) << c.what;
    EXPECT_FALSE(hasElement(s, "token")) << c.what;
  }
}

TEST(RequestEnvelopeTest, DateTimeOverwrittenAndCallerLogNumberKept) {
  int calls = 0;
  auto in = fixedInputs();
  // The lambda counts its calls through a reference, so the test can tell an unused log number
  // from one that was drawn and thrown away.
  in.transLogo = [&] {
    ++calls;
    return std::string("000042");
  };
  std::string s = build({{"application", "A"}, {"transDate", "19990101"}, {"transTime", "010101"},
                         {"transLogNo", "123456"}},
                        in);
  EXPECT_EQ(element(s, "transDate"), "20240506");
  EXPECT_EQ(element(s, "transTime"), "100000");
  EXPECT_EQ(element(s, "transLogNo"), "123456");
  EXPECT_EQ(calls, 0) << "the counter advanced for a caller's log number";
  // The counterpart: without a caller's transLogNo the counter is drawn exactly once.
  build({{"application", "A"}}, in);
  EXPECT_EQ(calls, 1);
}

TEST(RequestEnvelopeTest, ClientTypeByBundleIdentifier) {
  struct Case {
    const char* bundle;
    const char* type;
  } cases[] = {{"com.example.orin", "01"},
               {"com.example.orin.partner", "03"},
               {"com.example.orin.internal.beta", "04"}};
  // The internal identifier carries the marker ".internal" in the middle, followed by ".beta", so
  // matching it only at the end would not give 04.
  for (const auto& c : cases) {
    auto in = fixedInputs();
    in.bundleIdentifier = c.bundle;
    EXPECT_EQ(attribute(build({{"application", "A"}}, in), "clientType"), c.type) << c.bundle;
  }
}

TEST(RequestEnvelopeTest, ShopActionsCarryTheInnerSignature) {
  // In a Mall action the caller's sign is not a signature but a comma-separated list of the keys
  // to sign. The empty entry between the two commas is skipped, and the space in "M 1" is removed
  // before use.
  Value params = {{"application", "MallOrderQuery"}, {"orderId", "M 1"}, {"amt", "12.5"},
                  {"userId", "U1"}, {"sign", "orderId,,amt"}};
  std::string s = build(params);
  EXPECT_EQ(attribute(s, "token"), "0003");
  EXPECT_FALSE(hasElement(s, "orderId")) << "signed keys travel only inside parameter";
  EXPECT_FALSE(hasElement(s, "amt"));
  EXPECT_EQ(element(s, "userId"), "U1");
  // The hashed text is the version 2.1.0, osType 01, the device identifier, then the listed values
  // in list order and a fixed ending. userId is not listed, so it appears in parameter and as its
  // own element but does not enter this hash.
  std::string innerSign = platform::bytes::hexEncode(
      platform::bytes::md5(std::string("2.1.001") + "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8" +
                           "M1" + "12.5" + "7F9F2F0F"),
      true);
  EXPECT_EQ(element(s, "parameter"),
            "version=2.1.0&amp;osType=01&amp;uuid=6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8&amp;"
            "orderId=M1&amp;amt=12.5&amp;userId=U1&amp;sign=" + innerSign);

  // The rule looks for "Mall" at the very start and in that exact case. These names have it later,
  // in lower case or in capitals, and are built like any other action.
  for (const char* action : {"ShopMallQuery", "mallOrderQuery", "MALLQuery"}) {
    std::string other = build({{"application", action}, {"orderId", "M1"}, {"sign", "orderId"}});
    EXPECT_EQ(attribute(other, "token"), "0000") << action;
    EXPECT_EQ(element(other, "sign"), "orderId") << action << ": the caller's sign is a field";
    // The envelope's own signature is a second sign element at the very end: 6 characters of
    // opening tag, 32 of digest and 15 for "</sign></RLPay>". The check above reads the caller's
    // element because the search stops at the first.
    EXPECT_EQ(other.size() - other.rfind("<sign>"), std::string("<sign>").size() + 32 + 15) << action;
    EXPECT_TRUE(hasElement(other, "orderId")) << action;
    EXPECT_FALSE(hasElement(other, "parameter")) << action;
  }
}

TEST(RequestEnvelopeTest, PasswordAndPinBlocks) {
  auto in = fixedInputs();
  // None of the dictionaries below has a mobileNo, so the 13800138000 that closes the password
  // blocks comes from this session.
  in.signedIn = true;
  in.sessionMobile = "13800138000";
  in.sessionToken = "T1";
  // A password block is the length in ten digits, the password, date and time, and the mobile
  // number: abc1234 starts with 0000000007. A card block is eight F, the account in 16 characters,
  // the PIN, then date and time: 19 characters lose their first three, 12 get four leading zeros.
  // An order number, as in 2024A, goes in without padding.
  struct Case {
    const char* what;
    Value params;
    const char* field;
    std::string value;  // "<absent>" when not sent
    // encodetype is normally consumed and not sent. The exception in the table is bankpassword
    // without a cardPassword, where it stays in the body as a plain field.
    bool encodetypeSent;
  } cases[] = {
      {"seven-character password", {{"application", "UserLogin"}, {"password", "abc1234"}, {"encodetype", "userpassword"}},
       "password", "PW(0000000007abc123420240506100000" "13800138000)", false},
      {"new password too", {{"application", "A"}, {"password", "p"}, {"newPassword", "q1"}, {"encodetype", "userpassword"}},
       "newPassword", "PW(0000000002q120240506100000" "13800138000)", false},
      {"userpassword without passwords", {{"application", "A"}, {"encodetype", "userpassword"}},
       "password", "<absent>", false},
      {"19-character account", {{"application", "A"}, {"cardNo", "1"}, {"cardInfo", "6222021234567890123"}, {"cardPassword", "123456"}, {"encodetype", "cardpassword"}},
       "cardPassword", "PIN(FFFFFFFF2021234567890123" "123456" "20240506100000)", false},
      {"12-character account", {{"application", "A"}, {"cardNo", "1"}, {"cardInfo", "622202123456"}, {"cardPassword", "123456"}, {"encodetype", "cardpassword"}},
       "cardPassword", "PIN(FFFFFFFF0000622202123456" "123456" "20240506100000)", false},
      {"bank password over the order", {{"application", "A"}, {"orderId", "2024A"}, {"cardPassword", "9999"}, {"encodetype", "bankpassword"}},
       "cardPassword", "PIN(FFFFFFFF2024A" "9999" "20240506100000)", false},
      {"bankpassword without cardPassword", {{"application", "A"}, {"orderId", "2024A"}, {"encodetype", "bankpassword"}},
       "cardPassword", "<absent>", true},
      {"cardPassword without encodetype", {{"application", "A"}, {"cardPassword", "1234"}},
       "cardPassword", "1234", false},
  };
  for (const auto& c : cases) {
    std::string s = build(c.params, in);
    EXPECT_EQ(element(s, c.field), c.value) << c.what;
    EXPECT_EQ(hasElement(s, "encodetype"), c.encodetypeSent) << c.what;
  }
}

TEST(RequestEnvelopeTest, ARequestThatCannotBeEncryptedIsRefused) {
  auto in = fixedInputs();
  // An encryptor that returns an empty string must lead to a refusal, so that no envelope goes out
  // with a blank or plain PIN.
  in.encryptCardPin = [](const std::string&) { return std::string(); };
  auto r = buildEnvelope({{"application", "A"}, {"orderId", "1"}, {"cardPassword", "1234"},
                          {"encodetype", "bankpassword"}},
                         in);
  EXPECT_TRUE(std::holds_alternative<EnvelopeError>(r));
  // Here the encryptor works, but there is neither cardNo nor cardInfo to build the account part
  // from, and that is refused too.
  auto noCard = buildEnvelope({{"application", "A"}, {"cardPassword", "1234"}, {"encodetype", "cardpassword"}},
                              fixedInputs());
  EXPECT_TRUE(std::holds_alternative<EnvelopeError>(noCard));
}

TEST(RequestEnvelopeTest, CharactersXmlCannotCarryAreLeftOutBeforeSigning) {
  // U+0007, U+001B, U+FFFE, an encoded surrogate half and a stray byte go;
  // tab, line feed and carriage return stay.
  const std::string typed = "备\x07注\x1B:\uFFFE 1\xED\xA0\x80\xFF\t2\n3\r4";
  const std::string sent = "备注: 1\t2\n3\r4";
  auto in = fixedInputs();
  // The same text enters by two roads, as the c_area attribute and as the orderRemark element, so
  // the cleaning is checked for both kinds of value.
  in.location.address = typed;
  in.appUser = "orin\x1B";
  const std::string text =
      build({{"application", "RequestOrder"}, {"orderRemark", typed}, {"bell", "\x07"}}, in);

  // The application's own reader reads the text back.
  auto read = PyConn::parseRequest(200, text);
  ASSERT_TRUE(read) << text;
  // The reader puts attributes and child elements into one flat dictionary, which is why c_area
  // and appUser are looked up just like orderRemark.
  EXPECT_EQ(platform::stringOf(*read, "orderRemark"), sent);
  EXPECT_EQ(platform::stringOf(*read, "c_area"), sent);
  EXPECT_EQ(platform::stringOf(*read, "appUser"), "orin");
  EXPECT_NE(text.find("<bell/>"), std::string::npos) << "nothing left: an empty field";

  // The signature is that of the text as sent.
  const std::string digest = element(text, "sign");
  // Putting the key back where the digest stands restores the text that was hashed. Had the
  // characters been removed only after signing, the digest would belong to a longer text and this
  // comparison would fail.
  EXPECT_EQ(digest, independentDigest(platform::text::replaceAll(
                        text, "<sign>" + digest + "</sign>",
                        "<sign>c04d565b23a22b78b4722f0abd32b94f</sign>")));
}

}  // namespace
