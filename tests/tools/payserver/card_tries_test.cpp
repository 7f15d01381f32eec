// The wrong PINs and card passwords of a card at the stand-in payment
// server, counted as an issuer counts them, per channel: the PINs keyed at
// the cardholder's reader (the reader payment and the balance enquiry)
// count per card, and three wrong in a row lock the card for a day on
// every road, card-not-present among them; the card-not-present passwords
// count per card and holder's elements as the request states them, and
// three wrong in a row lock out whoever states those elements, never the
// card at the reader, so that a stranger who knows the member's card
// number cannot stop the member's card there; ten wrong ones of the card,
// whatever elements are stated, lock all its card-not-present payments
// for a day, so that made-up elements buy no more guesses. A right one
// before the lock clears its count (not the card's card-not-present
// total); a payment sent again is answered as the first time
// and not counted again. A prepaid card's password at binding is counted
// alike, and a number no card has is answered as an issued one. A reader
// record made up from a card's number proves no card and counts no PIN
// against it; failed card verification values count against the sender.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/reader_card_records.h"
#include "tests/tools/payserver/secret_search.h"
#include "tests/tools/payserver/state_sql.h"
#include "tools/payserver/cards/test_cards.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

std::string hmacSha256(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &length);
  return std::string(reinterpret_cast<const char*>(mac), length);
}

// HMAC-SHA256 under one key, its padded key hashed once: a search that
// tries many texts under a key costs four compressions a text.
class KeyedHash {
 public:
  explicit KeyedHash(const std::string& key) {
    unsigned char inner[64] = {}, outer[64] = {};
    std::copy(key.begin(), key.end(), inner);  // keys of 32 bytes only
    std::copy(key.begin(), key.end(), outer);
    for (int i = 0; i < 64; ++i) {
      inner[i] ^= 0x36;
      outer[i] ^= 0x5c;
    }
    EVP_DigestInit_ex(inner_, EVP_sha256(), nullptr);
    EVP_DigestUpdate(inner_, inner, sizeof inner);
    EVP_DigestInit_ex(outer_, EVP_sha256(), nullptr);
    EVP_DigestUpdate(outer_, outer, sizeof outer);
  }
  ~KeyedHash() {
    EVP_MD_CTX_free(inner_);
    EVP_MD_CTX_free(outer_);
    EVP_MD_CTX_free(work_);
  }
  KeyedHash(const KeyedHash&) = delete;
  KeyedHash& operator=(const KeyedHash&) = delete;

  std::string of(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX_copy_ex(work_, inner_);
    EVP_DigestUpdate(work_, text.data(), text.size());
    EVP_DigestFinal_ex(work_, digest, &length);
    EVP_MD_CTX_copy_ex(work_, outer_);
    EVP_DigestUpdate(work_, digest, length);
    EVP_DigestFinal_ex(work_, digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
  }

 private:
  EVP_MD_CTX* inner_ = EVP_MD_CTX_new();
  EVP_MD_CTX* outer_ = EVP_MD_CTX_new();
  EVP_MD_CTX* work_ = EVP_MD_CTX_new();
};

// Whether the state's cells give a card number back by its keyed hash:
// every 32-byte value a cell holds (as bytes or hex) is tried as a key, on
// every number that shares the card's number but its last four digits
// (the card among them), in each form a bank might hash it in (alone, as
// a prepaid card, as the counter's subject of each card kind, with the
// holder's elements the tests state), against every cell's 32-byte value.
// Answers the numbers found.
std::vector<std::string> cardsFoundByHash(const std::vector<secret_search::Place>& cells,
                                          const std::string& card,
                                          const std::vector<std::string>& holders) {
  std::set<std::string> values;  // every 32-byte value: a key tried, a hash looked for
  for (const auto& cell : cells) {
    if (cell.bytes.size() == 32) values.insert(cell.bytes);
    if (auto decoded = platform::bytes::hexDecode(cell.bytes); decoded && decoded->size() == 32)
      values.emplace(decoded->begin(), decoded->end());
  }
  // The numbers are shared out among four threads, each with keys of its
  // own.
  const std::string prefix = card.substr(0, card.size() - 4);
  constexpr int kThreads = 4;
  std::vector<std::string> foundBy[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<KeyedHash>> keys;
      for (const auto& value : values) keys.push_back(std::make_unique<KeyedHash>(value));
      for (int last = t; last < 10000; last += kThreads) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", last);
        const std::string number = prefix + digits;
        std::vector<std::string> texts = {number, "prepaid " + number};
        for (const char* kind : {"cardAtReader", "cardNotPresent", "cardNotPresentTotal", "prepaidCard"})
          texts.push_back(std::string("tries ") + kind + '\0' + number);
        for (const auto& holder : holders)
          texts.push_back(std::string("tries cardNotPresent") + '\0' + number + "|" + holder);
        bool hit = false;
        for (const auto& key : keys) {
          for (const auto& text : texts) hit = hit || values.count(key->of(text)) > 0;
        }
        if (hit) foundBy[t].push_back(number);
      }
    });
  }
  std::vector<std::string> found;
  for (int t = 0; t < kThreads; ++t) {
    threads[t].join();
    found.insert(found.end(), foundBy[t].begin(), foundBy[t].end());
  }
  return found;
}

