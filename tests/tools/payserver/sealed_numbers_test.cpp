// The card and identity numbers the stand-in bank keeps, and the codes and
// passwords of what it sells, from outside: after a day of every action
// that carries one (vouchers and shopping cards bought, prepaid cards
// bound and merged, a reader's cards too), none is in any file of the
// state's folder (the state, its log and index, a copy of the folder taken
// while it serves) nor in the request log, in any encoding; the member is
// shown his own again. A sealed number moved into another row, field or
// state does not open; a bound card whose number no longer opens moves no
// money and is listed for binding again, as a prepaid card is; a state of
// an earlier version, which kept the numbers in clear, keeps them so no
// longer once opened.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/support/card_data.h"
#include "tests/support/device_time_zone.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/secret_search.h"
#include "tests/tools/payserver/state_sql.h"

// (Named: the tests of the server are compiled together.)
namespace sealed_numbers_test {

using payment_fixture::kIcbcShanghaiBranch;
using payment_fixture::kMember;
using payment_fixture::kOtherMember;
using platform::Value;

// The member's identity number, a frequent passenger's, the train's and the
// flight's travellers', and the one in a card-not-present text.
constexpr const char* kIdentity = "11010519491231002X";
constexpr const char* kLinkManIdentity = "310101199001011234";
constexpr const char* kTrainTraveller = "110101199001017777";
constexpr const char* kFlightPassenger = "110101199003077777";
constexpr const char* kNoCardIdentity = "110101199003071234";
// The member's withdrawal, payee and credit cards, the credit card repaid,
// the cards transferred to, the card of his senior certification and the
// card of a card-not-present payment.
constexpr const char* kCashCard = "6222021234567890123";
constexpr const char* kPayeeCard = "6225880000000001";
constexpr const char* kCreditCard = "4367420012345678";
constexpr const char* kRepaidCard = "6258091234567890";
constexpr const char* kTransferCards[] = {"6228480012345678901", "6214830012345678", "6216610012345678"};
constexpr const char* kSeniorCard = "6259960000000018";
constexpr const char* kNoCardCard = "6217001234567890123";

// The prepaid card bound by its number and password, the one merged into
// the merged account, and the card bound to the member's reader.
constexpr const char* kPrepaidCard = "8800123412341234";
constexpr const char* kPrepaidPassword = "864201";
constexpr const char* kMergedCard = "8800567856785678";
constexpr const char* kReaderCard = "6222020200112233445";

constexpr const char* kPayCard = test_card_data::kUnknownCard;
// The test's day is 2024-05-06.
constexpr const char* kFlightDay = "2024-05-08";

class SealedNumbersTest : public payment_fixture::PaymentTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};

 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(folder);
  }

  // The server again, on the same port, on the state file (the state of
  // another folder when given); the member signed in there.
  void startWithState(const std::string& file = {}) {
    server.stop();
    options.port = server.port();
    options.stateFile = file.empty() ? stateFile : file;
    ASSERT_TRUE(server.start(options)) << server.lastError();
    signIn({{"mobileNo", kMember}, {"password", payment_fixture::kPassword}, {"balance", 10000},
            {"cashBalance", 6000}});
  }
  void restart() {
    server.stop();
    ASSERT_TRUE(server.start(options)) << server.lastError();
    signIn({{"mobileNo", kMember}});
  }

  static std::vector<secret_search::Secret> everyNumber() {
    std::vector<secret_search::Secret> secrets;
    for (const char* id : {kIdentity, kLinkManIdentity, kTrainTraveller, kFlightPassenger, kNoCardIdentity})
      secrets.push_back(secret_search::identityNumber(id));
    for (const char* card : {kCashCard, kPayeeCard, kCreditCard, kRepaidCard, kSeniorCard, kNoCardCard})
      secrets.push_back(secret_search::cardNumberInAnyForm(card));
    for (const char* card : kTransferCards) secrets.push_back(secret_search::cardNumberInAnyForm(card));
    for (const char* card : {kPrepaidCard, kMergedCard, kReaderCard})
      secrets.push_back(secret_search::cardNumberInAnyForm(card));
    secrets.push_back(password(kPrepaidPassword));
    return secrets;
  }
  // A password in every form: as written, standing alone, and encodedForms.
  static secret_search::Secret password(const std::string& text) {
    secret_search::Secret secret{"password " + text, {{"written", text, true}}};
    for (auto& form : secret_search::encodedForms(text)) secret.forms.push_back(std::move(form));
    return secret;
  }

  // Every cell of the state (through SQLite, which reads its log too) and
  // the bytes of every file of the folder.
  std::vector<secret_search::Place> folderPlaces(const std::string& inFolder) {
    std::string error;
    std::vector<secret_search::Place> places =
        secret_search::stateCells(inFolder + "/" + std::filesystem::path(stateFile).filename().string(), &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(places.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder)) {
      if (!entry.is_regular_file()) continue;
      auto bytes = platform::readFile(entry.path().string());
      EXPECT_TRUE(bytes) << entry.path();
      places.push_back({entry.path().string(), bytes.value_or("")});
    }
    return places;
  }

  // Registers an order of `fen` with the merchant for `desc`; its number.
  std::string registerOrder(std::int64_t fen, const std::string& merchantId, const std::string& desc,
                            const std::string& remark = "") {
    env.advance(1);
    const Value answer = send({{"application", "RequestOrder"}, {"merchantId", merchantId}, {"mobileNo", kMember},
                               {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)},
                               {"orderDesc", desc}, {"orderRemark", remark}, {"payTool", "01"}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  }
  using PaymentTest::registerOrder;

  // A code sent to the number for the template (a minute after the last:
  // codes are sent once a minute at most).
  std::string code(const std::string& appType, const std::string& mobileNo = kMember) {
    env.advance(61);
    const Value sent = send({{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", appType}});
    EXPECT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
    return platform::stringOf(server.control({{"mobileMac", mobileNo}, {"appType", appType}}), "code");
  }

  Value bindCard(const std::string& accountNo, const std::string& bindType) {
    env.advance(1);
    return send({{"application", "BankCardBind"}, {"mobileNo", kMember}, {"bankId", kIcbcShanghaiBranch},
                 {"accountNo", accountNo}, {"bindType", bindType}, {"cardIdx", "00"}});
  }
  Value listCards(const std::string& bindType, const std::string& mobileNo = kMember) {
    env.advance(1);
    return send({{"application", "GetBankCardList2"}, {"mobileNo", mobileNo}, {"bindType", bindType},
                 {"cardIdx", "0"}, {"cardNum", "10"}});
  }
  // A withdrawal of 100 fen to the card, with the code given (a new one
  // when none is).
  Value withdraw(const std::string& cardIdx, const std::string& cardTag, std::string mac = {}) {
    if (mac.empty()) mac = code("TivoxCash");
    env.advance(1);
    const std::string logNo = nextLogNumber();
    return send({{"application", "TivoxCash"}, {"mobileNo", kMember}, {"cardIdx", cardIdx},
                 {"cardTag", cardTag}, {"cashAmt", "100"}, {"mobileMac", mac}, {"cashType", "0"},
                 {"transLogNo", logNo}, {"firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss")},
                 {"password", payment_fixture::kPassword}, {"encodetype", "userpassword"}});
  }

  // Registers an order of `fen` of the merchant for `desc` and pays it by
  // card; the payment's answer.
  Value payByCard(const std::string& merchantId, const std::string& desc, const std::string& remark = "",
                  std::int64_t fen = 100) {
    const std::string orderId = registerOrder(fen, merchantId, desc, remark);
    env.advance(1);
    const std::string logNo = nextLogNumber();
    const Value paid = send({{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", kPayCard},
                             {"cardPassword", "123456"}, {"merchantId", merchantId}, {"productId", "0000000000"},
                             {"orderAmt", std::to_string(fen)}, {"orderId", orderId}, {"transLogNo", logNo},
                             {"encodetype", "bankpassword"}});
    EXPECT_EQ(platform::stringOf(paid, "respCode"), "0000") << merchantId << paid.dump();
    return paid;
  }

  // The member's vouchers of the type bought in May 2024 (the test's month).
  Value vouchers(const std::string& type = "JD") {
    env.advance(1);
    return send({{"application", "QuqiGetHisRecords"}, {"mobileNo", kMember}, {"beginDate", "20240501"},
                 {"endDate", "20240531"}, {"productType", type}});
  }
  // The voucher service's data of the shopping cards of an order, by its
  // receipt ("track number#date#time").
  Value shoppingCards(const std::string& receipt) {
    const auto parts = platform::text::split(receipt, "#");
    EXPECT_EQ(parts.size(), 3u) << receipt;
    if (parts.size() != 3) return Value();
    env.advance(1);
    const Value answer = send({{"application", "OFKMOrderDetailInfo"}, {"biztrackno", parts[0]},
                               {"ysdate", parts[1]}, {"ystime", parts[2]}});
    return platform::parseJson(platform::stringOf(answer, "data")).value_or(Value());
  }

  // A prepaid card issued (to the owner given, or to nobody) with the
  // password kPrepaidPassword; its cardIdx.
  std::string issuePrepaidCard(const std::string& cardNo, const std::string& owner = {}) {
    const Value issued = server.control({{"prepaidCard", {{"cardNo", cardNo}, {"cardPassword", kPrepaidPassword},
                                                          {"cardType", "01"}, {"cardAlias", "礼品卡"},
                                                          {"balance", 500}}},
                                         {"mobile", owner}});
    EXPECT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
    return platform::stringOf(issued, "cardIdx");
  }
  Value bindPrepaidCard(const std::string& cardNo) {
    env.advance(1);
    return send({{"application", "UserCardBind"}, {"mobileNo", kMember}, {"cardNo", cardNo},
                 {"cardPassword", kPrepaidPassword}});
  }
  // An action on one of the member's prepaid cards.
  Value onPrepaidCard(const std::string& action, const std::string& cardIdx, const std::string& cardTag) {
    env.advance(1);
    return send({{"application", action}, {"mobileNo", kMember}, {"cardIdx", cardIdx}, {"cardTag", cardTag},
                 {"password", payment_fixture::kPassword}, {"encodetype", "userpassword"}});
  }
  // The member's prepaid cards as the card list sends them: "cardIdx,
  // cardType,cardAlias,cardTag" each, the merged account's left out.
  std::vector<std::string> prepaidCards() {
    env.advance(1);
    const Value answer = send({{"application", "GetUserCardList"}, {"mobileNo", kMember}});
    auto list = platform::text::split(platform::stringOf(answer, "cardList"), "|");
    EXPECT_FALSE(list.empty()) << answer.dump();
    if (!list.empty()) list.pop_back();
    return list;
  }
  // The member's readers and their cards.
  Value readers() {
    env.advance(1);
    return send({{"application", "QueryBindTerminalAndCard"}, {"mobileNo", kMember}})["resultBean"];
  }

  // The next of the test's transaction log numbers (six digits).
  std::string nextLogNumber() {
    const std::string n = std::to_string(++logNumber_);
    return std::string(6 - n.size(), '0') + n;
  }

  Value user(const std::string& mobileNo = kMember) {
    return server.control({{"get", "user"}, {"mobile", mobileNo}})["user"];
  }

  std::string folder = env.dataRoot() + "/bank";
  std::string stateFile = folder + "/payserver.db";
  PayServerProcess::Options options;
  int logNumber_ = 0;
};

// What the member does in a day with every action that carries a card or
// identity number; each answer the member is shown his numbers in.
TEST_F(SealedNumbersTest, AfterADayOfEveryActionNoFileNorTheLogHoldsACardOrIdentityNumber) {
  startWithState();
  if (HasFatalFailure()) return;
  auto ok = [](const Value& answer, const char* what) {
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << what << " " << answer.dump();
    return answer;
  };
  // His real name and identity, then verified by the operator.
  ok(send({{"application", "UserUpdateInfo"}, {"mobileNo", kMember}, {"realName", "张三"}, {"certPid", kIdentity},
           {"email", "z@s.cn"}, {"certType", "01"}}),
     "real-name registration");
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kMember}, {"authenFlag", "3"}}}}), "ok"));
  env.advance(1);
  const Value info = ok(send({{"application", "UserInfoQuery"}, {"mobileNo", kMember}}), "info");
  EXPECT_NE(info.dump().find(kIdentity), std::string::npos) << "shown to its owner: " << info.dump();
  env.advance(1);
  const Value signedIn = ok(send({{"application", "UserLogin"}, {"mobileNo", kMember},
                                  {"password", payment_fixture::kPassword}, {"token", "0000"},
                                  {"phone", kMember}, {"encodetype", "userpassword"}}),
                            "sign-in");
  EXPECT_EQ(platform::stringOf(signedIn, "certPid"), kIdentity) << signedIn.dump();
  ModelUserInfo::setUserInfoDic(
      {{"mobileNo", kMember}, {"token", platform::stringOf(signedIn, "token")}, {"userName", "z"}});
  const std::string recovery = code("RetrievePassword");
  env.advance(1);
  ok(send({{"application", "RetrievePassword"}, {"mobileNo", kMember}, {"realName", "张三"}, {"certType", "01"},
           {"certPid", kIdentity}, {"newPassword", payment_fixture::kPassword}, {"mobileMac", recovery},
           {"encodetype", "userpassword"}}),
     "recovery by the identity number");
  signIn({{"mobileNo", kMember}});
  env.advance(1);
  ok(send({{"application", "VipCertificat"}, {"realName", "张三"}, {"mobileNo", kMember}, {"certPid", kIdentity},
           {"cardIdx", kSeniorCard}}),
     "senior certification");
  env.advance(1);
  const Value senior = ok(send({{"application", "SeniorRealNameAuth"}, {"mobileNo", kMember}}), "senior");
  EXPECT_NE(senior.dump().find(kSeniorCard), std::string::npos) << "shown to its owner: " << senior.dump();

  // His cards: bound, listed, a withdrawal.
  const std::string cashIdx = platform::stringOf(ok(bindCard(kCashCard, "01"), "withdrawal card"), "cardIdx");
  ok(bindCard(kPayeeCard, "02"), "payee card");
  ok(bindCard(kCreditCard, "04"), "credit card");
  EXPECT_EQ(ok(listCards("01"), "list")["resultBean"][0]["accountNo"], kCashCard);
  ok(withdraw(cashIdx, "0123"), "withdrawal");
  // A credit card's repayment mode, a repayment, transfers.
  server.control({{"creditPayMode", {{"accountNo", kRepaidCard}, {"payMode", "01"}}}});
  env.advance(1);
  EXPECT_EQ(platform::stringOf(ok(send({{"application", "QueryCreditInfo"}, {"mobileNo", kMember},
                                        {"realName", "张三"}, {"accountNo", kRepaidCard}}),
                                  "credit mode"),
                             "payMode"),
            "01");
  payByCard("0002000001", kRepaidCard, "张三,,,,5");
  // A repayment registered, not yet paid.
  const std::string repayment = registerOrder(100, "0002000001", kCreditCard);
  payByCard("0002000003", kTransferCards[0], "李四,310100,03,102290000,");
  payByCard("0007000002", kTransferCards[1], "李四");
  payByCard("0003000008", kTransferCards[2], "李四");
  env.advance(1);
  const Value enquired = ok(send({{"application", "EnquiryOrder"}, {"mobileNo", kMember}, {"orderId", repayment}}),
                            "enquiry");
  EXPECT_NE(enquired.dump().find(kCreditCard), std::string::npos) << "shown to its owner: " << enquired.dump();
  // A card-not-present payment whose text holds a card and an identity.
  {
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    ASSERT_TRUE(pem) << PayServerProcess::missingPkiText();
    const std::string orderId = registerOrder(1000);
    env.advance(1);
    const std::string text = std::string(kMember) + "|张三|" + kNoCardIdentity + "|2|" + kNoCardCard + "|123|1226";
    ok(send({{"application", "HXNoCardPay"}, {"mobileNo", kMember}, {"merchantId", "0001000001"},
             {"productId", "0000000000"}, {"orderAmt", "1000"}, {"orderId", orderId}, {"orderDesc", "d"},
             {"appUser", "orin"}, {"cardInfo", server::crypto::RSAEnc::encryptString(text, *pem).value_or("")}}),
       "card-not-present payment");
  }
  // A frequent passenger, a train and a flight booked for travellers.
  env.advance(1);
  const Value saved = ok(send({{"application", "SaveLinkManInfo"}, {"mobileNo", kMember}, {"linkManName", "李四"},
                               {"linkManSex", "女"}, {"cardType", "二代身份证"}, {"cardNum", kLinkManIdentity},
                               {"linkManType", "成人"}, {"linkManPhone", "13800138000"}}),
                         "frequent passenger");
  env.advance(1);
  ok(send({{"application", "UpdateLinkManInfo"}, {"mobileNo", kMember},
           {"linkManNum", platform::stringOf(saved, "linkManNum")}, {"linkManName", "李四"}, {"linkManSex", "男"},
           {"cardType", "二代身份证"}, {"cardNum", kLinkManIdentity}, {"linkManType", "成人"},
           {"linkManPhone", "13800138000"}}),
     "frequent passenger changed");
  env.advance(1);
  const Value men = ok(send({{"application", "GetHistoryLinkManInfo"}, {"mobileNo", kMember}}), "passengers");
  EXPECT_NE(men.dump().find(kLinkManIdentity), std::string::npos) << "shown to their owner: " << men.dump();
  sellTrainG101();
  env.advance(1);
  ok(send({{"application", "SaveTrainOrderInfo"}, {"mobileNo", kMember},
                               {"trainInfo", "G101|2015-03-01|北京南|上海虹桥|07:00|12:35"},
                               {"passenageInfo", std::string("成人|张三|二代身份证|") + kTrainTraveller +
                                                     "|13800138000|二等座|553.50|5|5|"},
                               {"contactInfo", "张三|13800138000"}, {"expInfo", "0|||||"}}),
     "train booking");
  ASSERT_TRUE(platform::boolOf(
      server.control({{"flights",
                       Value::array({{{"FLIGHT", "CA1501"}, {"GO_TIME", "08:00"}, {"TO_TIME", "10:15"},
                                      {"PTYPE", "738"}, {"IS_JT", "0"}, {"JJ", "50"}, {"RY", "50"},
                                      {"DATA", {{{"SEAT", "Y"}, {"ZK", "100"}, {"PRICE_STAND", "1000"},
                                                 {"PRICE_SALE", "1000"}, {"PRICE_COST", "950"}, {"COUNT", ""}}}}}})},
                      {"dep", "PEK"}, {"arr", "SHA"}, {"date", kFlightDay}}),
      "ok"));
  env.advance(1);
  const Value flight = ok(
      send({{"application", "KDHWMakeAirOrder"}, {"mobileNo", kMember},
            {"flight_info", std::string("CA1501|738|") + kFlightDay + "|PEK|SHA|北京首都|上海虹桥|08:00|10:15"},
            {"seat_info", "Y|100|1000"}, {"contactInfo", "张三|13800138000"},
            {"passenageInfo", std::string("adu|张三|NI|") + kFlightPassenger + "||1000|950|50|50|航空意外险-20-5|0|0|0|0"},
            {"expInfo", "0|||||"}}),
      "flight booking");
  env.advance(1);
  const Value detail = ok(send({{"application", "QKAriOrderDetailQuery"},
                                {"orderId", platform::stringOf(flight["resultBean"], "ORDERID")}}),
                          "flight detail");
  EXPECT_NE(detail.dump().find(kFlightPassenger), std::string::npos) << "shown to its owner: " << detail.dump();

  // A voucher and two shopping cards bought, shown to their owner: their
  // numbers and passwords are looked for too.
  std::vector<secret_search::Secret> secrets = everyNumber();
  payByCard("0007000001", "JD0050", "JD", 5000);
  const Value voucher = ok(vouchers(), "vouchers")["records"][0];
  EXPECT_EQ(platform::stringOf(voucher, "cardNo").size(), 16u) << voucher.dump();
  const std::string voucherPass = platform::stringOf(voucher, "cardPass");
  secrets.push_back(secret_search::cardNumberInAnyForm(platform::stringOf(voucher, "cardNo")));
  secrets.push_back(password(voucherPass));
  const auto voucherDigits = platform::bytes::base64Decode(voucherPass).value_or(platform::bytes::Bytes());
  ASSERT_EQ(voucherDigits.size(), 8u) << voucher.dump();
  secrets.push_back(password(std::string(voucherDigits.begin(), voucherDigits.end())));
  const Value cards = shoppingCards(platform::stringOf(payByCard("0012000001", "购物卡", "", 20000), "printInfo"));
  ASSERT_EQ(cards["records"].size(), 2u) << cards.dump();
  for (const auto& card : cards["records"]) {
    EXPECT_EQ(platform::stringOf(card, "cardpws").size(), 6u) << card.dump();
    secrets.push_back(secret_search::cardNumberInAnyForm(platform::stringOf(card, "cardno")));
    secrets.push_back(password(platform::stringOf(card, "cardpws")));
  }
  // A prepaid card bound by its number and password, shown; another merged.
  issuePrepaidCard(kPrepaidCard);
  ok(bindPrepaidCard(kPrepaidCard), "prepaid card bound");
  const auto prepaid = platform::text::split(prepaidCards().at(0), ",");
  ASSERT_EQ(prepaid.size(), 4u);
  EXPECT_EQ(prepaid[3], "1234");
  EXPECT_EQ(platform::stringOf(ok(onPrepaidCard("UserCardBalanceEnquiry", prepaid[0], "1234"), "prepaid card"),
                               "cardNo"),
            kPrepaidCard);
  ok(onPrepaidCard("UserCardMerger", issuePrepaidCard(kMergedCard, kMember), "5678"), "prepaid card merged");
  // A reader with a card, shown masked.
  const Value readerCards = Value::array({{{"bankId", "102"}, {"cardNo", kReaderCard}}});
  ASSERT_TRUE(platform::boolOf(
      server.control({{"boundReaders", Value::array({{{"terminalId", "ORIN0001"}, {"bindCards", readerCards}}})},
                      {"mobile", kMember}}),
      "ok"));
  EXPECT_EQ(readers()[0]["bindCards"][0]["cardNo"], "622202*********3445");

  const Value log = server.control({{"get", "log"}});
  ASSERT_TRUE(platform::boolOf(log, "ok")) << log.dump();
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, secrets), std::vector<std::string>());
  // While it serves: its state, log and index, and a copy of the folder.
  const std::string copy = env.dataRoot() + "/copy";
  std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
  for (const std::string& file : {stateFile + "-wal", stateFile + "-shm"})
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  std::vector<secret_search::Place> places = folderPlaces(folder);
  for (auto& place : folderPlaces(copy)) places.push_back(std::move(place));
  EXPECT_EQ(secret_search::findSecrets(places, secrets), std::vector<std::string>());
  // Stopped: the state alone.
  server.stop();
  EXPECT_EQ(secret_search::findSecrets(folderPlaces(folder), secrets), std::vector<std::string>());
  // And opened again, the owner is shown them.
  restart();
  EXPECT_EQ(platform::stringOf(user(), "certPid"), kIdentity);
  EXPECT_EQ(listCards("02")["resultBean"][0]["accountNo"], kPayeeCard);
  EXPECT_EQ(vouchers()["records"][0], voucher);
  EXPECT_EQ(platform::stringOf(onPrepaidCard("UserCardBalanceEnquiry", prepaid[0], "1234"), "cardNo"), kPrepaidCard);
}

