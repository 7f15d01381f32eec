// The stand-in payment server's log of decoded requests: bounded, and
// without the secrets it decrypts unless a test asks for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/support/device_time_zone.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/secret_search.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kLoginMobile;
using raw_request::kPassword;
using raw_request::Reply;

// The suite adds nothing to RawRequestTest but a name of its own. Its tests share one pattern:
// post an envelope made by build, then read back through control what the server logged of it,
// either the whole log or, by lastLog, the latest entry.
class RequestLogTest : public raw_request::RawRequestTest {};

TEST_F(RequestLogTest, TheLogKeepsTheLastRequestsAndLongFieldsByTheirSize) {
  PayServerProcess::Options options;
  options.extraArguments = {"--log-size", "3"};
  ASSERT_TRUE(server.start(options)) << server.lastError();
  // Five requests go to a log that holds three, so requests 1 and 2 must have dropped out and 3, 4
  // and 5 remain.
  for (int n = 1; n <= 5; ++n) {
    Envelope e;
    e.action = "UserInfoQuery";  // refused for its session, logged
    // The padding is 10 characters in the first four requests and 100000 in the fifth, so the
    // three entries left hold both a short field and a long one.
    e.fields = {{"n", std::to_string(n)},
                {"pad", std::string(n == 5 ? 100000 : 10, 'A')},
                {"transDate", transDate()},
                {"transTime", transTime()}};
    post(build(e));
  }
  Value log = control({{"get", "log"}})["log"];
  // Fatal, because the loop and the checks after it index three entries.
  ASSERT_EQ(log.size(), 3u) << log.dump();
  // Oldest first: entry 0 is request 3, entry 2 is request 5. The sequence number runs on when old
  // entries drop out, so it agrees with the request's own n and does not restart at the head of
  // the log.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i]["seq"], i + 3);
    EXPECT_EQ(log[i]["fields"]["n"], std::to_string(i + 3));
  }
  // Entry 1 is request 4, whose padding is kept as sent; entry 2 is request 5, whose padding is
  // replaced by its length.
  EXPECT_EQ(log[1]["fields"]["pad"], std::string(10, 'A'));
  EXPECT_EQ(log[2]["fields"]["pad"], "(100000 bytes)");
}