// What earlier versions kept of wrong tries: a number's password and codes
// in a table, the cards' in another, by HMAC-SHA256 of the number under a
// key kept beside them. `cardRows`: the text hashed (a card number, or
// "prepaid " and a prepaid card's) and its wrong tries, the last at `at`.
std::string earlierTries(const std::string& key, const std::vector<std::pair<std::string, int>>& cardRows,
                         const std::string& passwordMobile, double at) {
  const std::string when = std::to_string(at);
  std::string sql =
      "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "INSERT INTO meta VALUES ('cardTriesKey', '" + platform::bytes::hexEncode(key) + "');"
      "CREATE TABLE card_tries (card TEXT PRIMARY KEY, tries INTEGER NOT NULL, lastWrongAt REAL NOT NULL);"
      "CREATE TABLE wrong_tries (mobileNo TEXT NOT NULL, secret TEXT NOT NULL, tries INTEGER NOT NULL,"
      " lastWrongAt REAL NOT NULL, PRIMARY KEY (mobileNo, secret));"
      "INSERT INTO wrong_tries VALUES ('" + passwordMobile + "', 'password', 5, " + when + ");";
  for (const auto& [text, tries] : cardRows)
    sql += "INSERT INTO card_tries VALUES ('" + platform::bytes::hexEncode(hmacSha256(key, text)) + "', " +
           std::to_string(tries) + ", " + when + ");";
  return sql;
}

class CardTriesTest : public payment_fixture::PaymentTest {
 protected:
  static constexpr const char* kLockedDesc = "密码错误次数超限，该卡已暂停使用，请24小时后再试";
  // The card-not-present locks' words: the card's total used up, by
  // whoever gave the wrong passwords (the cardholder may have typed none),
  // and the stated elements' count used up. Both tell that the reader
  // still pays.
  static constexpr const char* kNotPresentPausedDesc =
      "该卡近期无卡支付密码错误次数过多，无卡支付已暂停24小时；刷卡支付不受影响";
  // A reader record that does not prove its card, and the sender's failed
  // proofs used up.
  static constexpr const char* kCardNotProvenDesc = "无法确认卡片信息来自读卡器，请重新刷卡或插卡";
  static constexpr const char* kCardProofsLockedDesc = "卡片校验失败次数过多，本账户的刷卡交易已暂停24小时";
  static constexpr const char* kStatedPausedDesc =
      "以所填持卡人信息进行的无卡支付密码错误次数过多，已暂停24小时；刷卡支付不受影响";
  static constexpr double kDay = 24 * 60 * 60;

  // A test card: its number, a reader's record of it whose PIN the phone
  // takes, and its PIN.
  struct Card {
    const char* number;
    const char* record;
    const char* pin;
  };
  // The Tavro 1 reader's swipe and the EMV audio reader's chip record.
  static constexpr Card kSwipedCard{"6222021234567890", reader_card_records::kTavroPlain, "123456"};
  static constexpr Card kChipCard{"6217001234567890", reader_card_records::kEmvChip, "123456"};

  // The ways a card's secret reaches the server: the card-not-present
  // form's text, the reader payment's PIN, the balance enquiry's PIN; and
  // the form's credit-card text, which carries no password (the secret
  // given is not sent).
  enum class Road { Text, Reader, Balance, CreditText };

  // Someone who pays: his account, and the name and identity number his
  // card-not-present texts state.
  struct Payer {
    const char* mobileNo;
    const char* name;
    const char* identityNumber;
  };
  static constexpr Payer kMemberPayer{kMember, "张三", "110101199003071234"};
  // A stranger with an account of his own, who knows the member's card
  // number and nothing else of the card.
  static constexpr Payer kStranger{"13900139000", "李四", "110101198507154321"};

  // Sends the card's secret by the road for the order, as a new payment
  // (a log number of its own) unless `logNo` is given.
  Value tryCard(Road road, const Card& card, const std::string& orderId, const std::string& secret,
                std::string logNo = {}) {
    return tryCardAs(kMemberPayer, road, card, orderId, secret, std::move(logNo));
  }
  Value tryCardAs(const Payer& payer, Road road, const Card& card, const std::string& orderId,
                  const std::string& secret, std::string logNo = {}) {
    if (logNo.empty()) logNo = nextLogNo();
    const std::string mobileNo = payer.mobileNo;
    const std::string stated = mobileNo + "|" + payer.name + "|" + payer.identityNumber;
    switch (road) {
      case Road::Text:
      case Road::CreditText:
        return send({{"application", "HXNoCardPay"}, {"mobileNo", mobileNo},
                     {"merchantId", "0001000001"},   {"productId", "0000000000"},
                     {"orderAmt", "1000"},           {"orderId", orderId},
                     {"orderDesc", "d"},             {"transLogNo", logNo},
                     {"appUser", "orin"},
                     {"cardInfo", encryptedCardText(road == Road::Text
                                                        ? stated + "|1|" + card.number + "|" + secret
                                                        : stated + "|2|" + card.number + "|123|1228")}});
      case Road::Reader:
        return send({{"application", "TivoxCardPay"}, {"mobileNo", mobileNo},
                     {"cardInfo", card.record},       {"cardPassword", secret},
                     {"merchantId", "0001000001"},    {"productId", "0000000000"},
                     {"orderAmt", "1000"},            {"orderId", orderId},
                     {"transLogNo", logNo},           {"encodetype", "bankpassword"}});
      case Road::Balance:
        return send({{"application", "BankCardBalance"}, {"mobileNo", mobileNo},
                     {"cardInfo", card.record},          {"cardPassword", secret},
                     {"transLogNo", logNo},              {"orderId", "0000000000000000"},
                     {"encodetype", "bankpassword"}});
    }
    return Value();
  }

