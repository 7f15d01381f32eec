// No card number at the stand-in payment server, in any form, in its state
// file or its request log: after payments with the records of every reader
// family and card-not-present payments, and after a state of an earlier
// version, which kept each card payment's record, is opened.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/reader_card_records.h"
#include "tests/tools/payserver/secret_search.h"
#include "tools/payserver/model.h"

namespace {

using payment_fixture::kMember;
using platform::Value;
using namespace reader_card_records;

// Each test brings card data or passwords to the server, through requests or through a state file
// written by hand, and then searches what the server kept. The log is read over the control
// channel while the server runs; the state is read from its file. A search counts as passed when
// it returns an empty list, so the first test shows that the search does find what it should.
class CardDataAtRestTest : public payment_fixture::PaymentTest {
 protected:
  // The test cards (tools/payserver/cards/test_cards.cpp), whose numbers
  // the records and card texts below hold.
  static std::vector<secret_search::Secret> testCards() {
    // A card number used in a new record must be added here, or the searches below would not look
    // for it.
    std::vector<secret_search::Secret> cards;
    for (const char* number : {"6222021234567890", "6222021234567890123", "6217001234567890",
                               "6217001234567890123", "6222029876543210"})
      cards.push_back(secret_search::cardNumber(number));
    return cards;
  }

  // The server again, on the same port, with the state file; the member
  // signed in there.
  void startWithState() {
    // The running server is stopped first because the new one takes over its port. It gets the
    // member and balance again through `signIn`, as it starts from the state file alone.
    server.stop();
    PayServerProcess::Options options;
    options.port = server.port();
    options.stateFile = stateFile;
    // A failure here ends only this helper, so callers check `HasFatalFailure()` before going on.
    ASSERT_TRUE(server.start(options)) << server.lastError();
    signIn({{"mobileNo", kMember}, {"password", payment_fixture::kPassword}, {"balance", payment_fixture::kBalance}});
  }

  // The amount is fixed at 1000 and has to agree with the `registerOrder(1000)` of the callers.
  // The log number is left to the caller because some records are bound to it.
  Value payWithRecord(const std::string& orderId, const std::string& record, const std::string& pin,
                      const std::string& logNo) {
    return send({{"application", "TivoxCardPay"}, {"mobileNo", kMember},
                 {"cardInfo", record},            {"cardPassword", pin},
                 {"merchantId", "0001000001"},    {"productId", "0000000000"},
                 {"orderAmt", "1000"},            {"orderId", orderId},
                 {"transLogNo", logNo},           {"encodetype", "bankpassword"}});
  }

  // The card text is sent encrypted under the public key from the PKI directory. If the key is
  // missing or the encryption fails, `cardInfo` goes out empty and the test fails by its
  // expectations instead of crashing.
  Value payWithText(const std::string& orderId, const std::string& text) {
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
    return send({{"application", "HXNoCardPay"}, {"mobileNo", kMember},
                 {"merchantId", "0001000001"},   {"productId", "0000000000"},
                 {"orderAmt", "1000"},           {"orderId", orderId},
                 {"orderDesc", "d"},             {"appUser", "orin"},
                 {"cardInfo", server::crypto::RSAEnc::encryptString(text, pem.value_or("")).value_or("")}});
  }

  // Every cell of the stopped server's state file, and the file's bytes.
  std::vector<secret_search::Place> statePlaces() {
    std::string error;
    std::vector<secret_search::Place> places = secret_search::stateCells(stateFile, &error);
    EXPECT_TRUE(error.empty()) << error;
    // With nothing to search, the search would find nothing and the test would pass for the wrong
    // reason.
    EXPECT_FALSE(places.empty());
    // The raw bytes are searched besides the cells because SQLite can leave deleted content in
    // free pages or in its journal, where no query shows it.
    for (auto& bytes : secret_search::stateFileBytes(stateFile)) places.push_back(std::move(bytes));
    return places;
  }

