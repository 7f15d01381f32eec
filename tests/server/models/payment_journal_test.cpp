// The journal of payments in doubt on disk: an entry reads back whole as
// written; one that is damaged, cut short or of a later version is read
// for what its name tells and marked unreadable, never dropped; the name
// alone is enough to ask the bank about it.
#include "server/models/payment_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"

namespace {

using platform::Value;

PaymentInDoubt cardPayment() {
  PaymentInDoubt p;
  p.action = "TivoxCardPay";
  p.payer = "13800138000";
  p.merchantId = "0001000001";
  p.orderId = "2024050600000007";
  p.transLogNo = "000042";
  p.merchantName = "手机充值";
  p.amount = 2050;
  p.payType = "0000000";
  return p;
}

PaymentInDoubt withdrawal() {
  PaymentInDoubt p;
  p.action = "TivoxCash";
  p.payer = "13800138000";
  p.merchantId = "0009000001";
  p.transLogNo = "000043";
  p.firstSentAt = "20240506100000";
  p.amount = 10000;
  p.asked = Value{{"cardIdx", "7"}, {"cardTag", "1234"}, {"cashType", "1"}};
  return p;
}

// The content with its body changed and its digest made right again, as a
// writer of another version (or by hand) would leave it.
std::string rewritten(const std::string& content, const std::function<void(Value&)>& change,
                      int version = PaymentJournal::kVersion) {
  const std::string body = content.substr(content.find('\n') + 1);
  Value v = *platform::parseJson(body);
  change(v);
  const std::string newBody = v.dump();
  return std::string(PaymentJournal::kHeaderTag) + " " + std::to_string(version) + " " +
         platform::bytes::hexEncode(platform::bytes::sha256(newBody)) + "\n" + newBody;
}

class PaymentJournalTest : public ::testing::Test {
 protected:
  platform::TestEnvironment env;
  PaymentJournal journal{platform::pathJoin(platform::libraryDirectory(), "Journal")};
};

TEST_F(PaymentJournalTest, AnEntryReadsBackWholeAsWritten) {
  for (const auto& p : {cardPayment(), withdrawal()}) {
    SCOPED_TRACE(p.action);
    ASSERT_EQ(journal.add(p), PaymentJournal::fileName(p));
    const std::string name = PaymentJournal::fileName(p);
    auto entry = PaymentJournal::read(name, platform::readFile(platform::pathJoin(journal.folder(), name)));
    EXPECT_TRUE(entry.payment.unreadable.empty()) << entry.payment.unreadable;
    EXPECT_EQ(entry.payment.key(), p.key());
    EXPECT_EQ(entry.payment.merchantName, p.merchantName);
    EXPECT_EQ(entry.payment.amount, p.amount);
    EXPECT_EQ(entry.payment.payType, p.payType);
    EXPECT_FALSE(entry.outcome);
    auto named = PaymentJournal::fromFileName(name);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->key(), p.key());
  }
  EXPECT_EQ(journal.load().entries.size(), 2u);
  EXPECT_TRUE(PaymentJournal::holdsLogNumber(journal.folder(), "000043"));
  EXPECT_FALSE(PaymentJournal::holdsLogNumber(journal.folder(), "000044"));

  // Settled, with its outcome until it is seen.
  ASSERT_TRUE(journal.write(PaymentJournal::fileName(cardPayment()), cardPayment(),
                            PaymentOutcome{true, "交易成功", Value::object()}));
  auto entries = journal.load().entries;
  ASSERT_EQ(entries.size(), 2u);
  const auto& settled = entries[0].payment.isWithdrawal() ? entries[1] : entries[0];
  ASSERT_TRUE(settled.outcome);
  EXPECT_TRUE(settled.outcome->paid);
  EXPECT_EQ(settled.outcome->text, "交易成功");
  EXPECT_TRUE(journal.remove(settled.file));
  EXPECT_EQ(journal.load().entries.size(), 1u);
}

// Names of parts with any characters, empty parts among them, read back;
// a name that could not be relied on (too long) leaves the entry to its
// content.
TEST_F(PaymentJournalTest, NamesReadBackWhateverThePartsHold) {
  PaymentInDoubt odd = cardPayment();
  odd.orderId = "A_B%C/..\n订单";
  odd.payer = "";
  const std::string name = PaymentJournal::fileName(odd);
  EXPECT_EQ(name.find('/'), std::string::npos);
  auto named = PaymentJournal::fromFileName(name);
  ASSERT_TRUE(named) << name;
  EXPECT_EQ(named->key(), odd.key());

  // Keys tell payments apart whatever their parts hold.
  PaymentInDoubt split = cardPayment();
  split.orderId = "1|2";
  PaymentInDoubt moved = cardPayment();
  moved.orderId = "1";
  moved.transLogNo = "2|" + split.transLogNo;
  EXPECT_NE(split.key(), moved.key());
  EXPECT_NE(PaymentJournal::fileName(split), PaymentJournal::fileName(moved));

  PaymentInDoubt longOrder = cardPayment();
  longOrder.orderId = std::string(300, '9');
  const std::string hashed = PaymentJournal::fileName(longOrder);
  EXPECT_LT(hashed.size(), 100u);
  EXPECT_FALSE(PaymentJournal::fromFileName(hashed));
  ASSERT_EQ(journal.add(longOrder), hashed);
  auto entries = journal.load().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].payment.unreadable.empty());
  EXPECT_EQ(entries[0].payment.key(), longOrder.key());

  for (const char* notAName : {"", ".payment", "a_b.payment", "a_b_c_d_e_f_g.payment", "a%4_b_c_d_e_f.payment",
                               "a_b_c_d_e_f_.payment", "h0123abcd.payment", "h0123abcd-1.payment",
                               "a%GG_b_c_d_e_f.payment", "a b_c_d_e_f_g.payment", "_b_c_d_e_f.payment",
                               "TivoxCardPay_1_2_3_4_5.txt"})
    EXPECT_FALSE(PaymentJournal::fromFileName(notAName)) << notAName;
}

