// The journal of payments in doubt on disk: an entry reads back whole as
// written; one that is damaged, cut short or of a later version is read
// for what its name tells and marked unreadable, never dropped; the name
// alone is enough to ask the bank about it.
#include "server/models/payment_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
  const auto& settled = entries[0].payment.kind().numberedByFirstSending() ? entries[1] : entries[0];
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

namespace {

// The body, sealed by its digest, says what the payment is; the name only
// finds the entry: an entry renamed by a tool that folds case, or under a
// name that names another payment or none, reads whole as its body's
// payment. Only an entry whose body cannot be read is known by its name,
// and a name whose action is a kind's, however spelt, stands for the kind.
TEST_F(PaymentJournalTest, AnEntrysBodySaysWhatThePaymentIsItsNameOnlyFindsIt) {
  const PaymentInDoubt p = cardPayment();
  const std::string own = PaymentJournal::fileName(p);
  std::string folded = own;
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
  PaymentInDoubt other = p;
  other.transLogNo = "000099";
  const std::string written = PaymentJournal::contentOf(p, std::nullopt);
  struct Case {
    const char* what;
    std::string name;
    std::string content;
    bool whole;
    std::string key;  // of the payment read
  } cases[] = {
      {"under its own name", own, written, true, p.key()},
      {"renamed in lower case", folded, written, true, p.key()},
      {"under the name of another payment", PaymentJournal::fileName(other), written, true, p.key()},
      {"under a name that names none", "copy.payment", written, true, p.key()},
      {"renamed in lower case, its body cut short", folded, written.substr(0, 60), false, p.key()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entry = PaymentJournal::read(c.name, c.content);
    EXPECT_EQ(entry.payment.unreadable.empty(), c.whole) << entry.payment.unreadable;
    EXPECT_EQ(entry.payment.key(), c.key);
    EXPECT_TRUE(entry.payment.askable());
  }
  // A name of no kind of payment, in any case, is what it says and is
  // never asked about.
  std::string unknown = own;
  unknown.replace(0, std::string("TivoxCardPay").size(), "tivoxcardpayx");
  const auto named = PaymentJournal::fromFileName(unknown);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->action, "tivoxcardpayx");
  EXPECT_FALSE(named->askable());
}

// The journal writes and removes only the regular files it wrote: a
// folder or a link that has an entry's name is a foreign entry (the link
// read through, the folder known by its name), a folder with a temporary
// file's name is nothing, and each is left as it is with what it holds or
// points at.
TEST_F(PaymentJournalTest, OnlyItsOwnFilesAreReadOrRemoved) {
  ASSERT_TRUE(platform::createDirectories(journal.folder()));
  const std::string outside = platform::pathJoin(platform::libraryDirectory(), "outside.txt");
  ASSERT_TRUE(platform::writeFileAtomically(outside, PaymentJournal::contentOf(withdrawal(), std::nullopt)));
  const std::string folderEntry = PaymentJournal::fileName(cardPayment());
  const std::string linkEntry = PaymentJournal::fileName(withdrawal());
  const std::string folderTemporary = "." + folderEntry + ".tmp-Ab12Cd";
  ASSERT_TRUE(platform::createDirectories(platform::pathJoin(journal.folder(), folderEntry)));
  const std::string note = platform::pathJoin(platform::pathJoin(journal.folder(), folderEntry), "note.txt");
  ASSERT_TRUE(platform::writeFileAtomically(note, "mine"));
  std::filesystem::create_symlink(outside, platform::pathJoin(journal.folder(), linkEntry));
  ASSERT_TRUE(platform::createDirectories(platform::pathJoin(journal.folder(), folderTemporary)));

  const auto loaded = journal.load();
  EXPECT_TRUE(loaded.unreadable.empty()) << loaded.unreadable;
  ASSERT_EQ(loaded.entries.size(), 2u);
  for (const auto& entry : loaded.entries) {
    SCOPED_TRACE(entry.file);
    EXPECT_TRUE(entry.foreign);
    EXPECT_EQ(entry.payment.unreadable.empty(), entry.file == linkEntry) << entry.payment.unreadable;
    EXPECT_EQ(entry.payment.key(), (entry.file == linkEntry ? withdrawal() : cardPayment()).key());
  }
  for (const auto& name : {folderEntry, linkEntry}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(journal.remove(name));
    EXPECT_FALSE(journal.markSeen(name, cardPayment())) << "never written over a folder or a link";
    EXPECT_FALSE(journal.write(name, cardPayment(), PaymentOutcome{true, "交易成功", Value::object()}));
  }
  EXPECT_EQ(platform::readFile(note), "mine");
  EXPECT_TRUE(std::filesystem::is_symlink(platform::pathJoin(journal.folder(), linkEntry)));
  EXPECT_EQ(platform::readFile(outside), PaymentJournal::contentOf(withdrawal(), std::nullopt))
      << "what the link points at is untouched";
  EXPECT_TRUE(platform::isDirectory(platform::pathJoin(journal.folder(), folderTemporary)));
}

// An entry whose outcome was seen but which could not be removed says so,
// and reads back as seen, with no outcome to tell.
TEST_F(PaymentJournalTest, AnEntrySeenButNotRemovedSaysSo) {
  const std::string name = *journal.add(cardPayment(), PaymentOutcome{true, "交易成功", Value::object()});
  ASSERT_TRUE(journal.markSeen(name, cardPayment()));
  const auto entries = journal.load().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].payment.unreadable.empty()) << entries[0].payment.unreadable;
  EXPECT_TRUE(entries[0].seen);
  EXPECT_FALSE(entries[0].outcome);
}

