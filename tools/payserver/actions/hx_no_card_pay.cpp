// "HXNoCardPay": a card-not-present payment from the phone's form. The card
// details travel only inside `cardInfo`, encrypted under the
// card-not-present key (RSA with PKCS#1 v1.5 padding, RFC 8017; Base64):
//   debit card   "mobile|name|identity number|1|card number|password"
//   credit card  "mobile|name|identity number|2|card number|CVN2|expiry"
// (the expiry date as month and year, MMYY)
// A readable card text pays the user's unpaid order by card; a debit test
// card's password is checked as its bank checks the card's PIN, and a
// wrong one charges nothing (any other card pays with any password). Wrong
// passwords are counted card-not-present (card_payments.h), per card and
// holder's elements as the text states them, which locks out whoever
// states those elements, and per card whatever the elements, which bounds
// a stranger's guesses; neither stops the card at the cardholder's reader.
// A test card locked at the reader, on its card-not-present total or for
// the elements stated, is refused, debit or credit, each lock in words that
// say which payments it stops (card_payments.h). The log notes whether the text decrypted, its kind and
// how the password compared; the text itself only while a test asks for
// the secrets. Nothing of the card is kept.
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/card_payments.h"
#include "tools/payserver/cards/test_cards.h"

namespace payserver {

namespace {

bool isDigitRun(const std::string& s, std::size_t shortest, std::size_t longest) {
  return s.size() >= shortest && s.size() <= longest &&
         s.find_first_not_of("0123456789") == std::string::npos;
}

// 17 digits and a final digit or "X".
bool isIdentityNumber(const std::string& s) {
  return s.size() == 18 && isDigitRun(s.substr(0, 17), 17, 17) &&
         (std::isdigit(static_cast<unsigned char>(s[17])) || s[17] == 'X' || s[17] == 'x');
}

// The kind of a readable card text ("debit" or "credit"); empty otherwise.
std::string noCardTextKind(const std::vector<std::string>& f) {
  const bool debit = f.size() == 6 && f[3] == "1";
  const bool credit = f.size() == 7 && f[3] == "2";
  if (!debit && !credit) return {};
  if (!isDigitRun(f[0], 11, 11) || f[1].empty() || !isIdentityNumber(f[2]) ||
      !isDigitRun(f[4], 12, 20))
    return {};
  if (debit) return isDigitRun(f[5], 6, 6) ? "debit" : "";
  return isDigitRun(f[5], 3, 3) && isDigitRun(f[6], 4, 4) ? "credit" : "";
}

}  // namespace

Answer hxNoCardPay(ActionContext& c) {
  std::optional<Order> order;
  std::int64_t orderAmt = 0;
  if (auto refused = checkOrderFields(c, order, orderAmt)) return *refused;

  std::optional<std::string> text;
  if (auto cipher = platform::bytes::base64Decode(c.field("cardInfo")); cipher && c.noCardKey)
    text = c.noCardKey->decryptHex(platform::bytes::hexEncode(*cipher));
  std::vector<std::string> fields =
      text ? platform::text::split(*text, "|") : std::vector<std::string>();
  const std::string kind = text ? noCardTextKind(fields) : std::string();
  if (c.log) {
    platform::Value verdict = {{"ok", text.has_value()}, {"kind", kind}, {"fields", fields.size()}};
    if (text && c.model.requestLog().keepSecrets()) verdict["text"] = *text;
    (*c.log)["secrets"]["cardInfo"] = verdict;
  }
  if (!text) return c.answer(codes::kBadSecret, "卡信息解密失败");
  if (kind.empty()) return c.answer(codes::kBadCardData, "卡信息有误");
  // A credit card's expiry date, as the form takes it (month and year,
  // MMYY), before anything of the card is checked or counted.
  if (kind == "credit") {
    const std::string& mmyy = fields[6];
    const std::string yymm = mmyy.substr(2) + mmyy.substr(0, 2);
    if (auto refused = refuseCardOutOfStanding(c, cards::expiryStanding(yymm, bankMonthNow(c)))) return *refused;
  }
  // A credit card's text carries no password; another bank's card is paid
  // with any.
  const auto testCard = cards::testCardNumber(fields[4]);
  const bool checked = testCard && kind == "debit";
  const StatedHolder holder{fields[1], fields[2]};
  std::optional<Answer> refused;
  if (checked) {
    refused = refuseNotPresentPassword(c, *testCard, holder, fields[5] == cards::testCardPin(*testCard));
  } else if (testCard) {
    refused = refuseLockedNotPresent(c, *testCard, holder);
  }
  if (c.log) {
    (*c.log)["secrets"]["cardInfo"]["password"] = refused && refused->respCode == codes::kCardLocked ? "locked"
                                                  : !checked                                          ? "unchecked"
                                                  : refused                                           ? "wrong"
                                                                                                      : "right";
  }
  if (refused) return *refused;

  PayRefusal refusal = settlePayment(c, *order, orderAmt, false, "nocard");
  if (refusal != PayRefusal::None) return payRefused(c, refusal);
  return orderPaid(c, *order, "交易成功");
}

}  // namespace payserver