// What can happen to a stored entry between two runs, as a table: each
// reads back for what its name tells (enough to ask the bank), marked
// unreadable where it cannot be read whole; a later version's intact body
// lends the amount and the merchant's name for the user's notice.
TEST_F(PaymentJournalTest, AnEntryThatCannotBeReadWholeIsReadForWhatItsNameTells) {
  const PaymentInDoubt p = cardPayment();
  const std::string name = PaymentJournal::fileName(p);
  const std::string written = PaymentJournal::contentOf(p, std::nullopt);
  const std::size_t bodyAt = written.find('\n') + 1;
  struct Case {
    const char* name;
    std::optional<std::string> content;
    bool whole;
    std::int64_t amount;  // as read
  } cases[] = {
      {"as written", written, true, 2050},
      {"an unknown merchant (rewritten whole)", rewritten(written, [](Value& v) { v["merchantName"] = "某新服务"; }),
       true, 2050},
      {"a later version", rewritten(written, [](Value& v) { v["newField"] = 1; }, PaymentJournal::kVersion + 1), false,
       2050},
      {"one byte of the body damaged",
       [&] {
         std::string s = written;
         s[bodyAt + 20] ^= 0x01;
         return s;
       }(),
       false, 0},
      {"a digit of the amount changed",
       [&] {
         std::string s = written;
         s[s.find("2050")] = '9';
         return s;
       }(),
       false, 0},
      {"the header damaged", "X" + written, false, 0},
      {"cut short in the body", written.substr(0, bodyAt + 30), false, 0},
      {"cut short in the header", written.substr(0, 10), false, 0},
      {"empty", std::string(), false, 0},
      {"not readable at all", std::nullopt, false, 0},
      {"without the payer (rewritten whole)", rewritten(written, [](Value& v) { v.erase("payer"); }), false, 0},
      {"naming another payment than its name", rewritten(written, [](Value& v) { v["transLogNo"] = "000099"; }),
       false, 0},
      {"a field of the wrong kind", rewritten(written, [](Value& v) { v["amount"] = "2050"; }), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = PaymentJournal::read(name, c.content);
    EXPECT_EQ(entry.payment.unreadable.empty(), c.whole) << entry.payment.unreadable;
    EXPECT_EQ(entry.payment.key(), p.key()) << "what names it is known";
    EXPECT_TRUE(entry.payment.askable());
    EXPECT_EQ(entry.payment.merchantId, "0001000001") << "its service waits";
    EXPECT_EQ(entry.payment.amount, c.amount);
    EXPECT_FALSE(entry.outcome);
  }
  // A name that tells nothing, and a content that does not read: nothing
  // to ask about, and still an entry.
  const auto lost = PaymentJournal::read("garbage.payment", std::string("\x01\x02"));
  EXPECT_FALSE(lost.payment.unreadable.empty());
  EXPECT_FALSE(lost.payment.askable());
}

// Loading reads without writing: an unreadable entry stays byte for byte;
// a temporary file of a write that never finished goes.
TEST_F(PaymentJournalTest, LoadingKeepsWhatItCannotReadAndDropsUnfinishedWrites) {
  ASSERT_TRUE(journal.add(cardPayment()));
  const std::string path = platform::pathJoin(journal.folder(), PaymentJournal::fileName(cardPayment()));
  const std::string damaged = platform::readFile(path)->substr(0, 40);
  ASSERT_TRUE(platform::writeFileAtomically(path, damaged));
  const std::string unfinished = platform::pathJoin(journal.folder(), "." + PaymentJournal::fileName(withdrawal()) + ".tmp-Ab12Cd");
  ASSERT_TRUE(platform::writeFileAtomically(unfinished, "half"));
  const std::string foreign = platform::pathJoin(journal.folder(), "notes.txt");
  ASSERT_TRUE(platform::writeFileAtomically(foreign, "mine"));

  const auto loaded = journal.load();
  EXPECT_TRUE(loaded.unreadable.empty()) << loaded.unreadable;
  const auto& entries = loaded.entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].payment.unreadable.empty());
  EXPECT_EQ(platform::readFile(path), damaged);
  EXPECT_FALSE(platform::fileExists(unfinished));
  EXPECT_TRUE(platform::fileExists(foreign)) << "not the journal's to remove";
}