  // One try of the swiped card with its right secret, by a payer and road,
  // on an order of the payer's own.
  struct Try {
    const char* name;
    Payer payer;
    Road road;
    const char* respCode;
    // A lock's words (kLockedDesc when none is given).
    const char* lockWords = nullptr;
  };
  // Each try answered as it says, a lock with the lock's words, and its
  // order paid only when the try was.
  void expectAnswers(const std::vector<Try>& tries) {
    for (const auto& t : tries) {
      SCOPED_TRACE(t.name);
      const bool stranger = std::string(t.payer.mobileNo) == kStranger.mobileNo;
      signIn({{"mobileNo", t.payer.mobileNo}});
      const std::string orderId = stranger ? strangersOrder() : registerOrder(1000);
      const Value answer = tryCardAs(t.payer, t.road, kSwipedCard, orderId, kSwipedCard.pin);
      EXPECT_EQ(code(answer), t.respCode) << answer.dump();
      if (std::string(t.respCode) == "0038") {
        EXPECT_EQ(desc(answer), t.lockWords ? t.lockWords : kLockedDesc);
      }
      if (t.road != Road::Balance) {
        EXPECT_EQ(orderStatus(orderId), std::string(t.respCode) == "0000" ? "paid" : "created");
      }
    }
  }

  // The card text encrypted under the server's card-not-present key, once
  // per text: a payment sent again carries the text it was sent with, as
  // the application's repeats do.
  std::string encryptedCardText(const std::string& text) {
    auto& encrypted = encryptedTexts_[text];
    if (encrypted.empty()) {
      auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
      EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
      encrypted = server::crypto::RSAEnc::encryptString(text, pem.value_or("")).value_or("");
    }
    return encrypted;
  }
  std::map<std::string, std::string> encryptedTexts_;

  std::string nextLogNo() {
    char text[8];
    std::snprintf(text, sizeof text, "%06d", ++logNo_ % 1000000);
    return text;
  }

  // The member's balance, the orders, the member's prepaid cards, merged
  // account and transaction records.
  Value books() {
    return {server.control({{"get", "user"}, {"mobile", kMember}})["user"],
            server.control({{"get", "orders"}})["orders"],
            server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"],
            server.control({{"get", "mergedAccount"}, {"mobile", kMember}})["balance"],
            server.control({{"get", "tradeRecords"}, {"mobile", kMember}})["tradeRecords"]};
  }

  static std::string code(const Value& answer) { return platform::stringOf(answer, "respCode"); }
  static std::string desc(const Value& answer) { return platform::stringOf(answer, "respDesc"); }

  // The server again, on the same port, with the state file; the member
  // signed in there.
  void restartWithState(const std::string& file) {
    server.stop();
    PayServerProcess::Options options;
    options.port = server.port();
    options.stateFile = file;
    ASSERT_TRUE(server.start(options)) << server.lastError();
    signIn({{"mobileNo", kMember}, {"password", payment_fixture::kPassword}, {"balance", payment_fixture::kBalance}});
  }

  // The cells of a copy of the running server's state (the file and its
  // write-ahead log, copied as they stand).
  std::vector<secret_search::Place> copiedStateCells(const std::string& file) {
    const std::string copy = env.dataRoot() + "/copied-state.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
    std::filesystem::copy_file(file, copy);
    if (std::filesystem::exists(file + "-wal")) std::filesystem::copy_file(file + "-wal", copy + "-wal");
    std::string error;
    auto cells = secret_search::stateCells(copy, &error);
    EXPECT_TRUE(error.empty()) << error;
    return cells;
  }

  void signInStranger() {
    signIn({{"mobileNo", kStranger.mobileNo}, {"password", "xyz789"}, {"realName", kStranger.name},
            {"certPid", kStranger.identityNumber}, {"balance", 1000}});
  }