  // Initialised from `env` of the base fixture, which is constructed before this member.
  std::string stateFile = env.dataRoot() + "/payserver.db";
};

// Proves the search itself: the empty results expected elsewhere mean something only if each form
// is found when it is there.
TEST_F(CardDataAtRestTest, TheSearchFindsEachFormTheRecordsHold) {
  const std::string oldEmv = kOldEmvStripe;
  // The first two characters of the record are no part of the hex that is decoded. A failed decode
  // gives an empty string, in which the case below finds nothing and so fails.
  const std::string oldEmvBytes =
      platform::bytes::toString(platform::bytes::hexDecode(oldEmv.substr(2)).value_or(platform::bytes::Bytes()));
  // Nineteen digits do not fill whole bytes. The 0 in front makes twenty, which moves each digit
  // by half a byte: 62 22 02 packed from the left becomes 06 22 20 here, so a search for one
  // packing misses the other.
  const std::string shifted = platform::bytes::toString(
      platform::bytes::hexDecode("06222021234567890123").value_or(platform::bytes::Bytes()));
  const struct {
    const char* name;
    std::string bytes;
    const char* found;
  } cases[] = {
      {"the old EMV reader's record", oldEmv, "card 6222021234567890123 as digits"},
      {"its bytes", oldEmvBytes, "card 6222021234567890123 as BCD packed from the left"},
      {"BCD with a 0 in front", shifted, "card 6222021234567890123 as BCD packed from the right"},
      {"the Tavro 1 reader's record", kTavroPlain, "card 6222021234567890 as ASCII hex"},
  };
  for (const auto& c : cases) {
    const auto found = secret_search::findSecrets({{c.name, c.bytes}}, testCards());
    // A find reads as the place's name, a colon and the form. Other finds in the same bytes are
    // allowed, so this looks for one entry and does not compare the whole list.
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(c.name) + ": " + c.found), found.end())
        << c.name;
  }
  // A masked number with its last four digits must not count as a find, since receipts are kept
  // with it.
  EXPECT_TRUE(secret_search::findSecrets({{"a receipt", "00持卡人卡号 ************0123"}}, testCards()).empty());
}

TEST_F(CardDataAtRestTest, AfterPaymentsOfEveryReaderNeitherTheStateNorTheLogHoldsACardNumber) {
  startWithState();
  if (HasFatalFailure()) return;
  // The terminal's records are bound to the first order of the day and
  // its log number.
  ASSERT_EQ(registerOrder(1000), kTerminalOrderId);
  // The order of the rows matters: the terminal's chip record is a repeat only because its stripe
  // payment went before. Names beginning with "terminal" also choose the numbering in the loop
  // below, so renaming a row can change what it sends.
  const struct {
    const char* reader;
    const char* record;
    const char* pin;
    const char* respCode;
  } cases[] = {
      {"terminal, stripe", kTerminalStripe, "000000", "0000"},
      // Under the stripe payment's numbering with another card: refused
      // as a repeat that asks for something else, its record logged.
      {"terminal, chip: sent again under the same numbering", kTerminalChip, "000000", "0091"},
      {"Tavro printing reader", kTavroPrinting, "000000", "0000"},
      {"Tavro 1 reader", kTavroPlain, "123456", "0000"},
      {"Tavro Bluetooth, stripe", kTavroBluetoothStripe, "000000", "0000"},
      {"Tavro Bluetooth, chip", kTavroBluetoothChip, "000000", "0000"},
      {"audio swiper", kSwiper, "123456", "0000"},
      {"EMV audio reader, stripe", kEmvStripe, "123456", "0000"},
      {"EMV audio reader, chip", kEmvChip, "123456", "0000"},
      {"old EMV reader, stripe", kOldEmvStripe, "123456", "0000"},
      {"old EMV reader, chip", kOldEmvChip, "123456", "0000"},
      {"PIN pad, stripe", kPadStripe, "000000", "0000"},
      {"PIN pad, chip", kPadChip, "000000", "0000"},
      {"PIN pad, chip, a wrong PIN keyed", kPadChipKeyed654321, "000000", "0055"},
      {"old pad, stripe", kOldPadStripe, "000000", "0000"},
      {"old pad, chip", kOldPadChip, "000000", "0000"},
  };
  // Raised before use, so the first reader other than the terminal pays under 000101. Each such
  // payment gets its own log number and is not taken for a repeat.
  int logNo = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    // The terminal's rows share the one order registered above, while the others each register a
    // new one.
    const bool terminal = std::string(c.reader).starts_with("terminal");
    const std::string orderId = terminal ? std::string(kTerminalOrderId) : registerOrder(1000);
    const Value answer =
        payWithRecord(orderId, c.record, c.pin, terminal ? kTerminalLogNumber : "000" + std::to_string(++logNo));
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
  }
  // Two shapes of the card-not-present text: they differ in the fourth part, and the second has
  // one part more at its end. Both cards are among `testCards()`.
  for (const char* text : {"13800138000|张三|110101199003071234|1|6222029876543210|888888",
                           "13800138000|张三|110101199003071234|2|6217001234567890123|123|1226"}) {
    const Value answer = payWithText(registerOrder(1000), text);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  }

  const Value log = server.control({{"get", "log"}});
  // A refused control request would hold no card number either, so the answer is checked before it
  // is searched.
  ASSERT_TRUE(platform::boolOf(log, "ok")) << log.dump();
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, testCards()),
            std::vector<std::string>());
  // The log had to be asked for before this stop; the state is read after it, once the server no
  // longer writes.
  server.stop();
  EXPECT_EQ(secret_search::findSecrets(statePlaces(), testCards()), std::vector<std::string>());
}

