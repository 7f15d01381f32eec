// A withdrawal from the wallet to one of the user's withdrawal cards
// (bindType "01"), for a user with a registered real name (the holder of
// the card): `cardIdx` and `cardTag` name the card, `cashAmt` is in fen (at
// most 200,000 yuan, as the amount field allows), `cashType` "0" normal or
// "1" fast; the login password (encrypted) and the text-message code last
// sent for "TivoxCash" to the user's own number confirm it (a code of
// another template, such as the balance payment's, does not). Once both
// are right the withdrawal uses the code up, whether it is then carried
// out or refused. The amount may not exceed the withdrawable balance; the
// total and the withdrawable balance both go down by it, and the
// withdrawal is recorded, also among the user's transactions, with the
// card's number masked.
//
// A withdrawal to a card whose number the bank can no longer read (its
// sealed number changed, or moved from another row) is refused before its
// code or password is looked at (codes::kCardToBindAgain): nothing moves,
// nothing is spent, and the member binds the card again.
//
// A withdrawal is numbered by its transaction log number (`transLogNo`,
// six digits) and the date and time of its first sending (`firstSentAt`,
// "yyyyMMddHHmmss"), both sent unchanged with every repeat of it; one
// without them is refused before its card, code or password is looked at,
// and nothing moves. A repeat (the same user, number and first sending)
// never gets here: the server answers it with the first answer, whatever
// code and password it carries, or refuses it when it asks for another
// amount, card or cash type (service.cpp). So a code that happens to
// equal a spent one confirms a new withdrawal like any live code.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

constexpr std::int64_t kMostCashFen = 200000 * 100;

// The card's tag as the application reads it: the remark when there is
// one or the number is shorter than 5 digits, else the last 4 digits.
std::string withdrawalCardTag(const platform::Value& card) {
  const std::string remark = platform::stringOf(card, "remark");
  const std::string accountNo = platform::stringOf(card, "accountNo");
  if (!remark.empty() || accountNo.size() < 5) return remark;
  return accountNo.substr(accountNo.size() - 4);
}

}  // namespace

Answer tivoxCash(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  for (const char* name : {"transLogNo", "firstSentAt"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  if (!isDigits(c.field("transLogNo"), 6)) return c.answer(codes::kBadField, "交易流水号错误");
  if (!isDigits(c.field("firstSentAt"), 14)) return c.answer(codes::kBadField, "首次发送时间错误");
  const User& user = *c.user;
  if (!hasRegisteredRealName(user)) return c.answer(codes::kBadField, "未完成实名注册，不能提现");
  const std::string cashType = c.field("cashType");
  if (cashType != "0" && cashType != "1") return c.answer(codes::kBadField, "提现方式错误");
  auto cashAmt = readFen(c.field("cashAmt"));
  if (!cashAmt || *cashAmt <= 0) return c.answer(codes::kBadField, "提现金额错误");
  if (*cashAmt > kMostCashFen) return c.answer(codes::kBadField, "单笔提现金额不能超过200000元");
  auto cardIdx = readRecordNumber(c.field("cardIdx"));
  auto card = cardIdx ? c.model.records().serviceRecord(records::kBankCard, *cardIdx) : std::nullopt;
  if (!card || card->owner != user.mobileNo || card->key != "01") return c.answer(codes::kBadField, "提款银行卡不存在");
  // Its number can no longer be read: nothing is paid to it, whatever tag
  // the list showed; the member binds the card again.
  if (mustBindAgain(*card)) return c.answer(codes::kCardToBindAgain, "银行卡信息无法读取，请删除该卡后重新绑定");
  if (withdrawalCardTag(card->value) != c.field("cardTag")) return c.answer(codes::kBadField, "提款银行卡不存在");
  if (user.acctStatus == "1") return c.answer(codes::kAccountFrozen, "账户已冻结，请联系客服");

  if (auto refused = checkLoginPasswordAndCode(c, user, "TivoxCash")) return *refused;
  c.model.codes().spendMobileMac(user.mobileNo, "TivoxCash");
  if (*cashAmt > user.cashBalance || *cashAmt > user.balance)
    return c.answer(codes::kInsufficientBalance, "可提现余额不足");

  // The withdrawal and the member's transactions show the card as a
  // statement does: masked. Only the bound card keeps its number, sealed.
  const std::string maskedAccountNo = cards::maskedCardNumber(platform::stringOf(card->value, "accountNo"));
  std::string problem;
  if (!c.model.users().putUser({{"mobileNo", user.mobileNo},
                        {"balance", user.balance - *cashAmt},
                        {"cashBalance", user.cashBalance - *cashAmt}},
                       &problem))
    return c.answer(codes::kBadField, "提现失败: " + problem);
  c.model.records().addServiceRecord(records::kWithdrawal, user.mobileNo, c.field("transLogNo"),
                           {{"cardIdx", std::to_string(card->id)},
                            {"accountNo", maskedAccountNo},
                            {"cashAmt", std::to_string(*cashAmt)},
                            {"cashType", cashType},
                            {"transLogNo", c.field("transLogNo")},
                            {"firstSentAt", c.field("firstSentAt")}});
  TradeEntry entry;
  entry.transName = "提现";
  entry.status = "已受理";
  entry.amount = *cashAmt;
  entry.balanceAfter = user.balance - *cashAmt;
  entry.account = user.mobileNo;
  entry.payType = cashType == "1" ? "快速提现" : "普通提现";
  entry.mobileno2 = platform::stringOf(card->value, "name");
  entry.account2 = maskedAccountNo;
  recordTrade(c, entry);
  Answer accepted =
      c.answer(codes::kOk, "提现申请已受理，预计" + std::string(cashType == "1" ? "2小时内" : "1个工作日内") + "到账");
  accepted.fields = movedFields(c, RepeatKind::Withdrawal, "cashAmt", *cashAmt);
  return accepted;
}

}  // namespace payserver