  // An order of the stranger's, signed in as him.
  std::string strangersOrder() {
    const Value answer = send({{"application", "RequestOrder"}, {"merchantId", "0001000001"},
                               {"mobileNo", kStranger.mobileNo}, {"productId", "0000000000"},
                               {"orderAmt", "1000"}, {"orderDesc", "d"}, {"orderRemark", ""},
                               {"payTool", ""}});
    EXPECT_EQ(code(answer), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  }

  Value bindPrepaidCard(const std::string& cardNo, const std::string& password) {
    env.advance(1);
    return send({{"application", "UserCardBind"}, {"mobileNo", kMember}, {"cardNo", cardNo},
                 {"cardPassword", password}});
  }

  Value signInAs(const std::string& mobileNo, const std::string& password) {
    env.advance(1);
    return send({{"application", "UserLogin"}, {"mobileNo", mobileNo}, {"password", password},
                 {"token", "0000"},            {"phone", mobileNo},       {"encodetype", "userpassword"}});
  }

  int logNo_ = 100;
};

TEST_F(CardTriesTest, ThreeWrongInARowLockTheirChannelForADay) {
  struct Case {
    const char* name;
    Card card;
    Road road;                 // where the wrong ones come
    std::vector<Road> locked;  // the other roads the lock stops
    std::vector<Road> open;    // the roads that still take the right secret
    const char* lockWords;     // what the lock answers on the road
  } cases[] = {
      {"PINs typed for a reader's chip card", kChipCard, Road::Reader, {Road::Text, Road::Balance}, {},
       kLockedDesc},
      {"PINs of balance enquiries", kSwipedCard, Road::Balance, {Road::Text, Road::Reader}, {}, kLockedDesc},
      {"the member's card-not-present passwords", kSwipedCard, Road::Text, {}, {Road::Reader, Road::Balance},
       kStatedPausedDesc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string orderId = registerOrder(1000);
    const Value before = books();
    for (int i = 1; i <= 10; ++i) {
      SCOPED_TRACE(i);
      const Value wrong = tryCard(c.road, c.card, orderId, "654321");
      EXPECT_EQ(code(wrong), i < 3 ? "0055" : "0038") << wrong.dump();
      EXPECT_EQ(desc(wrong), i < 3 ? "密码错误" : c.lockWords);
    }
    const Value right = tryCard(c.road, c.card, orderId, c.card.pin);
    EXPECT_EQ(code(right), "0038") << "the right one too: " << right.dump();
    EXPECT_EQ(desc(right), c.lockWords);
    for (Road other : c.locked) {
      const Value elsewhere = tryCard(other, c.card, orderId, c.card.pin);
      EXPECT_EQ(code(elsewhere), "0038") << "a card locked at the reader is locked everywhere: "
                                         << elsewhere.dump();
    }
    EXPECT_EQ(books(), before) << "no money moved, the order unpaid";
    for (Road other : c.open) {
      const Value elsewhere = tryCard(other, c.card, registerOrder(1000), c.card.pin);
      EXPECT_EQ(code(elsewhere), "0000") << "another channel's count: " << elsewhere.dump();
    }
    EXPECT_EQ(code(tryCard(c.road, c.card, orderId, c.card.pin)), "0038")
        << "a right one elsewhere does not clear the lock";

    server_clock::moveOn(env, server, kDay - 60);
    EXPECT_EQ(code(tryCard(c.road, c.card, orderId, c.card.pin)), "0038") << "a minute before the day is out";
    server_clock::moveOn(env, server, 60);
    const Value paid = tryCard(c.road, c.card, orderId, c.card.pin);
    EXPECT_EQ(code(paid), "0000") << "a day after the third wrong one: " << paid.dump();
    if (c.road != Road::Balance) {
      EXPECT_EQ(orderStatus(orderId), "paid");
    }
  }
}

TEST_F(CardTriesTest, AStrangerWithTheMembersCardNumberLocksOutHimselfNotTheMembersCard) {
  signInStranger();
  const std::string his = strangersOrder();
  for (int i = 1; i <= 3; ++i) {
    const Value wrong = tryCardAs(kStranger, Road::Text, kSwipedCard, his, "65432" + std::to_string(i));
    EXPECT_EQ(code(wrong), i < 3 ? "0055" : "0038") << i << wrong.dump();
  }
  expectAnswers({
      {"the stranger's next try, with the right password", kStranger, Road::Text, "0038", kStatedPausedDesc},
      {"the member's reader payment", kMemberPayer, Road::Reader, "0000"},
      {"the member's balance enquiry", kMemberPayer, Road::Balance, "0000"},
      {"the member's own card-not-present payment", kMemberPayer, Road::Text, "0000"},
      {"the stranger again, after the member's payments", kStranger, Road::Text, "0038", kStatedPausedDesc},
  });
  signIn({{"mobileNo", kStranger.mobileNo}});
  server_clock::moveOn(env, server, kDay);
  const std::string later = strangersOrder();
  EXPECT_EQ(code(tryCardAs(kStranger, Road::Text, kSwipedCard, later, kSwipedCard.pin)), "0000")
      << "his lock lasts a day";
}

// A record made up from the member's card number (the old firmware's
// layout, the number and an expiry date, as a stranger writes it), or with
// a track whose card verification value he guessed: refused for what it
// is before any PIN is compared, so three of them with wrong PINs leave
// the member's card as it was. Failed values count against the sender's
// account: the third stops his reader payments of the stand-in's cards for
// a day, the member's go on.
TEST_F(CardTriesTest, AMadeUpReaderRecordCountsNoPinAgainstTheMembersCard) {
  const std::string number = "6222021234567890123";
  const Card member{number.c_str(), reader_card_records::kOldEmvStripe, "123456"};
  const std::string madeUp = "FF" + number + "2512F";
  const Card bare{number.c_str(), madeUp.c_str(), "123456"};
  signInStranger();
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const Value forged = tryCardAs(kStranger, Road::Reader, bare, strangersOrder(), "65432" + std::to_string(i));
    EXPECT_EQ(code(forged), "0082") << forged.dump();
    EXPECT_EQ(desc(forged), kCardNotProvenDesc);
  }
  const Value balance = tryCardAs(kStranger, Road::Balance, bare, "", "654321");
  EXPECT_EQ(code(balance), "0082") << "nor on a balance enquiry: " << balance.dump();
  const std::string his = strangersOrder();
  EXPECT_EQ(code(tryCardAs(kStranger, Road::Reader, bare, his, bare.pin)), "0082") << "the right PIN pays nothing";
  EXPECT_EQ(orderStatus(his), "created");
  signIn({{"mobileNo", kMember}});
  const std::string orderId = registerOrder(1000);
  const Value paid = tryCard(Road::Reader, member, orderId, member.pin);
  EXPECT_EQ(code(paid), "0000") << "the member's reader payment with the right PIN: " << paid.dump();
  EXPECT_EQ(orderStatus(orderId), "paid");
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(code(tryCard(Road::Reader, member, registerOrder(1000), "654321")), "0055");
  EXPECT_EQ(code(tryCard(Road::Reader, member, registerOrder(1000), member.pin)), "0000")
      << "the member's own two slips are his card's, none of the stranger's";
}

// A record whose card verification value holds, of a card that expired,
// of a month 13 or of a service code no card is issued with (ISO 7813
// reserves 9 as its second and third digits), is refused as the card's
// bank refuses it, before any PIN is compared: at the reader and on a
// balance enquiry, with the right PIN and with wrong ones, nothing moves
// and nothing is counted, so the card's right PIN still pays afterwards and
// its own wrong ones count from none. A credit card's card-not-present text
// (its expiry date as MMYY) is refused alike.
TEST_F(CardTriesTest, AnExpiredOrImpossibleCardIsRefusedBeforeAnyPinCounts) {
  const std::string number = "6222021234567890123";
  // The old firmware's layout of a track the issuer wrote, its value good.
  auto issued = [&](const char* expiry, const char* serviceCode) {
    return "FF" + payserver::cards::issuedTrack2(number, expiry, serviceCode, 'D') + "F";
  };
  struct Case {
    const char* name;
    std::string record;
    const char* respCode;
    const char* respDesc;
  };
  const Case cases[] = {
      {"expired in October 2010", issued("1001", "201"), "0054", "卡片已过期"},
      {"a month 13", issued("2813", "201"), "0014", "卡片有效期有误"},
      {"the service code 999", issued("2812", "999"), "0014", "卡片服务代码有误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Card card{number.c_str(), c.record.c_str(), "123456"};
    for (const char* pin : {"654321", "654322", "654323", "123456"}) {
      const std::string orderId = registerOrder(1000);
      const Value paid = tryCard(Road::Reader, card, orderId, pin);
      EXPECT_EQ(code(paid), c.respCode) << paid.dump();
      EXPECT_EQ(desc(paid), c.respDesc);
      EXPECT_EQ(orderStatus(orderId), "created");
    }
    EXPECT_EQ(code(tryCard(Road::Balance, card, "", "654321")), c.respCode);
    EXPECT_EQ(server.control({{"get", "log"}})["log"].back()["card"]["proof"], "card") << "its value held";
  }
  const Card good{number.c_str(), reader_card_records::kOldEmvStripe, "123456"};
  EXPECT_EQ(code(tryCard(Road::Reader, good, registerOrder(1000), good.pin)), "0000") << "not locked";
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(code(tryCard(Road::Reader, good, registerOrder(1000), "654321")), "0055");
  EXPECT_EQ(code(tryCard(Road::Reader, good, registerOrder(1000), good.pin)), "0000")
      << "its own two slips are all its count holds";

  auto creditText = [&](const std::string& orderId, const char* mmyy) {
    return send({{"application", "HXNoCardPay"}, {"mobileNo", kMember},
                 {"merchantId", "0001000001"},   {"productId", "0000000000"},
                 {"orderAmt", "1000"},           {"orderId", orderId},
                 {"orderDesc", "d"},             {"transLogNo", nextLogNo()},
                 {"appUser", "orin"},
                 {"cardInfo", encryptedCardText(std::string("13800138000|张三|110101199003071234|2|") + number +
                                                "|123|" + mmyy)}});
  };
  const struct {
    const char* mmyy;
    const char* respCode;
  } texts[] = {{"1010", "0054"}, {"1328", "0014"}, {"1228", "0000"}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.mmyy);
    const std::string orderId = registerOrder(1000);
    EXPECT_EQ(code(creditText(orderId, t.mmyy)), t.respCode);
    EXPECT_EQ(orderStatus(orderId), std::string(t.respCode) == "0000" ? "paid" : "created");
  }
}

// A card is good through the last day of its expiry month by the bank's
// clock, and expired from the first of the next.
TEST_F(CardTriesTest, ACardExpiresWhenTheBanksClockLeavesItsExpiryMonth) {
  const std::string number = "6222021234567890123";
  const std::string record = "FF" + payserver::cards::issuedTrack2(number, "2405", "201", 'D') + "F";
  const Card card{number.c_str(), record.c_str(), "123456"};
  const std::string now = registerOrder(1000);
  EXPECT_EQ(code(tryCard(Road::Reader, card, now, card.pin)), "0000") << "in May 2024";
  server_clock::moveOn(env, server, 26 * kDay);  // 1 June
  signIn({{"mobileNo", kMember}});
  const std::string later = registerOrder(1000);
  EXPECT_EQ(code(tryCard(Road::Reader, card, later, card.pin)), "0054") << "in June";
  EXPECT_EQ(orderStatus(later), "created");
}

TEST_F(CardTriesTest, FailedCardProofsCountAgainstTheSenderNeverTheCard) {
  const std::string number = "6222021234567890123";
  const std::string issued = payserver::cards::issuedTrack2(number, "2512", "201", 'D');
  const std::string value = issued.substr(number.size() + 8, 3);
  // The track with another value in its place, the old firmware's layout.
  auto guessed = [&](int n) {
    const std::string digits = std::to_string(1000 + (std::stoi(value) + n) % 1000).substr(1);
    return "FF" + number + "D2512201" + digits + "00000F";
  };
  std::vector<std::string> records = {guessed(1), guessed(2), guessed(3), guessed(4)};
  signInStranger();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Card card{number.c_str(), records[i].c_str(), "123456"};
    const Value forged = tryCardAs(kStranger, Road::Reader, card, strangersOrder(), "654321");
    EXPECT_EQ(code(forged), "0082") << forged.dump();
    EXPECT_EQ(desc(forged), i < 2 ? kCardNotProvenDesc : kCardProofsLockedDesc);
  }
  const Card real{number.c_str(), reader_card_records::kOldEmvStripe, "123456"};
  const std::string his = strangersOrder();
  const Value stopped = tryCardAs(kStranger, Road::Reader, real, his, "123456");
  EXPECT_EQ(desc(stopped), kCardProofsLockedDesc)
      << "a right value does not buy the sender more guesses: " << stopped.dump();
  EXPECT_EQ(orderStatus(his), "created");