// The tests' gate fails an operation without touching anything: the
// folder as it was, and the failure told as the journal tells its own.
TEST_F(PaymentJournalTest, AFailedOperationTouchesNothing) {
  const std::string name = *journal.add(cardPayment());
  const std::string path = platform::pathJoin(journal.folder(), name);
  const std::string before = *platform::readFile(path);
  std::string refused;
  PaymentJournal::setFileGateForTests([&refused](std::string_view operation, const std::string&) {
    return operation != refused;
  });
  refused = "add";
  EXPECT_FALSE(journal.add(withdrawal()));
  refused = "write";
  EXPECT_FALSE(journal.write(name, cardPayment(), PaymentOutcome{true, "交易成功", Value::object()}));
  EXPECT_FALSE(journal.markSeen(name, cardPayment()));
  refused = "remove";
  EXPECT_FALSE(journal.remove(name));
  refused = "read";
  auto read = journal.load();
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_FALSE(read.entries[0].payment.unreadable.empty());
  EXPECT_EQ(read.entries[0].payment.key(), cardPayment().key()) << "known by its name";
  refused = "list";
  EXPECT_FALSE(journal.load().unreadable.empty());
  PaymentJournal::setFileGateForTests({});
  EXPECT_EQ(platform::readFile(path), before);
  EXPECT_EQ(journal.load().entries.size(), 1u);
}

}  // namespace