// A request of an action the server does not serve is logged by its action
// and size: where a misspelt booking carries its travellers' identity
// numbers, no row of the action table says, and nothing of it is read or
// kept. A test that asks for the secrets has its fields as they came.
TEST_F(RequestLogTest, AnUnknownActionIsLoggedByItsActionAndSizeAndKeptNowhere) {
  // The state goes to a file so that the end of the test can search it from outside.
  const std::string stateFile = env.dataRoot() + "/payserver.db";
  server.stop();
  PayServerProcess::Options options;
  options.stateFile = stateFile;
  ASSERT_TRUE(server.start(options)) << server.lastError();
  // Three different numbers, one for each request below, so that a finding tells which request
  // leaked.
  const std::string passenger = "11010119850505888X";
  const std::string traveller = "110101199001017777";
  const std::string member = "310101199001011234";
  const std::string passengers = "adu|张三|NI|" + passenger + "||1000|950|50|50|航空意外险-20-5|0|0|0|0";
  struct Case {
    const char* action;
    raw_request::Fields fields;
  };
  // Action names are matched by case: KdhwMakeAirOrder is refused as unknown here, while
  // KDHWMakeAirOrder is served in the travellers' test below.
  const Case cases[] = {
      {"KdhwMakeAirOrder", {{"passenageInfo", passengers}, {"contactInfo", "张三|13800138000"}}},
      {"SaveLinkmanInfo", {{"linkManName", "张三"}, {"cardType", "1"}, {"cardNum", traveller}}},
      {"UpdateUserInfo", {{"realName", "张三"}, {"certPid", member}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Envelope e;
    e.action = c.action;
    e.fields = c.fields;
    e.fields.insert(e.fields.end(), {{"transDate", transDate()}, {"transTime", transTime()}});
    // The text is kept in a variable because the size of exactly what was posted is the entry's
    // expected "bytes".
    const std::string text = build(e);
    Reply r = post(text);
    EXPECT_EQ(r.fields["respCode"], "0098") << r.body;
    Value entry = lastLog();
    // The sequence number depends on how many requests came before, so it is taken out. The rest
    // is compared as a whole: an entry that also had a "fields" key would fail, which checks on
    // single keys would not notice.
    entry.erase("seq");
    EXPECT_EQ(entry, (Value{{"action", c.action},
                            {"signature", "ok"},
                            {"bytes", text.size()},
                            {"respCode", "0098"},
                            {"respDesc", std::string("不支持的交易: ") + c.action}}));
  }
  const std::vector<secret_search::Secret> identities = {
      {"a passenger's identity number", {{"text", passenger}}},
      {"a traveller's identity number", {{"text", traveller}}},
      {"the member's identity number", {{"text", member}}},
  };
  // This search has to come before keepSecrets is switched on, since the request sent after that
  // puts the passenger's number in the log on purpose. Comparing with an empty list, rather than
  // asking whether the result is empty, makes a failure print what was found and where.
  EXPECT_EQ(secret_search::findSecrets({{"the request log", control({{"get", "log"}}).dump()}}, identities),
            std::vector<std::string>());

  // The first case is sent again with secrets kept. The search of the state below therefore also
  // covers a request whose fields were held in the log.
  control({{"keepSecrets", true}});
  Envelope kept;
  kept.action = cases[0].action;
  kept.fields = cases[0].fields;
  kept.fields.insert(kept.fields.end(), {{"transDate", transDate()}, {"transTime", transTime()}});
  post(build(kept));
  EXPECT_EQ(lastLog()["fields"]["passenageInfo"], passengers) << "kept while asked";

  // The server is stopped before its state is read from outside.
  server.stop();
  std::string error;
  std::vector<secret_search::Place> places = secret_search::stateCells(stateFile, &error);
  // Fatal, because cells that could not be read would leave the search with less to look through,
  // and it would pass without having looked.
  ASSERT_TRUE(error.empty()) << error;
  // The raw bytes are searched as well as the cells: a SQLite file can still hold the content of
  // deleted rows in its free space, which no query shows.
  for (auto& bytes : secret_search::stateFileBytes(stateFile)) places.push_back(std::move(bytes));
  EXPECT_EQ(secret_search::findSecrets(places, identities), std::vector<std::string>());
}

TEST_F(RequestLogTest, FieldsThatCarryCardsCodesOrIdentitiesAreLoggedMaskedUnlessATestAsks) {
  struct Case {
    const char* action;
    const char* field;
    std::string value;
    // What the log must show when secrets are not kept. A card number becomes twelve stars and its
    // last four whatever its length, so 16 and 19 digits look alike. An identity number has one
    // star for each hidden character: 18 characters give 14 stars, and six Chinese characters give
    // two. A payer's code of 18 digits becomes six stars. The field orderDesc is judged by its
    // value: 16 digits are masked, an 11-digit phone number is not.
    std::string logged;
  };
  // UserInfoQuery masks nothing of its own: the masks for every action.
  const Case cases[] = {
      {"UserInfoQuery", "cardInfo", "FF62220212345678901232512F", "FF(26 bytes)"},  // a reader's record
      {"UserInfoQuery", "cardInfo", "q83vEjRWeJq83vEjRWeJ+w==", "(24 bytes)"},       // an encrypted card text
      {"UserInfoQuery", "cardNo", "8800111122223333", "************3333"},
      {"UserInfoQuery", "accountNo", "6222021234567890123", "************0123"},
      {"UserInfoQuery", "orderDesc", "6222021234567890", "************7890"},  // the card a repayment pays
      {"UserInfoQuery", "orderDesc", "13800138000", "13800138000"},            // the number a top-up tops up
      {"UserInfoQuery", "cardPassword", std::string(256, 'a'), "(256 bytes)"},
      {"UserInfoQuery", "mobileMac", "246810", "******"},
      {"RetrievePassword", "certPid", "31010119900101123X", "**************123X"},
      {"UserInfoQuery", "certPid", "310101199001011234", "**************1234"},
      {"UserInfoQuery", "certPid", "一二三四五六", "**三四五六"},  // cut between characters
      // The payer's code is the payer's secret; the QR pre-order's
      // `dynamicId` is its order number.
      {"TivoxAlipay1", "dynamicId", "287634438256643941", "******"},
      {"TivoxAlipay2", "dynamicId", "2024050600000007", "2024050600000007"},
  };
  // Every case runs masked first and then kept. The second pass shows that the server received
  // each value whole, so the masks in the first are the log's doing and not a fault in the
  // request.
  for (bool keep : {false, true}) {
    control({{"keepSecrets", keep}});
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.action) + " " + c.field + (keep ? " kept" : ""));
      Envelope e;
      e.action = c.action;
      e.fields = {{c.field, c.value}, {"transDate", transDate()}, {"transTime", transTime()}};
      // The reply is not looked at: these requests carry one field besides their date and time,
      // and what matters is how that field is logged, not whether the action succeeds.
      post(build(e));
      EXPECT_EQ(lastLog()["fields"][c.field], keep ? c.value : c.logged);
    }
  }
}