// A new entry never takes the place of a file of the folder: where its
// name is taken (a copy put back, a later version's entry of the same
// payment) it is written beside, under a name only its content tells, and
// both read as the same payment.
TEST_F(PaymentJournalTest, ANewEntryIsWrittenBesideAFileThatHasItsName) {
  const PaymentInDoubt p = cardPayment();
  const std::string own = PaymentJournal::fileName(p);
  ASSERT_TRUE(platform::createDirectories(journal.folder()));
  const std::string later = rewritten(PaymentJournal::contentOf(p, std::nullopt), [](Value& v) { v["new"] = 1; },
                                      PaymentJournal::kVersion + 1);
  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(journal.folder(), own), later));

  const auto first = journal.add(p);
  const auto second = journal.add(p);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, own);
  EXPECT_NE(*second, *first);
  EXPECT_FALSE(PaymentJournal::fromFileName(*first)) << "its name tells nothing";
  EXPECT_EQ(platform::readFile(platform::pathJoin(journal.folder(), own)), later) << "kept byte for byte";
  const auto entries = journal.load().entries;
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.file);
    EXPECT_TRUE(entry.payment.sameName(p));
    EXPECT_EQ(entry.payment.unreadable.empty(), entry.file != own);
  }
}

// A folder that cannot be read is told as such, not taken for an empty
// journal; one that is not there is an empty journal. Nothing of what is
// in its place is touched, and nothing can be added.
TEST_F(PaymentJournalTest, AFolderThatCannotBeReadIsToldAndLeftAsItIs) {
  const auto missing = journal.load();
  EXPECT_TRUE(missing.unreadable.empty());
  EXPECT_TRUE(missing.entries.empty());

  ASSERT_TRUE(platform::writeFileAtomically(journal.folder(), "not a folder"));
  const auto notAFolder = journal.load();
  EXPECT_FALSE(notAFolder.unreadable.empty());
  EXPECT_TRUE(notAFolder.entries.empty());
  EXPECT_FALSE(journal.add(cardPayment()));
  EXPECT_EQ(platform::readFile(journal.folder()), "not a folder");
}

// Every field of a record reads back from its body as written, and a body
// that lacks any one of them, or holds it as another kind, is not whole.
TEST_F(PaymentJournalTest, EveryFieldOfTheBodyIsNeeded) {
  PaymentInDoubt p = withdrawal();
  p.merchantName = "提现";
  p.payType = "0000001";
  p.timeout = 30.5;
  const std::string written = PaymentJournal::contentOf(p, std::nullopt);
  const auto back = PaymentJournal::read(PaymentJournal::fileName(p), written);
  ASSERT_TRUE(back.payment.unreadable.empty()) << back.payment.unreadable;
  EXPECT_EQ(PaymentJournal::contentOf(back.payment, std::nullopt), written);
  EXPECT_EQ(back.payment.asked, p.asked);
  for (const char* field : {"action", "payer", "merchantId", "orderId", "transLogNo", "firstSentAt", "merchantName",
                            "amount", "payType", "timeout", "asked"}) {
    SCOPED_TRACE(field);
    EXPECT_FALSE(PaymentJournal::read("x.payment", rewritten(written, [&](Value& v) { v.erase(field); }))
                     .payment.unreadable.empty());
    EXPECT_FALSE(PaymentJournal::read("x.payment", rewritten(written, [&](Value& v) { v[field] = Value::array(); }))
                     .payment.unreadable.empty());
  }
}

// What else a request asked holds only the fields that are kept, as texts;
// an entry of the first version, written before it was kept, reads whole
// without it.
TEST_F(PaymentJournalTest, WhatElseTheRequestAskedIsReadByVersion) {
  const PaymentInDoubt p = withdrawal();
  const std::string written = PaymentJournal::contentOf(p, std::nullopt);
  const std::string name = PaymentJournal::fileName(p);
  struct Case {
    const char* what;
    std::string content;
    bool whole;
    Value asked;
  };
  const Case cases[] = {
      {"as written", written, true, p.asked},
      {"version 1 without it", rewritten(written, [](Value& v) { v.erase("asked"); }, 1), true, Value::object()},
      {"a field it does not keep", rewritten(written, [](Value& v) { v["asked"]["accountNo"] = "6222020000000001"; }),
       false, Value::object()},
      {"a field of the wrong kind", rewritten(written, [](Value& v) { v["asked"]["cashType"] = 1; }), false,
       Value::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entry = PaymentJournal::read(name, c.content);
    EXPECT_EQ(entry.payment.unreadable.empty(), c.whole) << entry.payment.unreadable;
    if (c.whole) {
      EXPECT_EQ(entry.payment.asked, c.asked);
    }
  }
}

}  // namespace