namespace {

// Whatever has an entry's name is a foreign entry, as a table: a link that
// leads to a file is read through (its body says what it is, whatever the
// name), anything else is known by its name alone. Loading, and an entry
// of the journal's own written beside, leave each as it was: the link a
// link, what it leads to byte for byte.
TEST_F(PaymentJournalTest, WhatHasAnEntrysNameIsAForeignEntryKeptAsItIs) {
  ASSERT_TRUE(platform::createDirectories(journal.folder()));
  const PaymentInDoubt p = cardPayment();
  const std::string written = PaymentJournal::contentOf(p, std::nullopt);
  const std::string aside = platform::pathJoin(platform::libraryDirectory(), "aside");
  ASSERT_TRUE(platform::createDirectories(aside));
  struct Case {
    const char* what;
    std::string name;
    // What the link leads to (its content; nothing: a folder), or, without
    // a link, a folder in the entry's place.
    bool link;
    std::optional<std::string> target;
    bool whole;
  } cases[] = {
      {"a link to the entry moved aside", PaymentJournal::fileName(p), true, written, true},
      {"a link under a name that names none", "moved.payment", true, written, true},
      {"a link to an entry cut short", PaymentJournal::fileName(p), true, written.substr(0, 50), false},
      {"a link to a folder", PaymentJournal::fileName(p), true, std::nullopt, false},
      {"a link to nothing", PaymentJournal::fileName(p), true, std::string(), false},
      {"a folder", PaymentJournal::fileName(p), false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(journal.folder());
    std::filesystem::remove_all(aside);
    ASSERT_TRUE(platform::createDirectories(journal.folder()));
    ASSERT_TRUE(platform::createDirectories(aside));
    const std::string path = platform::pathJoin(journal.folder(), c.name);
    const std::string target = platform::pathJoin(aside, "entry");
    if (c.link) {
      if (!c.target) {
        ASSERT_TRUE(platform::createDirectories(target));
      } else if (!c.target->empty()) {
        ASSERT_TRUE(platform::writeFileAtomically(target, *c.target));
      }
      std::filesystem::create_symlink(target, path);
    } else {
      ASSERT_TRUE(platform::createDirectories(path));
    }

    auto loaded = journal.load();
    ASSERT_EQ(loaded.entries.size(), 1u);
    const auto& entry = loaded.entries[0];
    EXPECT_TRUE(entry.foreign);
    EXPECT_EQ(entry.payment.unreadable.empty(), c.whole) << entry.payment.unreadable;
    EXPECT_EQ(entry.payment.key(), p.key());
    EXPECT_TRUE(entry.payment.askable());

    // Its outcome, then that it was seen, in entries of the journal's own.
    const auto own = journal.add(p, PaymentOutcome{true, "交易成功", Value::object()});
    ASSERT_TRUE(own);
    EXPECT_NE(*own, c.name);
    ASSERT_TRUE(journal.markSeen(*own, p));
    const auto again = journal.load().entries;
    ASSERT_EQ(again.size(), 2u);
    for (const auto& each : again) EXPECT_EQ(each.seen, each.file == *own) << each.file;
    if (!c.link) {
      EXPECT_TRUE(platform::isDirectory(path));
    } else {
      EXPECT_TRUE(std::filesystem::is_symlink(path));
      if (!c.target) {
        EXPECT_TRUE(platform::isDirectory(target));
      } else if (!c.target->empty()) {
        EXPECT_EQ(platform::readFile(target), *c.target);
      }
    }
  }
}

// The log number an entry holds is read from its body (through a link
// too) whatever its name says, and from its name (for an entry that cannot
// be read whole, and whatever its body says). Only reading: a temporary
// file stays, and the tests' gate is not asked.
TEST_F(PaymentJournalTest, AnEntryHoldsTheLogNumbersItsBodyAndItsNameSay) {
  ASSERT_TRUE(platform::createDirectories(journal.folder()));
  auto at = [&](const std::string& name) { return platform::pathJoin(journal.folder(), name); };
  PaymentInDoubt renamed = cardPayment();
  renamed.transLogNo = "000101";
  PaymentInDoubt namedOtherwise = cardPayment();
  namedOtherwise.transLogNo = "000102";
  PaymentInDoubt otherName = cardPayment();
  otherName.transLogNo = "000103";
  PaymentInDoubt linked = withdrawal();
  linked.transLogNo = "000104";
  PaymentInDoubt damaged = cardPayment();
  damaged.transLogNo = "000105";
  PaymentInDoubt folder = cardPayment();
  folder.transLogNo = "000106";
  ASSERT_TRUE(platform::writeFileAtomically(at("restored.payment"), PaymentJournal::contentOf(renamed, std::nullopt)));
  ASSERT_TRUE(platform::writeFileAtomically(at(PaymentJournal::fileName(otherName)),
                                            PaymentJournal::contentOf(namedOtherwise, std::nullopt)));
  const std::string outside = platform::pathJoin(platform::libraryDirectory(), "moved.payment");
  ASSERT_TRUE(platform::writeFileAtomically(outside, PaymentJournal::contentOf(linked, std::nullopt)));
  std::filesystem::create_symlink(outside, at("h0123.payment"));
  ASSERT_TRUE(platform::writeFileAtomically(at(PaymentJournal::fileName(damaged)),
                                            PaymentJournal::contentOf(damaged, std::nullopt).substr(0, 50)));
  ASSERT_TRUE(platform::createDirectories(at(PaymentJournal::fileName(folder))));
  const std::string temporary = at(".h0123.payment.tmp-Ab12Cd");
  ASSERT_TRUE(platform::writeFileAtomically(temporary, PaymentJournal::contentOf(cardPayment(), std::nullopt)));
  PaymentJournal::setFileGateForTests([](std::string_view, const std::string&) { return false; });

  for (const char* held : {"000101", "000102", "000103", "000104", "000105", "000106"})
    EXPECT_TRUE(PaymentJournal::holdsLogNumber(journal.folder(), held)) << held;
  for (const char* free : {"000042", "000107"})
    EXPECT_FALSE(PaymentJournal::holdsLogNumber(journal.folder(), free)) << free;
  PaymentJournal::setFileGateForTests({});
  EXPECT_TRUE(platform::fileExists(temporary));
}

}  // namespace