TEST_F(CardDataAtRestTest, AStateOfAnEarlierVersionKeepsOnlyTheMaskedNumberOfEachCardPayment) {
  // What the version before kept of each card payment: the reader's record.
  const struct {
    // Each row holds what is written into the old state and what the order must show once the
    // server has converted it.
    const char* orderId;
    const char* logNo;
    const char* record;
    const char* pinKind;
    Value cardKind;
    Value cardNumber;  // null: the record cannot be read
  } cases[] = {
      {kTerminalOrderId, kTerminalLogNumber, kTerminalStripe, "reader", "FB00", "************7890"},
      {"2024050600000002", "000042", kOldEmvStripe, "typed", "FF", "************0123"},
      {"2024050600000003", "000043", kTavroPlain, "typed", "FF00", "************7890"},
      {"2024050600000004", "000044", kTerminalChip, "reader", "FA00", Value()},  // bound to another payment
  };
  // The state file is written by hand, so no server may be using it meanwhile.
  server.stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(stateFile.c_str(), &db), SQLITE_OK);
  // Only the two tables this test fills are created; the server has to open a state that holds
  // nothing else.
  std::string earlier =
      "CREATE TABLE orders (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE, mobileNo TEXT,"
      " merchantId TEXT, productId TEXT, orderAmt INTEGER, realAmt INTEGER, orderDesc TEXT,"
      " orderRemark TEXT, payTool TEXT, status TEXT, payTransLogNo TEXT);"
      "CREATE TABLE service_records (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
      " owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);";
  for (const auto& c : cases) {
    const std::string printInfo = "00交易流水号 " + std::string(c.logNo);
    // The values are joined straight into the SQL, so none of them may contain a single quote.
    // `seq` is left out, and SQLite numbers the rows itself.
    earlier += std::string("INSERT INTO orders (orderId, mobileNo, merchantId, productId, orderAmt, realAmt,"
                           " orderDesc, orderRemark, payTool, status, payTransLogNo) VALUES ('") +
               c.orderId + "', '" + kMember + "', '0001000001', '0000000000', 1000, 1000, 'd', '', 'card', 'paid', '" +
               c.logNo + "');";
    // The old record is a JSON text under the order's id, with the full reader record in
    // `cardInfo`: the field that must be gone afterwards.
    earlier += std::string("INSERT INTO service_records (kind, owner, key, value) VALUES ('cardPayment', '") +
               kMember + "', '" + c.orderId + "', '" +
               Value{{"cardInfo", c.record}, {"pinKind", c.pinKind}, {"printInfo", printInfo}}.dump() + "');";
  }
  ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Closed before the server opens the same file, so that no lock is left in its way.
  sqlite3_close(db);

  // No sign-in is needed here, as the orders are read through the control channel alone. The same
  // options serve for the second start below.
  PayServerProcess::Options options;
  options.port = server.port();
  options.stateFile = stateFile;
  ASSERT_TRUE(server.start(options)) << server.lastError();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orderId);
    const Value order = server.control({{"order", c.orderId}})["order"];
    EXPECT_EQ(platform::stringOf(order, "status"), "paid") << order.dump();
    // A missing field reads as null here, so absent and null compare alike. The kind of card is
    // expected even for the record whose number could not be read.
    EXPECT_EQ(order.value("cardKind", Value()), c.cardKind) << order.dump();
    EXPECT_EQ(order.value("cardNumber", Value()), c.cardNumber);
    // An unreadable record leaves a note in place of its number; a readable one has no such note.
    // The record of order 2024050600000004 is the terminal's chip record, made for another order
    // and log number, so its number is null and the note is expected.
    EXPECT_EQ(order.value("cardData", Value()), c.cardNumber.is_null() ? Value("removed: unreadable") : Value());
    EXPECT_EQ(platform::stringOf(order, "pinKind"), c.pinKind);
    EXPECT_EQ(platform::stringOf(order, "printInfo"), "00交易流水号 " + std::string(c.logNo));
    // The record itself is dropped in both cases, readable or not.
    EXPECT_FALSE(order.contains("cardInfo"));
  }
  server.stop();
  EXPECT_EQ(secret_search::findSecrets(statePlaces(), testCards()), std::vector<std::string>());
  // The second opening meets rows already converted and must leave them as they are: the masked
  // number is still there.
  ASSERT_TRUE(server.start(options)) << "opened again, converted once: " << server.lastError();
  EXPECT_EQ(server.control({{"order", kTerminalOrderId}})["order"]["cardNumber"], "************7890");
}