  signIn({{"mobileNo", kMember}});
  const std::string orderId = registerOrder(1000);
  EXPECT_EQ(code(tryCard(Road::Reader, real, orderId, real.pin)), "0000") << "the member's card pays";
  EXPECT_EQ(code(tryCard(Road::Text, kSwipedCard, registerOrder(1000), kSwipedCard.pin)), "0000");

  server_clock::moveOn(env, server, kDay);
  signIn({{"mobileNo", kStranger.mobileNo}});
  const Card next{number.c_str(), records[3].c_str(), "123456"};
  const Value anew = tryCardAs(kStranger, Road::Reader, next, strangersOrder(), "654321");
  EXPECT_EQ(desc(anew), kCardNotProvenDesc) << "a day later his count starts anew: " << anew.dump();
}

TEST_F(CardTriesTest, AStrangerWhoMakesUpElementsIsStoppedByTheCardsTotalNeverTheReader) {
  // Names and identity numbers the stranger makes up, a pair of tries each.
  std::vector<std::pair<std::string, std::string>> madeUp;
  for (int n = 0; n < 8; ++n)
    madeUp.emplace_back("王" + std::to_string(n), "11010119900101" + std::to_string(1000 + n));
  auto stating = [&](int n) { return Payer{kStranger.mobileNo, madeUp[n].first.c_str(), madeUp[n].second.c_str()}; };
  signInStranger();
  const std::string his = strangersOrder();
  auto wrongOnes = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      SCOPED_TRACE(i);
      const Value wrong =
          tryCardAs(stating((i - 1) / 2), Road::Text, kSwipedCard, his, "65432" + std::to_string(i % 10));
      EXPECT_EQ(code(wrong), i < 10 ? "0055" : "0038") << wrong.dump();
      EXPECT_EQ(desc(wrong), i < 10 ? "密码错误" : kNotPresentPausedDesc);
    }
  };
  wrongOnes(1, 8);
  signIn({{"mobileNo", kMember}});
  EXPECT_EQ(code(tryCard(Road::Text, kSwipedCard, registerOrder(1000), kSwipedCard.pin)), "0000")
      << "the member's right one within the total, which clears none of the stranger's";
  signIn({{"mobileNo", kStranger.mobileNo}});
  wrongOnes(9, 10);

  expectAnswers({
      {"the stranger with fresh elements and the right password", stating(5), Road::Text, "0038",
       kNotPresentPausedDesc},
      {"the stranger's credit-card text of the card", stating(6), Road::CreditText, "0038", kNotPresentPausedDesc},
      {"the member's own card-not-present payment, told the truth: paused, though he typed nothing wrong",
       kMemberPayer, Road::Text, "0038", kNotPresentPausedDesc},
      {"the member's reader payment with the right PIN", kMemberPayer, Road::Reader, "0000"},
      {"the member's balance enquiry", kMemberPayer, Road::Balance, "0000"},
  });

  // The day runs from the tenth wrong one; the tries refused since do not
  // lengthen it.
  signIn({{"mobileNo", kMember}});
  const std::string later = registerOrder(1000);
  server_clock::moveOn(env, server, kDay - 60);
  EXPECT_EQ(code(tryCard(Road::Text, kSwipedCard, later, kSwipedCard.pin)), "0038") << "a minute before the day is out";
  server_clock::moveOn(env, server, 60);
  const Value paid = tryCard(Road::Text, kSwipedCard, later, kSwipedCard.pin);
  EXPECT_EQ(code(paid), "0000") << "a day after the tenth wrong one: " << paid.dump();
  EXPECT_EQ(orderStatus(later), "paid");
  signIn({{"mobileNo", kStranger.mobileNo}});
  EXPECT_EQ(code(tryCardAs(stating(7), Road::Text, kSwipedCard, strangersOrder(), "654321")), "0055")
      << "his guesses are counted anew";
}