TEST_F(RequestLogTest, ASessionsTokenIsLoggedByItsLastFour) {
  addUser();
  const std::string token = signIn();
  // Fatal, because substr(28) below takes the last four of exactly 32 characters and would throw
  // on a token shorter than 28.
  ASSERT_EQ(token.size(), 32u);
  post(build(withSession("QueryUserCash", token, {{"mobileNo", raw_request::kLoginMobile}})));
  EXPECT_EQ(lastLog()["attributes"]["token"], "****" + token.substr(28));
  // The whole log is searched, so the sign-in's own entry must not hold the token either.
  EXPECT_EQ(control({{"get", "log"}}).dump().find(token), std::string::npos);
}

TEST_F(RequestLogTest, DecryptedSecretsStayOutOfTheLogUnlessATestAsks) {
  addUser();
  std::string token = signIn();
  std::string orderId = registerOrder(token, "100");
  // The steps depend on each other: the session's token is needed to register the order, and the
  // order's number goes into the payment together with the PIN 135790.
  Reply paid = post(build(cardPayment(token, orderId, "100", "135790")));
  ASSERT_EQ(paid.fields["respCode"], "0000") << paid.body;

  Value log = control({{"get", "log"}})["log"];
  std::string text = log.dump();
  // The third text is the order number with its padding in front and the PIN behind, so the joined
  // form is looked for as well as the PIN alone.
  for (const std::string& secret : {std::string(kPassword), std::string("135790"),
                                    "FFFFFFFF" + orderId + "135790"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
  // The sign-in is the first entry and the payment the last, so addUser must leave no entry of its
  // own.
  Value login = log[0]["secrets"]["password"];
  EXPECT_EQ(login["ok"], true) << login.dump();
  EXPECT_FALSE(login.contains("matchesUser")) << "whether a password matched is never logged";
  // For a PIN the log tells facts about the decrypted text in place of the text: that it opened,
  // its mode, its length (6 for 135790) and whether its account part is the order's number.
  Value pin = log.back()["secrets"]["cardPassword"];
  EXPECT_EQ(pin["ok"], true) << pin.dump();
  EXPECT_EQ(pin["mode"], "bankpassword");
  EXPECT_EQ(pin["pinLength"], 6);
  EXPECT_EQ(pin["accountIsOrder"], true);

  // The switch works on requests logged after it is set: the sign-in that follows has its password
  // in the entry, and the one after switching back has not.
  control({{"keepSecrets", true}});
  signIn();
  EXPECT_EQ(lastLog()["secrets"]["password"]["password"], kPassword) << "kept while asked";
  control({{"keepSecrets", false}});
  signIn();
  EXPECT_FALSE(lastLog()["secrets"]["password"].contains("password"));
}

// After a sign-in, payments of every kind (by card, from the balance,
// card-not-present, by the payer's code) and a recovery of the password,
// the log holds none of the secrets they carried.
TEST_F(RequestLogTest, AfterPaymentsOfEveryKindAndARecoveryTheLogHoldsNoSecret) {
  addUser();
  const std::string token = signIn();
  const std::string identity = "310101199001011234";  // addUser's
  const std::string noCardIdentity = "110101199003071234";
  const std::string payerCode = "287634438256643941";
  const std::string newPassword = "n3wPass9";
  auto expectOk = [](Reply r) { EXPECT_EQ(r.fields["respCode"], "0000") << r.body; };
  // The amount is fixed at 100, so the order handed in has to be registered for "100" too.
  auto orderFields = [&](const std::string& orderId) {
    return raw_request::Fields{{"mobileNo", kLoginMobile}, {"merchantId", "0001000001"},
                               {"productId", "0000000000"}, {"orderAmt", "100"}, {"orderId", orderId}};
  };

  expectOk(post(build(cardPayment(token, registerOrder(token, "100"), "100", "135790"))));
  // The code is kept in a variable because it is made during the run and is searched for at the
  // end.
  const std::string balanceCode = requestCode(token);
  expectOk(post(build(balancePayment(token, registerOrder(token, "100"), "100", balanceCode))));
  auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
  ASSERT_TRUE(pem) << PayServerProcess::missingPkiText();
  raw_request::Fields noCard = orderFields(registerOrder(token, "100"));
  // If the encryption fails, the field is sent empty, and the failure then shows as a refused
  // payment in expectOk.
  noCard.emplace_back("cardInfo", server::crypto::RSAEnc::encryptString(
                                      "13800138000|张三|" + noCardIdentity + "|1|6222021234567890|123456", *pem)
                                      .value_or(""));
  expectOk(post(build(withSession("HXNoCardPay", token, noCard))));
  raw_request::Fields alipay = orderFields(registerOrder(token, "100"));
  alipay.insert(alipay.end(), {{"TRADE_CODE", "HL0001"}, {"price", "1"}, {"dynamicId", payerCode}});
  expectOk(post(build(withSession("TivoxAlipay1", token, alipay))));

  // The recovery, without a session: its password block is made for the
  // phone "0000".
  Envelope askCode = withSession("GetMobileMac", "0000", {{"mobileNo", kLoginMobile}, {"appType", "RetrievePassword"}});
  askCode.phone = "0000";
  expectOk(post(build(askCode)));
  // The code is read through the control channel, under the same phone number and appType it was
  // asked for with just above.
  const std::string recoveryCode =
      platform::stringOf(control({{"mobileMac", kLoginMobile}, {"appType", "RetrievePassword"}}), "code");
  Envelope recovery = withSession(
      "RetrievePassword", "0000",
      {{"mobileNo", kLoginMobile}, {"certPid", identity}, {"realName", "张三"}, {"mobileMac", recoveryCode},
       {"newPassword", raw_request::encryptHex(pki("password.pub.pem"), passwordBlock(newPassword, "0000"))}});
  recovery.phone = "0000";
  expectOk(post(build(recovery)));

  // The list is built last because the token and the two codes do not exist until the requests
  // have run.
  const std::vector<secret_search::Secret> secrets = {
      secret_search::cardNumber("6225880123456789"),
      secret_search::cardNumber("6222021234567890"),
      {"identity number", {{"text", identity}}},
      {"the card-not-present text's identity number", {{"text", noCardIdentity}}},
      {"payer code", {{"text", payerCode}}},
      {"password", {{"text", kPassword}}},
      {"new password", {{"text", newPassword}}},
      secret_search::textMessageCode(balanceCode),
      secret_search::textMessageCode(recoveryCode),
      secret_search::textMessageCode("135790"),
      {"token", {{"text", token}}},
  };
  const Value log = control({{"get", "log"}})["log"];
  // Sign-in, four orders, four payments, the balance code, the recovery code and the recovery make
  // 1 + 4 + 4 + 1 + 1 + 1 = 12 requests. Without this check, a log that had lost entries would
  // pass the search below for want of anything to find.
  ASSERT_GE(log.size(), 12u) << log.dump();
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, secrets), std::vector<std::string>());
}