// A prepaid card's password is kept as login passwords are: hashed, for a
// card issued now and, as the state is opened, for a card an earlier
// version kept with its password in clear; the right password still
// binds either.
TEST_F(CardDataAtRestTest, APrepaidCardsPasswordIsKeptHashed) {
  server.stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(stateFile.c_str(), &db), SQLITE_OK);
  // A state with no orders table, holding one card whose password stands in clear inside the JSON
  // value.
  const char* earlier =
      "CREATE TABLE service_records (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
      " owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
      "INSERT INTO service_records (kind, owner, key, value) VALUES ('prepaidCard', '',"
      " '8800555566667777', '{\"balance\":300,\"cardAlias\":\"礼品卡\",\"cardNo\":\"8800555566667777\","
      "\"cardPassword\":\"975310\",\"cardType\":\"01\"}');";
  ASSERT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  // This stops the server a second time, so `stop()` has to accept a server that is not running.
  startWithState();
  if (HasFatalFailure()) return;
  // Hashed as the state is opened, and gone from its files at once, not at
  // a checkpoint or stop to come.
  EXPECT_EQ(secret_search::findSecrets(statePlaces(), {secret_search::textMessageCode("975310")}),
            std::vector<std::string>())
      << "while the bank runs";
  // Issued to the running server, so this card takes the path of a new password, while the first
  // took the conversion at opening.
  const Value issued = server.control({{"prepaidCard",
                                        {{"cardNo", "8800444455556666"},
                                         {"cardPassword", "864201"},
                                         {"cardType", "01"},
                                         {"cardAlias", "礼品卡"},
                                         {"balance", 500}}}});
  ASSERT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
  for (const auto& [cardNo, password] : {std::pair{"8800555566667777", "975310"},
                                         std::pair{"8800444455556666", "864201"}}) {
    // Binding with the clear password succeeds only if the server can check it against the hash,
    // which shows that the conversion kept the password usable.
    const Value bound = send({{"application", "UserCardBind"},
                              {"mobileNo", kMember},
                              {"cardNo", cardNo},
                              {"cardPassword", password}});
    EXPECT_EQ(platform::stringOf(bound, "respCode"), "0000") << cardNo << bound.dump();
  }
  const Value cards = server.control({{"get", "prepaidCards"}, {"mobile", kMember}});
  // The field's name is looked for, so neither the password nor its hash may appear under it.
  EXPECT_EQ(cards.dump().find("cardPassword"), std::string::npos) << "nor in a control answer";
  server.stop();
  // Both passwords are searched for again after the stop, now that the second card and the two
  // bindings have been written as well.
  const std::vector<secret_search::Secret> passwords = {secret_search::textMessageCode("975310"),
                                                        secret_search::textMessageCode("864201")};
  EXPECT_EQ(secret_search::findSecrets(statePlaces(), passwords), std::vector<std::string>());
}