TEST_F(CardTriesTest, ARightOneWithinTheLimitClearsTheCount) {
  const struct {
    const char* name;
    Card card;
    Road road;
  } cases[] = {
      {"card-not-present passwords", kSwipedCard, Road::Text},
      {"PINs typed for a reader's chip card", kChipCard, Road::Reader},
      {"PINs of balance enquiries", kSwipedCard, Road::Balance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::string orderId = registerOrder(1000);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(code(tryCard(c.road, c.card, orderId, "654321")), "0055");
      const Value right = tryCard(c.road, c.card, orderId, c.card.pin);
      EXPECT_EQ(code(right), "0000") << right.dump();
    }
  }
}

TEST_F(CardTriesTest, APaymentSentAgainIsAnsweredAsTheFirstTimeAndNotCountedAgain) {
  for (Road road : {Road::Text, Road::Reader}) {
    const Card& card = road == Road::Text ? kSwipedCard : kChipCard;
    SCOPED_TRACE(card.number);
    const std::string orderId = registerOrder(1000);
    const std::string logNo = nextLogNo();
    const Value first = tryCard(road, card, orderId, "654321", logNo);
    ASSERT_EQ(code(first), "0055") << first.dump();
    for (int i = 0; i < 4; ++i) {
      env.advance(1);  // sent again later, signed anew
      EXPECT_EQ(tryCard(road, card, orderId, "654321", logNo), first);
    }
    EXPECT_EQ(code(tryCard(road, card, orderId, "654321")), "0055") << "the second wrong one";
    const Value right = tryCard(road, card, orderId, card.pin);
    EXPECT_EQ(code(right), "0000") << right.dump();
  }
}