// A traveller's identity number, a frequent passenger's (`cardNum`) or in
// each traveller's record of a booking (`passenageInfo`), is logged as the
// member's own is: its last four, whether the request is taken or refused.
// A list of travellers of another shape is logged by its size.
class TravellersInTheLogTest : public payment_fixture::PaymentTest {
  // Being a member, it is constructed before SetUp runs and destroyed after TearDown, so the whole
  // test lies within its lifetime.
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in
};

TEST_F(TravellersInTheLogTest, TheirIdentityNumbersAreLoggedByTheLastFourTakenOrRefused) {
  using payment_fixture::kMember;
  sellTrainG101();
  const Value cabin = {{"SEAT", "Y"},         {"ZK", "100"},         {"PRICE_STAND", "1000"},
                       {"PRICE_SALE", "1000"}, {"PRICE_COST", "950"}, {"COUNT", ""}};
  // The air request below names this same flight, day, cabin and price; keep the two in step when
  // changing either.
  const Value flight = {{"FLIGHT", "CA1501"}, {"GO_TIME", "08:00"}, {"TO_TIME", "10:15"},
                        {"PTYPE", "738"},     {"IS_JT", "0"},       {"JJ", "50"},
                        {"RY", "50"},         {"DATA", Value::array({cabin})}};
  ASSERT_TRUE(platform::boolOf(server.control({{"flights", Value::array({flight})},
                                               {"dep", "PEK"},
                                               {"arr", "SHA"},
                                               {"date", "2024-05-08"}}),
                               "ok"));

  const std::string first = "110101199001017777";
  const std::string second = "11010119850505888X";
  // Fourteen stars and four characters, as long as the 18-character number itself; a final X
  // counts as one of the last four.
  const std::string masked = "**************7777";
  const std::string maskedSecond = "**************888X";
  // The sex "x" is what makes one case refused, and the number 999 belongs to no saved passenger,
  // which makes the update refused.
  auto linkMan = [&](const char* action, const char* sex) {
    return Value{{"application", action}, {"mobileNo", kMember}, {"linkManName", "张三"},
                 {"linkManSex", sex},     {"cardType", "1"},     {"cardNum", first},
                 {"linkManType", "1"},    {"linkManPhone", "13800138000"}, {"linkManNum", "999"}};
  };
  // Ten fields, the last one empty after the closing bar. The helper builds both the record sent
  // and the one expected in the log, so the two differ in nothing but the identity number.
  auto rider = [](const std::string& id, const char* price) {
    return "成人|张三|二代身份证|" + id + "|13800138000|二等座|" + price + "|5|5|";
  };
  auto train = [&](const std::string& riders) {
    return Value{{"application", "SaveTrainOrderInfo"},
                 {"mobileNo", kMember},
                 {"trainInfo", "G101|2024-05-09|北京南|上海虹桥|07:00|12:35"},
                 {"passenageInfo", riders},
                 {"contactInfo", "张三|13800138000"},
                 {"expInfo", "0|||||"}};
  };
  // Fourteen fields, with the identity number in the fourth as in a train traveller's record. Here
  // too the helper makes both the sent and the logged form.
  auto passenger = [](const std::string& id) {
    return "adu|张三|NI|" + id + "||1000|950|50|50|航空意外险-20-5|0|0|0|0";
  };
  auto air = [&](const std::string& passengers) {
    return Value{{"application", "KDHWMakeAirOrder"},
                 {"mobileNo", kMember},
                 {"flight_info", "CA1501|738|2024-05-08|PEK|SHA|北京首都|上海虹桥|08:00|10:15"},
                 {"seat_info", "Y|100|1000"},
                 {"contactInfo", "张三|13800138000"},
                 {"passenageInfo", passengers},
                 {"expInfo", "0|||||"}};
  };
  const std::string badRider = "成人|张三|" + first + "|二等座";  // four fields, not ten
  struct Case {
    const char* name;
    Value request;
    const char* field;
    std::string logged;
    bool taken;
  };
  // One record of the wrong shape has the whole list logged by its size, the well-formed record
  // before it included. The size expected is in UTF-8 bytes: both records and one for the "^"
  // between them. A refusal for another reason, such as a wrong fare or the same passenger twice,
  // still has each record logged with its number masked.
  const Case cases[] = {
      {"a frequent passenger added", linkMan("SaveLinkManInfo", "男"), "cardNum", masked, true},
      {"a frequent passenger of no sex", linkMan("SaveLinkManInfo", "x"), "cardNum", masked, false},
      {"an unknown frequent passenger changed", linkMan("UpdateLinkManInfo", "男"), "cardNum", masked,
       false},
      {"a train booked for two", train(rider(first, "553.50") + "^" + rider(second, "553.50")),
       "passenageInfo", rider(masked, "553.50") + "^" + rider(maskedSecond, "553.50"), true},
      {"a train at a fare of the client's own", train(rider(first, "500.00")), "passenageInfo",
       rider(masked, "500.00"), false},
      {"a train traveller of four fields", train(rider(second, "553.50") + "^" + badRider),
       "passenageInfo", "(" + std::to_string(rider(second, "553.50").size() + 1 + badRider.size()) +
                            " bytes)",
       false},
      {"a flight booked", air(passenger(first)), "passenageInfo", passenger(masked), true},
      {"a passenger twice", air(passenger(first) + "^" + passenger(first)), "passenageInfo",
       passenger(masked) + "^" + passenger(masked), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value answer = send(c.request);
    env.advance(1);
    // A flight's refusal is answered "0000" with RESULT "1".
    const Value* bean = platform::member(answer, "resultBean");
    // An answer without a resultBean is judged by its respCode alone; the null test also keeps the
    // bean from being read when there is none.
    const bool taken = platform::stringOf(answer, "respCode") == "0000" &&
                       (!bean || platform::stringOf(*bean, "RESULT") != "1");
    EXPECT_EQ(taken, c.taken) << answer.dump();
    const Value entry = lastLog();
    // Shows that the latest entry belongs to this request, so a refused request that went unlogged
    // would not be judged by the entry before it.
    EXPECT_EQ(platform::stringOf(entry, "action"), platform::stringOf(c.request, "application"));
    EXPECT_EQ(entry["fields"][c.field], c.logged) << entry.dump();
  }
  // The loop looked at one field of each entry; this searches everything logged, so a whole number
  // in another field would be found too.
  const std::string log = server.control({{"get", "log"}})["log"].dump();
  for (const std::string& whole : {first, second}) {
    EXPECT_EQ(log.find(whole), std::string::npos) << whole << " in " << log;
  }
}

}  // namespace