// A number as the state keeps it: sealed anew each time (a fresh nonce:
// the same number never gives the same text, so equal numbers cannot be
// told apart), opened only under the key and in the state it was sealed
// under, only in its place (owner, row and field) and only unchanged.
TEST(SealedCardNumberTest, OpensOnlyUnchangedUnderItsKeyInItsPlace) {
  const std::string number = "6222021234567890123";
  const payserver::sealed_numbers::Place place{"13800138000", "bankCard 7", "accountNo"};
  // Each state in memory has a key of its own.
  const payserver::Model model;
  // A second model stands for another state with another key, used below to try to open the first
  // one's text.
  const payserver::Model otherKey;
  const std::string sealed = model.sealedCardNumber(place, number);
  ASSERT_TRUE(sealed.starts_with("aes-256-gcm-bound$")) << sealed;
  // Sealing the same number for the same place twice must give two different texts.
  EXPECT_NE(model.sealedCardNumber(place, number), sealed);
  EXPECT_EQ(secret_search::findSecrets({{"the sealed text", sealed}}, {secret_search::cardNumber(number)}),
            std::vector<std::string>());
  EXPECT_EQ(model.openedCardNumber(place, sealed), number);

  // Puts another hex digit at the position: a 0 becomes 1 and anything else becomes 0. The text
  // always changes yet stays valid hex, so the refusal comes from the authentication and not from
  // the parsing.
  auto flipped = [&](std::size_t at) {
    std::string changed = sealed;
    changed[at] = changed[at] == '0' ? '1' : '0';
    return changed;
  };
  auto elsewhere = [&](std::string owner, std::string row, std::string field) {
    return payserver::sealed_numbers::Place{std::move(owner), std::move(row), std::move(field)};
  };
  // The first hex digit after the prefix, where the nonce begins. AES-GCM's usual nonce of 12
  // bytes takes 24 digits, so `body + 24 + 2` falls in the second byte of the cipher text, and the
  // last digit of all belongs to the tag. A change of this layout needs new offsets here.
  const std::size_t body = std::string("aes-256-gcm-bound$").size();
  // Each row changes one thing from the call that succeeded above: the key, a part of the place or
  // the text. Cutting two digits removes one whole byte, so the shortened text is still even in
  // length.
  const struct {
    const char* name;
    std::string text;
    // A reference, so each row uses the very model, and key, declared above; a model must outlive
    // the table.
    const payserver::Model& opener;
    payserver::sealed_numbers::Place place;
  } refused[] = {
      {"under another key", sealed, otherKey, place},
      {"another member's", sealed, model, elsewhere("13900139000", "bankCard 7", "accountNo")},
      {"another card's", sealed, model, elsewhere("13800138000", "bankCard 8", "accountNo")},
      {"another field's", sealed, model, elsewhere("13800138000", "bankCard 7", "remark")},
      {"its nonce changed", flipped(body), model, place},
      {"its cipher text changed", flipped(body + 24 + 2), model, place},
      {"its tag changed", flipped(sealed.size() - 1), model, place},
      {"cut short", sealed.substr(0, sealed.size() - 2), model, place},
      {"the number in clear", number, model, place},
      {"no hex", "aes-256-gcm-bound$zz", model, place},
  };
  // Each refusal is an empty optional, so a caller cannot mistake altered text for a number.
  for (const auto& r : refused) EXPECT_EQ(r.opener.openedCardNumber(r.place, r.text), std::nullopt) << r.name;
}

}  // namespace