TEST_F(CardTriesTest, APrepaidCardsPasswordLocksItsBindingAndANumberNoCardHasIsAnsweredAlike) {
  const Value issued = server.control({{"prepaidCard",
                                        {{"cardNo", "8800000000000002"},
                                         {"cardPassword", "123456"},
                                         {"cardType", "01"},
                                         {"cardAlias", "购物卡"},
                                         {"balance", 2000}}}});
  ASSERT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
  auto bind = [&](const std::string& cardNo, const std::string& password) {
    env.advance(1);
    return send({{"application", "UserCardBind"}, {"mobileNo", kMember}, {"cardNo", cardNo},
                 {"cardPassword", password}});
  };
  std::vector<Value> answers[2];
  const char* numbers[] = {"8800000000000002", "8800000000000003"};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(numbers[n]);
    const Value before = books();
    for (int i = 1; i <= 25; ++i) {
      const Value wrong = bind(numbers[n], "654321");
      EXPECT_EQ(code(wrong), i < 3 ? "0005" : "0038") << i << wrong.dump();
      EXPECT_EQ(desc(wrong), i < 3 ? "预付卡卡号或密码错误" : kLockedDesc);
      answers[n].push_back(wrong);
    }
    answers[n].push_back(bind(numbers[n], "123456"));
    EXPECT_EQ(code(answers[n].back()), "0038") << "the right one too";
    EXPECT_EQ(books(), before) << "not bound, its value where it was";

    server_clock::moveOn(env, server, kDay);
    answers[n].push_back(bind(numbers[n], "123456"));
  }
  EXPECT_EQ(code(answers[0].back()), "0000") << answers[0].back().dump();
  const Value cards = server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"];
  ASSERT_EQ(cards.size(), 1u) << cards.dump();
  EXPECT_EQ(platform::stringOf(cards[0], "cardNo"), "8800000000000002");
  EXPECT_EQ(platform::int64Of(cards[0], "balance"), 2000);

  EXPECT_EQ(desc(answers[1].back()), "预付卡卡号或密码错误");
  answers[0].pop_back();
  answers[1].pop_back();
  EXPECT_EQ(answers[1], answers[0]) << "the answers tell no number that is issued";
}