// The statement that changes the last hex digit of the sealed number at
// the JSON path of the column, in the rows chosen.
std::string changedSeal(const std::string& table, const std::string& column, const std::string& path,
                        const std::string& where) {
  const std::string sealed = "json_extract(" + column + ", '" + path + "')";
  return "UPDATE " + table + " SET " + column + " = json_set(" + column + ", '" + path + "', substr(" + sealed +
         ", 1, length(" + sealed + ") - 1) || CASE WHEN substr(" + sealed + ", -1) = '0' THEN '1' ELSE '0' END)" +
         " WHERE " + where + ";";
}

// The order whose description is the card it repays, from the orders.
Value orderNamed(const Value& orders, const std::string& orderId) {
  for (const auto& order : orders) {
    if (platform::stringOf(order, "orderId") == orderId) return order;
  }
  return Value();
}

// Each sealed number copied by an outside writer into another place (the
// member's card into another member's card and into another card of his
// own, his identity number into another member's row and into one of his
// cards, a repayment's card into another order's description): none opens
// there, and what was copied still opens where it belongs.
TEST_F(SealedNumbersTest, ASealedNumberMovedIntoAnotherRowOrFieldDoesNotOpen) {
  startWithState();
  if (HasFatalFailure()) return;
  signIn({{"mobileNo", kMember}, {"certPid", kIdentity}});
  signIn({{"mobileNo", kOtherMember}, {"certPid", kLinkManIdentity}});
  signIn({{"mobileNo", kMember}});
  auto bound = [&](const std::string& mobile, const std::string& bindType, const std::string& number) {
    const Value added = server.control({{"bankCard", {{"accountNo", number}}}, {"mobile", mobile}, {"bindType", bindType}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "cardIdx");
  };
  const std::string card = bound(kMember, "01", kCashCard);
  const std::string othersCard = bound(kOtherMember, "01", kTransferCards[0]);
  const std::string ownOtherCard = bound(kMember, "04", kCreditCard);
  const std::string payeeCard = bound(kMember, "02", kPayeeCard);
  env.advance(1);
  const std::string repayment = registerOrder(100, "0002000001", kRepaidCard);
  const std::string otherRepayment = registerOrder(100, "0002000001", kCreditCard);
  server.stop();

  auto cardValue = [](const std::string& id) { return "(SELECT value FROM service_records WHERE id = " + id + ")"; };
  state_sql::run(stateFile,
                 "UPDATE service_records SET value = " + cardValue(card) + " WHERE id = " + othersCard + ";" +
                     "UPDATE service_records SET value = " + cardValue(card) + " WHERE id = " + ownOtherCard + ";" +
                     "UPDATE users SET certPid = (SELECT certPid FROM users WHERE mobileNo = '" + kMember +
                     "') WHERE mobileNo = '" + kOtherMember + "';" +
                     "UPDATE service_records SET value = json_set(value, '$.accountNoSealed', (SELECT certPid FROM"
                     " users WHERE mobileNo = '" + kMember + "')) WHERE id = " + payeeCard + ";" +
                     "UPDATE orders SET orderDesc = (SELECT orderDesc FROM orders WHERE orderId = '" + repayment +
                     "') WHERE orderId = '" + otherRepayment + "';");
  restart();
  if (HasFatalFailure()) return;
  const Value orders = server.control({{"get", "orders"}})["orders"];
  signIn({{"mobileNo", kOtherMember}});
  const Value othersCards = listCards("01", kOtherMember);
  signIn({{"mobileNo", kMember}});
  const struct {
    const char* where;
    Value shown;
    Value expected;
  } cases[] = {
      {"the card in another member's card", othersCards["resultBean"][0]["accountNo"], ""},
      {"the card in another card of its owner's", listCards("04")["resultBean"][0]["accountNo"], ""},
      {"the identity number in another member's row", user(kOtherMember)["certPid"], ""},
      {"the identity number in a card of its owner's", listCards("02")["resultBean"][0]["accountNo"], ""},
      {"the repaid card in another order", orderNamed(orders, otherRepayment)["orderDesc"], ""},
      // Where they belong.
      {"the card", listCards("01")["resultBean"][0]["accountNo"], kCashCard},
      {"the identity number", user()["certPid"], kIdentity},
      {"the repaid card", orderNamed(orders, repayment)["orderDesc"], kRepaidCard},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.where;
  EXPECT_EQ(othersCards["resultBean"][0]["bindAgain"], "1") << othersCards.dump();
}

// One key serves every state of the bank's user: a state's sealed number
// copied into the same row of another state, same owner, card and field,
// does not open there.
TEST_F(SealedNumbersTest, ASealedNumberCopiedIntoAnotherStateDoesNotOpen) {
  const std::string otherFolder = env.dataRoot() + "/other-bank";
  std::filesystem::create_directories(otherFolder);
  const std::string otherState = otherFolder + "/payserver.db";
  std::string cardIdx;
  for (const std::string& file : {otherState, stateFile}) {
    startWithState(file);
    if (HasFatalFailure()) return;
    const Value added = server.control({{"bankCard", {{"accountNo", kCashCard}}}, {"mobile", kMember}, {"bindType", "01"}});
    ASSERT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    cardIdx = platform::stringOf(added, "cardIdx");
  }
  server.stop();
  state_sql::run(otherState, "ATTACH DATABASE '" + stateFile + "' AS first;"
                             "UPDATE main.service_records SET value = (SELECT value FROM first.service_records"
                             " WHERE id = " + cardIdx + ") WHERE id = " + cardIdx + ";");
  startWithState(otherState);
  if (HasFatalFailure()) return;
  const Value listed = listCards("01");
  EXPECT_EQ(listed["resultBean"][0]["accountNo"], "") << listed.dump();
  EXPECT_EQ(listed["resultBean"][0]["bindAgain"], "1") << listed.dump();
  startWithState(stateFile);
  if (HasFatalFailure()) return;
  EXPECT_EQ(listCards("01")["resultBean"][0]["accountNo"], kCashCard) << "in its own state";
}

// A bound card whose sealed number was changed: listed with no number, to
// be bound again; a withdrawal to it is refused with its own code, whatever
// tag it names, and moves nothing; bound again, the card pays out.
TEST_F(SealedNumbersTest, AWithdrawalToACardWhoseNumberNoLongerOpensIsRefusedAndMovesNothing) {
  startWithState();
  if (HasFatalFailure()) return;
  signIn({{"mobileNo", kMember}, {"realName", "张三"}, {"authenFlag", "3"}});
  const std::string cardIdx = platform::stringOf(bindCard(kCashCard, "01"), "cardIdx");
  ASSERT_FALSE(cardIdx.empty());
  server.stop();
  state_sql::run(stateFile, changedSeal("service_records", "value", "$.accountNoSealed", "id = " + cardIdx));
  restart();
  if (HasFatalFailure()) return;
  const Value listed = listCards("01")["resultBean"][0];
  EXPECT_EQ(listed["accountNo"], "") << listed.dump();
  EXPECT_EQ(listed["bindAgain"], "1");
  EXPECT_EQ(listed["remark"], "卡号无法读取，请删除后重新绑定") << "what the app shows as the card's tag";
  auto books = [&] {
    return Value{user()["balance"], user()["cashBalance"],
                 server.control({{"get", "withdrawals"}, {"mobile", kMember}})["withdrawals"]};
  };
  const Value before = books();
  // One code: a refused withdrawal does not spend it.
  const std::string mac = code("TivoxCash");
  for (const std::string& tag : {std::string("0123"), platform::stringOf(listed, "remark"), std::string()}) {
    const Value refused = withdraw(cardIdx, tag, mac);
    EXPECT_EQ(platform::stringOf(refused, "respCode"), "0078") << tag << refused.dump();
    EXPECT_EQ(books(), before) << tag;
  }
  env.advance(1);
  ASSERT_EQ(platform::stringOf(send({{"application", "BankCardUnBind"}, {"mobileNo", kMember}, {"cardIdx", cardIdx}}),
                               "respCode"),
            "0000");
  const std::string again = platform::stringOf(bindCard(kCashCard, "01"), "cardIdx");
  EXPECT_EQ(platform::stringOf(withdraw(again, "0123", mac), "respCode"), "0000");
  EXPECT_EQ(user()["balance"], before[0].get<std::int64_t>() - 100) << "bound again, it pays out";
}

// What the bank does with a sealed number or password changed, by what it
// belongs to: a voucher is no longer listed (it has nothing to show);
// shopping cards are answered as not shown, saying why; a prepaid card is
// listed asking to be bound again, refused for anything else (0078, nothing
// moves), and bound again by its number and password it is as before; a
// reader's card is no longer listed, the reader's other card is.
TEST_F(SealedNumbersTest, ACodeOrCardWhoseSealedNumberChangedIsNotShownAndAPrepaidCardIsBoundAgain) {
  startWithState();
  if (HasFatalFailure()) return;
  payByCard("0007000001", "JD0050", "JD", 5000);
  const std::string receipt = platform::stringOf(payByCard("0012000001", "购物卡", ""), "printInfo");
  const std::string cardIdx = issuePrepaidCard(kPrepaidCard, kMember);
  const Value readerCards =
      Value::array({{{"bankId", "102"}, {"cardNo", kReaderCard}}, {{"bankId", "105"}, {"cardNo", kCashCard}}});
  ASSERT_TRUE(platform::boolOf(
      server.control({{"boundReaders", Value::array({{{"terminalId", "ORIN0001"}, {"bindCards", readerCards}}})},
                      {"mobile", kMember}}),
      "ok"));
  server.stop();
  state_sql::run(stateFile, changedSeal("service_records", "value", "$.cardPassSealed", "kind = 'voucher'") +
                                changedSeal("service_records", "value", "$.records[0].cardnoSealed",
                                            "kind = 'shoppingCards'") +
                                changedSeal("service_records", "value", "$.cardNoSealed", "id = " + cardIdx) +
                                changedSeal("bound_readers", "readers", "$[0].bindCards[0].cardNoSealed", "1"));
  restart();
  if (HasFatalFailure()) return;
  const Value listed = vouchers();
  EXPECT_EQ(platform::stringOf(listed, "code"), "00") << listed.dump();
  EXPECT_EQ(listed["records"], Value::array()) << "the voucher";
  const Value cards = shoppingCards(receipt);
  EXPECT_EQ(platform::stringOf(cards, "code"), "01") << cards.dump();
  EXPECT_EQ(platform::stringOf(cards, "msg"), "该订单的购物卡卡号或密码无法读取，请联系客服");
  EXPECT_EQ(cards["records"], Value::array());
  const Value reader = readers();
  EXPECT_EQ(reader[0]["bindCards"], Value::array({{{"bankId", "105"}, {"cardNo", "622202*********0123"}}}))
      << reader.dump();

  EXPECT_EQ(prepaidCards(),
            std::vector<std::string>{cardIdx + ",01,礼品卡,卡号无法读取，请输入卡号和密码重新绑定"});
  auto books = [&] {
    return Value{user()["balance"], server.control({{"get", "mergedAccount"}, {"mobile", kMember}})["balance"],
                 server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"]};
  };
  const Value before = books();
  for (const char* action : {"UserCardBalanceEnquiry", "UserCardMerger", "UserCardUnBind"}) {
    for (const char* tag : {"1234", "卡号无法读取，请输入卡号和密码重新绑定", ""})
      EXPECT_EQ(platform::stringOf(onPrepaidCard(action, cardIdx, tag), "respCode"), "0078") << action << " " << tag;
  }
  EXPECT_EQ(books(), before) << "nothing moved";
  EXPECT_EQ(before[2][0]["bindAgain"], "1") << before.dump();
  const Value bound = bindPrepaidCard(kPrepaidCard);
  EXPECT_EQ(platform::stringOf(bound, "respCode"), "0000") << bound.dump();
  const auto again = platform::text::split(prepaidCards().at(0), ",");
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[3], "1234");
  const Value enquired = onPrepaidCard("UserCardBalanceEnquiry", again[0], "1234");
  EXPECT_EQ(platform::stringOf(enquired, "cardNo"), kPrepaidCard) << enquired.dump();
  EXPECT_EQ(platform::stringOf(enquired, "balance"), "500");
}

// A state of an earlier version kept every number in clear: opened, each is
// kept sealed (or, a credit card told of, as its digest) and shown to its
// owner as before; no file of the folder holds one any more.
TEST_F(SealedNumbersTest, AStateOfAnEarlierVersionKeepsItsNumbersSealedOnceOpened) {
  server.stop();
  const Value passengers = Value::array({{{"CNAME", "张三"}, {"PID", kTrainTraveller}}});
  const Value flyers = Value::array({{{"TRUENAME", "张三"}, {"CARD_NO", kFlightPassenger}}});
  const Value voucher = {{"bizTrackNo", "2024050600000002"}, {"amount", "50.00"}, {"cardNo", "8800765432101234"},
                         {"cardPass", "ODc2NTQzMjE="}, {"ysdate", "20240506"}, {"ystime", "100000"}};
  const Value keptCards = {{"ysdate", "20240506"}, {"ystime", "100001"},
                           {"records", Value::array({{{"cardno", "6688765432104321"}, {"cardpws", "975310"},
                                                      {"expiretime", "2025-05-06"}}})}};
  std::vector<secret_search::Secret> secrets = everyNumber();
  for (const char* card : {"8800765432101234", "6688765432104321"})
    secrets.push_back(secret_search::cardNumberInAnyForm(card));
  for (const char* pass : {"ODc2NTQzMjE=", "87654321", "975310"}) secrets.push_back(password(pass));
  auto record = [](const char* kind, const std::string& key, const Value& value) {
    return std::string("INSERT INTO service_records (kind, owner, key, value) VALUES ('") + kind + "', '" +
           kMember + "', '" + key + "', '" + value.dump() + "');";
  };
  state_sql::run(
      stateFile,
      "CREATE TABLE users (mobileNo TEXT PRIMARY KEY, password TEXT, userName TEXT, realName TEXT,"
      " certType TEXT, certPid TEXT, email TEXT, userType TEXT, authenFlag TEXT, remark TEXT,"
      " vipCert TEXT, userIdentify TEXT, token TEXT, acctStatus TEXT,"
      " balance INTEGER NOT NULL DEFAULT 0, cashBalance INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE orders (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE, mobileNo TEXT,"
      " merchantId TEXT, productId TEXT, orderAmt INTEGER, realAmt INTEGER, orderDesc TEXT,"
      " orderRemark TEXT, payTool TEXT, status TEXT, payTransLogNo TEXT);"
      "CREATE TABLE service_records (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
      " owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
      "CREATE TABLE senior_cards (mobileNo TEXT PRIMARY KEY, account TEXT NOT NULL);"
      "CREATE TABLE bound_readers (mobileNo TEXT PRIMARY KEY, readers TEXT NOT NULL);"
      "INSERT INTO users (mobileNo, realName, certPid, authenFlag, vipCert, balance) VALUES ('" +
          std::string(kMember) + "', '张三', '" + kIdentity + "', '3', '1', 500);" +
          "INSERT INTO orders (orderId, mobileNo, merchantId, productId, orderAmt, realAmt, orderDesc, orderRemark,"
          " payTool, status) VALUES ('2024050600000001', '" + kMember + "', '0002000001', '0000000000', 100, 100, '" +
          kRepaidCard + "', '', 'card', 'paid');" +
          "INSERT INTO senior_cards (mobileNo, account) VALUES ('" + kMember + "', '" + kSeniorCard + "');" +
          record("linkMan", "", {{"CNAME", "李四"}, {"PID", kLinkManIdentity}}) +
          record("trainOrder", "T20240506000001", {{"ORDERID", "T20240506000001"}, {"PASSENGERS", passengers}}) +
          record("flightOrder", "F20240506000001", {{"ORDERID", "F20240506000001"}, {"PASSENGER_DATA", flyers}}) +
          record("paidEffect", "2024050600000001", {{"kind", "repayment"}, {"cardNo", kRepaidCard}}) +
          record("paidEffect", "2024050600000002", {{"kind", "transfer"}, {"payeeCardNo", kTransferCards[0]}}) +
          "INSERT INTO service_records (kind, owner, key, value) VALUES ('creditPayMode', '', '" + kRepaidCard +
          "', '{\"payMode\":\"01\"}');" +
          record("voucher", "JD", voucher) + record("shoppingCards", "YS2024050600000003", keptCards) +
          record("tradeRecord", "000001",
                 {{"transName", "预付卡合并"}, {"payType", "预付卡"}, {"account", kMergedCard}}) +
          "INSERT INTO service_records (kind, owner, key, value) VALUES ('prepaidCard', '', '" + kPrepaidCard +
          "', '" + Value{{"cardNo", kPrepaidCard}, {"cardPassword", kPrepaidPassword}, {"cardType", "01"},
                         {"cardAlias", "礼品卡"}, {"balance", 500}}.dump() + "');" +
          "INSERT INTO bound_readers (mobileNo, readers) VALUES ('" + kMember + "', '" +
          Value::array({{{"terminalId", "ORIN0001"},
                         {"bindCards", Value::array({{{"bankId", "102"}, {"cardNo", kReaderCard}}})}}}).dump() +
          "');");
  ASSERT_FALSE(secret_search::findSecrets(folderPlaces(folder), secrets).empty()) << "the earlier state holds them";

  startWithState();
  if (HasFatalFailure()) return;
  auto control = [&](const char* what) { return server.control({{"get", what}, {"mobile", kMember}})[what]; };
  env.advance(1);
  const Value mode = send({{"application", "QueryCreditInfo"}, {"mobileNo", kMember}, {"realName", "张三"},
                           {"accountNo", kRepaidCard}});
  env.advance(1);
  const Value senior = send({{"application", "SeniorRealNameAuth"}, {"mobileNo", kMember}});
  const struct {
    const char* what;
    Value shown;
    Value expected;
  } cases[] = {
      {"the member's identity", user()["certPid"], kIdentity},
      {"the repaid card in its order", orderNamed(server.control({{"get", "orders"}})["orders"], "2024050600000001")["orderDesc"],
       kRepaidCard},
      {"a frequent passenger's identity", control("linkMen")[0]["PID"], kLinkManIdentity},
      {"a train traveller's identity", control("trainOrders")[0]["PASSENGERS"][0]["PID"], kTrainTraveller},
      {"a flight passenger's identity", control("flightOrders")[0]["PASSENGER_DATA"][0]["CARD_NO"], kFlightPassenger},
      {"the repaid card in its effect", control("paidEffects")[0]["cardNo"], kRepaidCard},
      {"the payee card in its effect", control("paidEffects")[1]["payeeCardNo"], kTransferCards[0]},
      {"the credit card told of", mode["payMode"], "01"},
      {"the senior certification's card", Value(senior.dump().find(kSeniorCard) != std::string::npos), true},
      {"the voucher", vouchers()["records"][0], voucher},
      {"the shopping cards", shoppingCards("YS2024050600000003#20240506#100001")["records"], keptCards["records"]},
      {"the prepaid card merged", control("tradeRecords")[0]["account"], "************5678"},
      {"the reader's card", readers()[0]["bindCards"][0]["cardNo"], "622202*********3445"},
      {"the prepaid card bound by its number", bindPrepaidCard(kPrepaidCard)["respCode"], "0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;
  EXPECT_EQ(onPrepaidCard("UserCardBalanceEnquiry", platform::text::split(prepaidCards().at(0), ",").at(0), "1234")
                ["cardNo"],
            kPrepaidCard);
  server.stop();
  EXPECT_EQ(secret_search::findSecrets(folderPlaces(folder), secrets), std::vector<std::string>());
  restart();
  EXPECT_EQ(user()["certPid"], kIdentity) << "converted once, opened again";
}

}  // namespace sealed_numbers_test
