/*
 * Keeps, sends, checks and retires six-digit text-message codes in the state database, and brings
 * older states to the present form. sendMobileMac stores a digest made by keeper_ and hands the
 * clear code to the text-message sink alone. checkMobileMacCode compares digests but does not use
 * the code up; spendMobileMac does that afterwards. Wrong tries sit in the shared TryBook under
 * the subject that codeSubject builds, so they outlast a single code. An older state needs
 * createTables first, then upgradeOneCodePerNumber, then keyCodes, as each works on what the one
 * before left.
 */
#include "tools/payserver/code_book.h"

#include <cstdint>
#include <vector>

#include <openssl/crypto.h>

#include "platform/foundation/bytes.h"

namespace payserver {

void CodeBook::createTables(const Schema& schema) {
  // The primary key allows one code per number and template, which lets sendMobileMac replace the
  // old one with a single statement. mobile_code_sends has no key, so each sending adds a row of
  // its own to be counted.
  schema.exec(
      "CREATE TABLE IF NOT EXISTS mobile_codes (mobileNo TEXT NOT NULL, appType TEXT NOT NULL,"
      " code TEXT NOT NULL, sentAt REAL NOT NULL, expiresAt REAL NOT NULL,"
      " spent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (mobileNo, appType));"
      "CREATE TABLE IF NOT EXISTS mobile_code_sends (mobileNo TEXT NOT NULL, appType TEXT NOT NULL,"
      " sentAt REAL NOT NULL);"
      "CREATE INDEX IF NOT EXISTS mobile_code_sends_by_number ON mobile_code_sends (mobileNo, sentAt);"
      "CREATE INDEX IF NOT EXISTS mobile_code_sends_by_time ON mobile_code_sends (sentAt);");
  // The earlier one code per number gained these before it was replaced.
  schema.addLaterColumn("mobile_macs", "wrongTries", "INTEGER NOT NULL DEFAULT 0");
  // upgradeOneCodePerNumber selects both wrongTries and spent from mobile_macs, so the columns
  // must exist before it runs.
  schema.addLaterColumn("mobile_macs", "spent", "INTEGER NOT NULL DEFAULT 0");
}


// ---- Text-message codes and the announced client version ----

namespace {

// The counter's subject of a number's codes of a template.
std::string codeSubject(const std::string& mobileNo, const std::string& appType) {
  // upgradeOneCodePerNumber spells the same form in SQL (mobileNo || ' ' || appType). Changing
  // only one of them would cut the moved wrong tries off from their number.
  return mobileNo + " " + appType;
}

// readMobileCodeRow reads these by position, so the order here and the indexes there change
// together. The code column is left out on purpose: MobileMac::code stays empty on reading.
constexpr const char* kMobileCodeColumns = "mobileNo, appType, sentAt, expiresAt, spent";

MobileMac readMobileCodeRow(const Book::Query& q) {
  MobileMac sent;
  sent.mobileNo = q.textAt(0);
  sent.appType = q.textAt(1);
  sent.sentAt = q.realAt(2);
  sent.expiresAt = q.realAt(3);
  sent.spent = q.integerAt(4) != 0;
  return sent;
}

std::optional<MobileMac> readMobileCode(const Book& db, const std::string& mobileNo,
                                        const std::string& appType) {
  auto q = db.query(std::string("SELECT ") + kMobileCodeColumns +
                    " FROM mobile_codes WHERE mobileNo = ? AND appType = ?");
  q.text(mobileNo).text(appType);
  if (!q.step()) return std::nullopt;
  return readMobileCodeRow(q);
}

// The kept form of the number's live code of the template.
std::string keptMobileCode(const Book& db, const std::string& mobileNo,
                           const std::string& appType) {
  auto q = db.query("SELECT code FROM mobile_codes WHERE mobileNo = ? AND appType = ?");
  q.text(mobileNo).text(appType);
  return q.step() ? q.textAt(0) : std::string();
}

}  // namespace

NewMobileMac CodeBook::newMobileMac() {
  NewMobileMac made{std::string(6, '0')};
  // The code is built as text, digit by digit, so leading zeros stay: "004217" is as likely as any
  // other.
  for (char& digit : made.code) digit = static_cast<char>('0' + platform::bytes::randomUniform(10));
  return made;
}

MobileMacSend CodeBook::sendMobileMac(const std::string& mobileNo, const std::string& appType,
                                      const MobileMacPace& pace, const NewMobileMac* made) {
  const double at = keeper_.now();
  const NewMobileMac fresh = made ? *made : newMobileMac();
  MobileMac sent{mobileNo, appType, fresh.code, at, at + kMobileMacSeconds};
  // The digest is made before the block below, so that work is not done while the book is in use.
  const std::string kept = keeper_.keptCode(mobileNo, appType, fresh.code);
  {
    PAYSERVER_BOOK;
    // The refusals run before this sending is recorded, so a refused call uses up no budget and
    // leaves the earlier code as it was.
    if (tries_.countIn(TryKind::MobileMac, codeSubject(mobileNo, appType), at).locked)
      return MobileMacSend::Voided;
    // With a code sent at 1000 and a pace of 60, a call at 1059 is too soon and one at 1060
    // passes. A spent code imposes no wait.
    if (auto last = readMobileCode(db, mobileNo, appType);
        last && !last->spent && at < last->sentAt + pace.resendSeconds)
      return MobileMacSend::TooSoon;
    {
      // This clears the old sendings of all numbers, not just this one. The count below has no
      // time condition and is hourly only because of it.
      auto q = db.query("DELETE FROM mobile_code_sends WHERE sentAt <= ?");
      q.real(at - 60 * 60);  // an hour ago
      q.step();
    }
    if (pace.unusedPerHour > 0) {
      auto q =
          db.query("SELECT COUNT(*) FROM mobile_code_sends WHERE mobileNo = ? AND appType = ?");
      q.text(mobileNo).text(appType);
      // This sending is not yet in the table: with a budget of 3, three rows left refuse the
      // fourth.
      if (q.step() && q.integerAt(0) >= pace.unusedPerHour) return MobileMacSend::TooMany;
    }
    {
      auto q =
          db.query("INSERT INTO mobile_code_sends (mobileNo, appType, sentAt) VALUES (?, ?, ?)");
      // Written even when the pace has no budget, and with the same instant as
      // mobile_codes.sentAt, by which spendMobileMac finds this row again.
      q.text(mobileNo).text(appType).real(at);
      q.step();
    }
    auto q = db.query(
        "INSERT OR REPLACE INTO mobile_codes (mobileNo, appType, code, sentAt, expiresAt, spent)"
        " VALUES (?, ?, ?, ?, ?, 0)");
    q.text(mobileNo).text(appType).text(kept).real(sent.sentAt).real(sent.expiresAt);
    q.step();
  }
  // Called after the block has ended, so the sink does not run inside the book's section, and only
  // once the code is stored.
  if (textMessageSink_) textMessageSink_(sent);
  return MobileMacSend::Sent;
}

std::optional<MobileMac> CodeBook::mobileMac(const std::string& mobileNo,
                                             const std::string& appType) const {
  const double at = keeper_.now();
  PAYSERVER_BOOK;
  std::optional<MobileMac> sent;
  {
    auto q = db.query(std::string("SELECT ") + kMobileCodeColumns +
                      " FROM mobile_codes WHERE mobileNo = ? AND (? = '' OR appType = ?)"
                      " ORDER BY sentAt DESC LIMIT 1");
    // appType is bound twice: once for the test for empty, once for the comparison. When it is
    // empty, the newest code of any template is taken.
    q.text(mobileNo).text(appType).text(appType);
    if (q.step()) sent = readMobileCodeRow(q);
  }
  // The tries are looked up by the template of the row found, since the one asked for may be
  // empty.
  if (sent)
    sent->wrongTries =
        tries_.liveTries(TryKind::MobileMac, codeSubject(mobileNo, sent->appType), at);
  return sent;
}

MobileMacCheck CodeBook::checkMobileMacCode(const std::string& mobileNo, const std::string& appType,
                                            const std::string& code, bool counted) {
  const double at = keeper_.now();
  // Six digits or nothing is compared (the length of a code is no secret).
  const std::string given =
      code.size() == 6 ? keeper_.keptCode(mobileNo, appType, code) : std::string();
  PAYSERVER_BOOK;
  // No code of the template was sent: nothing to guess, nothing counted.
  auto sent = readMobileCode(db, mobileNo, appType);
  if (!sent) return MobileMacCheck::Wrong;
  // The order settles the answer when several apply: a spent code is told as Spent even if it has
  // also expired. None of these early answers counts a wrong try.
  if (sent->spent) return MobileMacCheck::Spent;
  const std::string subject = codeSubject(mobileNo, appType);
  if (tries_.countIn(TryKind::MobileMac, subject, at).locked) return MobileMacCheck::Voided;
  // The last instant still holds: a code sent at 1000 expires at 1300 and is accepted at exactly
  // 1300.
  if (at > sent->expiresAt) return MobileMacCheck::Expired;
  // The kept forms are compared in time that does not tell where they
  // differ. A voided code (kept empty) matches nothing.
  bool matches = false;
  if (!given.empty()) {
    const std::string kept = keptMobileCode(db, mobileNo, appType);
    // CRYPTO_memcmp reads the same length from both sides, so the sizes must be found equal first.
    matches =
        kept.size() == given.size() && CRYPTO_memcmp(kept.data(), given.data(), kept.size()) == 0;
  }
  if (matches) {
    if (counted) tries_.clearTriesIn(TryKind::MobileMac, subject);
    return MobileMacCheck::Ok;
  }
  if (!counted) return MobileMacCheck::Wrong;
  // The try is counted first and the lock read from the result, so the try that reaches the limit
  // is itself answered Voided. A code of the wrong length counts here too.
  return tries_.countWrongIn(TryKind::MobileMac, subject, at).locked ? MobileMacCheck::Voided
                                                                      : MobileMacCheck::Wrong;
}

void CodeBook::spendMobileMac(const std::string& mobileNo, const std::string& appType) {
  PAYSERVER_BOOK;
  // A used code no longer counts among the codes sent lately.
  {
    // Only the sending of the current code is removed. With codes sent at 1000 and 1100, spending
    // the second leaves the row of 1000 in the budget.
    auto q = db.query(
        "DELETE FROM mobile_code_sends WHERE mobileNo = ? AND appType = ? AND sentAt ="
        " (SELECT sentAt FROM mobile_codes WHERE mobileNo = ? AND appType = ?)");
    q.text(mobileNo).text(appType).text(mobileNo).text(appType);
    q.step();
  }
  // The row stays, marked, so that a repeated use is answered Spent rather than Wrong.
  auto q = db.query("UPDATE mobile_codes SET spent = 1 WHERE mobileNo = ? AND appType = ?");
  q.text(mobileNo).text(appType);
  q.step();
}

InstructionSet CodeBook::instructions() const {
  // Version 1.0.2 rewrote the withdrawal text: the later entry of a key wins.
  return InstructionSet{
      "1.0.2",
      "400-820-5566",
      {
          {"withdraw", "提现到已绑定的借记卡。\\r\\n工作日当日申请，次工作日到账。", "1.0.0"},
          {"SeniorCer", "高级认证：上传本人身份证正反面照片。\\r\\n审核通过后可提高交易限额。",
           "1.0.0"},
          {"realName",
           "实名认证：填写本人真实姓名、身份证号码和邮箱。\\r\\n提交后一个工作日内完成审核。",
           "1.0.1"},
          {"withdraw",
           "提现到已绑定的借记卡，仅限本人名下账户。\\r\\n工作日当日申请，次工作日到账。", "1.0.2"},
      }};
}

// ---- Codes of earlier versions ----

void CodeBook::upgradeOneCodePerNumber(const Schema& schema) {
  // The table is dropped at the end of the upgrade, so a second run stops here.
  if (!schema.hasTable("mobile_macs")) return;
  // The old table has no sending time, so it is worked back from the expiry: 1300 gives 1000. The
  // cast to int puts a plain "300" into the SQL.
  const std::string sentAt = "expiresAt - " + std::to_string(static_cast<int>(kMobileMacSeconds));
  schema.inOneTransaction(
      [&] {
        // Rows with a null are passed over because the new columns are NOT NULL. Codes arrive in
        // their old form, and keyCodes, which does not read mobile_macs, converts them afterwards.
        schema.exec(("INSERT OR REPLACE INTO mobile_codes (mobileNo, appType, code, sentAt, expiresAt, spent)"
                     " SELECT mobileNo, appType, code, " + sentAt + ", expiresAt, spent FROM mobile_macs"
                     " WHERE mobileNo IS NOT NULL AND appType IS NOT NULL AND code IS NOT NULL;").c_str());
        schema.exec(("INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
                     " SELECT 'mobileMac', mobileNo || ' ' || appType, wrongTries, " + sentAt +
                     " FROM mobile_macs WHERE wrongTries > 0 AND mobileNo IS NOT NULL AND appType IS NOT NULL;")
                        .c_str());
        schema.exec("DROP TABLE mobile_macs;");
      },
      false);
}

void CodeBook::keyCodes(const Schema& schema, const Keeper& keeper) {
  struct Earlier {
    std::string table;
    std::int64_t row = 0;
    std::string mobileNo;
    std::string appType;
    std::string code;
  };
  std::vector<Earlier> earlier;
  for (const char* table : {"mobile_codes", "code_answers"}) {
    if (!schema.hasTable(table) || !schema.hasColumn(table, "code")) continue;
    auto q = schema.query(std::string("SELECT rowid, mobileNo, appType, code FROM ") + table +
                          " WHERE code IS NOT NULL AND code <> ''");
    while (q.step()) {
      std::string code = q.textAt(3);
      // Digests are skipped, so a repeated run leaves converted rows alone. Rows are gathered
      // first and updated later, so no table is changed while it is being read.
      if (!Keeper::isKeptDigest(code)) earlier.push_back({table, q.integerAt(0), q.textAt(1), q.textAt(2), code});
    }
  }
  if (earlier.empty()) return;
  auto isClearCode = [](const std::string& code) {
    return code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
  };
  schema.inOneTransaction(
      [&] {
        for (const auto& e : earlier) {
          if (e.table == "code_answers") {
            auto q = schema.query("UPDATE code_answers SET code = ? WHERE rowid = ?");
            // The prefix keeps this digest apart from that of a live code: checkMobileMacCode
            // digests "123456", never "used 123456".
            q.text(keeper.keptCode(e.mobileNo, e.appType, "used " + e.code)).integer(e.row);
            q.step();
          } else if (isClearCode(e.code)) {
            auto q = schema.query("UPDATE mobile_codes SET code = ? WHERE rowid = ?");
            // The same three inputs as in checkMobileMacCode, so a code already on a phone still
            // matches after the change.
            q.text(keeper.keptCode(e.mobileNo, e.appType, e.code)).integer(e.row);
            q.step();
          } else {
            // An empty code matches nothing, and an expiry of 0 makes an unspent one answer
            // Expired. The query above skips empty codes on later runs.
            auto q = schema.query("UPDATE mobile_codes SET code = '', expiresAt = 0 WHERE rowid = ?");
            q.integer(e.row);
            q.step();
          }
        }
      },
      true);
}

}  // namespace payserver