TEST_F(CardTriesTest, ACopyOfTheStateGivesNoCardNumberBack) {
  // The search finds what a state that keeps its key beside its hashes
  // gives away.
  const std::string earlier = env.dataRoot() + "/earlier.db";
  state_sql::run(earlier, earlierTries(std::string(32, '\x5c'), {{kSwipedCard.number, 2}}, "13700137000", env.now()));
  std::string error;
  const auto earlierCells = secret_search::stateCells(earlier, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(cardsFoundByHash(earlierCells, kSwipedCard.number, {}), std::vector<std::string>{kSwipedCard.number});

  // Wrong tries of the card in every channel, and of a prepaid card.
  const std::string file = env.dataRoot() + "/tries.db";
  restartWithState(file);
  signInStranger();
  for (int i = 0; i < 3; ++i) tryCardAs(kStranger, Road::Text, kSwipedCard, strangersOrder(), "654321");
  signIn({{"mobileNo", kMember}});
  EXPECT_EQ(code(tryCard(Road::Reader, kSwipedCard, registerOrder(1000), "654321")), "0055");
  EXPECT_EQ(code(tryCard(Road::Text, kSwipedCard, registerOrder(1000), "654321")), "0055");
  EXPECT_EQ(code(bindPrepaidCard("8800000000000002", "654321")), "0005");

  std::vector<secret_search::Place> places = copiedStateCells(file);
  int cardRows = 0;
  for (const auto& cell : places) {
    if (cell.name.rfind("tries.kind,", 0) == 0 && (cell.bytes.rfind("card", 0) == 0 || cell.bytes == "prepaidCard"))
      ++cardRows;
  }
  EXPECT_EQ(cardRows, 5) << "the stranger's, the member's at the reader and not present, the card's total "
                            "not present, the prepaid card's";
  const auto holders = {std::string(kStranger.name) + "|" + kStranger.identityNumber,
                        std::string(kMemberPayer.name) + "|" + kMemberPayer.identityNumber};
  EXPECT_EQ(cardsFoundByHash(places, kSwipedCard.number, holders), std::vector<std::string>{});
  for (auto& bytes : secret_search::stateFileBytes(env.dataRoot() + "/copied-state.db")) places.push_back(bytes);
  EXPECT_EQ(secret_search::findSecrets(places, {secret_search::cardNumber(kSwipedCard.number),
                                                secret_search::cardNumber("8800000000000002")}),
            std::vector<std::string>{});
}

TEST_F(CardTriesTest, AnEarlierStatesCountsCarryOverUntilTheyEndAndItsCardKeyWithThem) {
  const std::string file = env.dataRoot() + "/earlier-tries.db";
  const std::string key(32, '\x3a');
  state_sql::run(file, earlierTries(key,
                                    {{kChipCard.number, 3}, {kSwipedCard.number, 2}, {"prepaid 8800000000000009", 3}},
                                    "13700137000", env.now() - 60));
  restartWithState(file);
  const struct {
    const char* name;
    std::function<Value()> attempt;
    const char* respCode;
  } carried[] = {
      {"a number's locked password", [&] { return signInAs("13700137000", "abc123"); }, "0075"},
      {"a locked card at the reader", [&] { return tryCard(Road::Reader, kChipCard, registerOrder(1000), "123456"); },
       "0038"},
      {"a locked card not present", [&] { return tryCard(Road::Text, kChipCard, registerOrder(1000), "123456"); },
       "0038"},
      {"a locked prepaid card", [&] { return bindPrepaidCard("8800000000000009", "123456"); }, "0038"},
      {"a card two wrong PINs into its count, a third",
       [&] { return tryCard(Road::Reader, kSwipedCard, registerOrder(1000), "654321"); }, "0038"},
  };
  for (const auto& c : carried) {
    SCOPED_TRACE(c.name);
    const Value answer = c.attempt();
    EXPECT_EQ(code(answer), c.respCode) << answer.dump();
  }
  auto keeps = [&](const std::string& what) {
    for (const auto& cell : copiedStateCells(file)) {
      if (cell.bytes == what) return true;
    }
    return false;
  };
  EXPECT_TRUE(keeps("cardTriesKey")) << "kept while rows it reads count";

  server_clock::moveOn(env, server, kDay);
  EXPECT_EQ(code(tryCard(Road::Reader, kChipCard, registerOrder(1000), "654321")), "0055") << "a day later";
  EXPECT_FALSE(keeps("cardTriesKey"));
  EXPECT_FALSE(keeps(platform::bytes::hexEncode(key)));
  EXPECT_FALSE(keeps("cardBeforeChannels")) << "no row of the old key is left";
  EXPECT_EQ(code(tryCard(Road::Reader, kChipCard, registerOrder(1000), kChipCard.pin)), "0000");
}

}  // namespace
