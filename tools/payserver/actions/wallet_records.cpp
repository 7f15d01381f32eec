/*
 * Keeps the wallet's prepaid cards, merged accounts and trade log as service records of the model,
 * and holds the checks and lookups the wallet actions share. A card passes between PrepaidCard and
 * its record through toValue and fromRecord, and is found either by its record id (`cardIdx`) or
 * by the digest of its number, which is the record's key. An unbound card has an empty owner;
 * binding and unbinding both move the card to a new record, so its id must be taken afresh
 * afterwards. Trades are written through recordTrade and read back by tradeRecords.
 */
#include "tools/payserver/actions/wallet_records.h"

#include <algorithm>
#include <string_view>

#include "tools/payserver/actions/paid_service_catalog.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

// The names under which the services' orders go to the checkout, one per
// service merchant, so that a payment's record says what was bought.
struct ServiceName {
  std::string_view merchantId;
  const char* name;
};
// Ids are compared as whole texts, so their leading zeros count.
constexpr ServiceName kServiceNames[] = {
    {"0001000001", "手机充值"},   {"0001000002", "支付宝充值"}, {"0001000005", "机票支付"},
    {"0002000001", "信用卡还款"}, {"0002000003", "转账汇款"},   {"0002000005", "极速转账"},
    {"0002000007", "免费送礼包"}, {"0003000001", "Q币充值"},    {"0003000002", "游戏充值"},
    {"0003000008", "极速转账"},   {"0004000000", "公共缴费"},   {"0004000004", "火车票订单"},
    {"0005000001", "电影票支付"}, {"0006000001", "积分充值"},   {"0007000002", "ATM转账"},
    {"0008000001", "EShop支付"},  {"0008000002", "商品支付"},   {"0009000001", "终端收款"},
    {"0010000001", "交罚缴费"},   {"0011000001", "终端收款"},   {"0012000001", "购物卡"},
    {"0013000001", "彩票支付"},   {"0014000004", "商品支付"},
};
// One merchant takes the payments to other users: the micro-shops' goods
// and the large collections by their products, and of the rest a payment
// to a mobile number, which names the payee in its remark where a
// face-to-face payment writes "备注".
constexpr std::string_view kUserPaymentMerchant = "0002000002";
// A payment of a merchant that sells nothing named here (an order from
// another application, say).
constexpr const char* kPurchaseName = "消费";

// The product decides first: "0000000003" is a large collection whatever its remark says. Only for
// other products are remark and description compared, equal texts meaning a payment to a mobile
// number.
std::string userPaymentName(const Order& order) {
  if (order.productId == "0000000002") return "商品支付";
  if (order.productId == "0000000003") return "大额收款";
  return order.orderRemark == order.orderDesc ? "手机号付款" : "当面付款";
}

std::string paymentName(const Model& model, const Order& order) {
  // A voucher goes to the checkout under its product's name.
  if (order.merchantId == kVoucherMerchant) return voucherProductName(model, order);
  // This merchant is not in kServiceNames; without this branch its payments would be recorded as
  // kPurchaseName.
  if (order.merchantId == kUserPaymentMerchant) return userPaymentName(order);
  for (const auto& service : kServiceNames) {
    if (service.merchantId == order.merchantId) return service.name;
  }
  return kPurchaseName;
}

// The names under which a record keeps a number that no longer opens.
const std::string kSealedNumber = std::string("cardNo") + bank_cards::kSealedSuffix;
const std::string kUnreadableNumber = std::string("cardNo") + bank_cards::kUnreadableSuffix;

}  // namespace

// The last four digits, "0001" for "8800000000000001"; a shorter number is its own tag.
// findUsersPrepaidCard compares it with the `cardTag` sent.
std::string PrepaidCard::cardTag() const {
  return cardNo.size() < 4 ? cardNo : cardNo.substr(cardNo.size() - 4);
}

// Owner and cardIdx are left out, as they belong to the record itself and fromRecord takes them
// from there.
platform::Value PrepaidCard::toValue() const {
  platform::Value value = {{"cardNo", cardNo},
                           {"cardPassword", cardPassword},
                           {"cardType", cardType},
                           {"cardAlias", cardAlias},
                           {"balance", balance}};
  // Written only for an unreadable number, because fromRecord tests whether the mark is present,
  // not what it holds.
  if (numberUnreadable) {
    value[kSealedNumber] = sealedNumber;
    value[kUnreadableNumber] = "1";
  }
  return value;
}

PrepaidCard PrepaidCard::fromRecord(const ServiceRecord& record) {
  PrepaidCard card;
  card.cardIdx = record.id;
  card.owner = record.owner;
  card.cardNo = platform::stringOf(record.value, "cardNo");
  card.numberUnreadable = platform::has(record.value, kUnreadableNumber);
  if (card.numberUnreadable) card.sealedNumber = platform::stringOf(record.value, kSealedNumber);
  card.cardPassword = platform::stringOf(record.value, "cardPassword");
  card.cardType = platform::stringOf(record.value, "cardType");
  card.cardAlias = platform::stringOf(record.value, "cardAlias");
  card.balance = platform::int64Of(record.value, "balance");
  return card;
}

// Answers the first problem found, or nothing for a card fit to be issued. A balance of 0 is
// allowed.
std::optional<std::string> prepaidCardProblem(const PrepaidCard& card) {
  if (card.cardNo.size() < 8 || card.cardNo.size() > 19 ||
      card.cardNo.find_first_not_of("0123456789") != std::string::npos)
    return "cardNo must be 8 to 19 digits";
  // The type of the merged account is kept apart, so that no issued card can be taken for one.
  if (card.cardType.size() != 2 ||
      card.cardType.find_first_not_of("0123456789") != std::string::npos ||
      card.cardType == kMergedAccountType)
    return "cardType must be two digits other than 06";
  // The card list joins its fields with "," and its records with "|".
  if (card.cardAlias.empty() || card.cardAlias.find_first_of(",|") != std::string::npos)
    return "cardAlias must be a name without \",\" or \"|\"";
  if (card.cardPassword.empty()) return "cardPassword must not be empty";
  if (card.balance < 0) return "balance must not be negative";
  return std::nullopt;
}

// Checks the card, refuses a number already issued and stores it under its number's digest. The
// returned copy carries the new cardIdx and the hashed password; the caller's card is unchanged.
// `problem` may be null.
std::optional<PrepaidCard> issuePrepaidCard(Model& model, const PrepaidCard& card,
                                            std::string* problem) {
  if (auto why = prepaidCardProblem(card)) {
    if (problem) *problem = *why;
    return std::nullopt;
  }
  if (prepaidCardByNumber(model, card.cardNo)) {
    if (problem) *problem = "the card " + card.cardNo + " is issued already";
    return std::nullopt;
  }
  PrepaidCard issued = card;
  // A password that is a hash already is kept as it is, since hashing it again would make the
  // typed password fail.
  if (!isPasswordHash(issued.cardPassword)) issued.cardPassword = hashPassword(issued.cardPassword);
  issued.cardIdx = model
                       .records().addServiceRecord(records::kPrepaidCard, card.owner,
                                         sealed_numbers::prepaidCardDigest(model, card.cardNo), issued.toValue())
                       .id;
  return issued;
}

std::vector<PrepaidCard> boundPrepaidCards(const Model& model, const std::string& mobileNo) {
  std::vector<PrepaidCard> cards;
  // Unbound cards are kept under an empty owner, so an empty number must not reach the query.
  if (mobileNo.empty()) return cards;
  for (const auto& record : model.records().serviceRecords(records::kPrepaidCard, mobileNo))
    cards.push_back(PrepaidCard::fromRecord(record));
  return cards;
}

// Finds bound and unbound cards alike; the caller has to look at `owner`. The first record is
// enough, as issuePrepaidCard refuses a second card of the same number.
std::optional<PrepaidCard> prepaidCardByNumber(const Model& model, const std::string& cardNo) {
  if (cardNo.empty()) return std::nullopt;
  auto found = model.records().serviceRecords(records::kPrepaidCard, "", sealed_numbers::prepaidCardDigest(model, cardNo));
  if (found.empty()) return std::nullopt;
  return PrepaidCard::fromRecord(found.front());
}

// Removes the card's record and adds one for the new owner, where "" unbinds it. `card.owner` must
// still be the present owner, since the removal names it. Use the returned card from then on: its
// cardIdx is the new record's.
PrepaidCard rebindPrepaidCard(Model& model, const PrepaidCard& card, const std::string& owner) {
  // Found as before: by its number's digest.
  const auto record = model.records().serviceRecord(records::kPrepaidCard, card.cardIdx);
  // Read before the record is removed. The old key is preferred because a card whose number no
  // longer opens could not give the right digest from its cardNo.
  const std::string key = record ? record->key : sealed_numbers::prepaidCardDigest(model, card.cardNo);
  model.records().removeServiceRecord(records::kPrepaidCard, card.cardIdx, card.owner);
  PrepaidCard moved = card;
  moved.owner = owner;
  // Its number is sealed anew in its new place; one that no longer opens
  // stays as it was (the card is refused until bound again by its number).
  moved.cardIdx = model.records().addServiceRecord(records::kPrepaidCard, owner, key, card.toValue()).id;
  return moved;
}

std::optional<ServiceRecord> mergedAccount(const Model& model, const std::string& mobileNo) {
  if (mobileNo.empty()) return std::nullopt;
  auto found = model.records().serviceRecords(records::kMergedAccount, mobileNo);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Needs a non-empty mobileNo: mergedAccount finds nothing for an empty one, so every call would
// add another account.
ServiceRecord ensureMergedAccount(Model& model, const std::string& mobileNo) {
  if (auto account = mergedAccount(model, mobileNo)) return *account;
  return model.records().addServiceRecord(records::kMergedAccount, mobileNo, "", {{"balance", 0}});
}

// A user without a merged account has 0, and none is created by asking.
std::int64_t mergedAccountBalance(const Model& model, const std::string& mobileNo) {
  auto account = mergedAccount(model, mobileNo);
  return account ? platform::int64Of(account->value, "balance") : 0;
}

// Nothing returned means that `card` is filled and belongs to the user; otherwise the answer is
// the refusal to send, and `card` must not be used.
std::optional<Answer> findUsersPrepaidCard(const ActionContext& c, PrepaidCard& card) {
  if (auto refused = checkOwnMobile(c)) return refused;
  auto idx = readRecordNumber(c.field("cardIdx"));
  auto record = idx ? c.model.records().serviceRecord(records::kPrepaidCard, *idx) : std::nullopt;
  // A card of another user is answered as a missing one.
  if (!record || record->owner != c.user->mobileNo)
    return c.answer(codes::kBadField, "预付卡不存在");
  card = PrepaidCard::fromRecord(*record);
  // Must come before the tag check, because the tag is cut from the number and an unreadable
  // number has none to compare.
  if (card.numberUnreadable) return c.answer(codes::kCardToBindAgain, kPrepaidBindAgainDesc);
  if (card.cardTag() != c.field("cardTag")) return c.answer(codes::kBadField, "预付卡不存在");
  return std::nullopt;
}

// Files the entry under the signed-in user, with the request's transLogNo as key and its date and
// time as the trade's. Amounts come in fen and are stored as yuan texts.
void recordTrade(const ActionContext& c, const TradeEntry& entry) {
  const std::string& mobileNo = c.user->mobileNo;
  c.model.records().addServiceRecord(records::kTradeRecord, mobileNo, c.field("transLogNo"),
                           {{"transName", entry.transName},
                            {"status", entry.status},
                            {"payTag", std::to_string(entry.payTag)},
                            {"amount", fenToYuan(entry.amount)},
                            {"bizAmount", fenToYuan(entry.amount)},
                            {"fee", fenToYuan(entry.fee)},
                            {"balance", fenToYuan(entry.balanceAfter)},
                            {"mobileno", mobileNo},
                            {"account", entry.account},
                            {"payType", entry.payType},
                            {"mobileno2", entry.mobileno2},
                            {"account2", entry.account2},
                            {"localDate", c.field("transDate")},
                            {"localTime", c.field("transTime")}});
}

void recordPayment(const ActionContext& c, const Order& order, const std::string& payType,
                   const std::string& account) {
  // The user is looked up again for the balance, so the payment must be booked before this call if
  // balanceAfter is to include it.
  auto user = c.model.users().user(c.user->mobileNo);
  TradeEntry entry;
  entry.transName = paymentName(c.model, order);
  entry.status = "交易成功";
  entry.payTag = 1;
  entry.amount = order.realAmt;
  entry.balanceAfter = user ? user->balance : 0;
  entry.account = account;
  entry.payType = payType;
  entry.mobileno2 = order.merchantId;
  entry.account2 = order.orderId;
  recordTrade(c, entry);
}

std::vector<platform::Value> tradeRecords(const Model& model, const std::string& mobileNo) {
  std::vector<platform::Value> out;
  if (mobileNo.empty()) return out;
  auto stored = model.records().serviceRecords(records::kTradeRecord, mobileNo);
  // Walks backwards, so the record the book lists last comes first.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) out.push_back(it->value);
  return out;
}

// One card bound to the user with 50.00 yuan (5000 fen) and one unbound with 20.00. Results are
// ignored: while a card of that number exists, issuing it again is refused and its balance stays.
void seedDemoPrepaidCards(Model& model, const std::string& mobileNo) {
  PrepaidCard gift;
  gift.owner = mobileNo;
  gift.cardNo = "8800000000000001";
  gift.cardPassword = "123456";
  gift.cardType = "01";
  gift.cardAlias = "礼品卡";
  gift.balance = 5000;
  issuePrepaidCard(model, gift, nullptr);
  // `gift` still holds the plain password here, as issuePrepaidCard hashes only its own copy.
  PrepaidCard spare = gift;
  spare.owner.clear();
  spare.cardNo = "8800000000000002";
  spare.cardAlias = "购物卡";
  spare.balance = 2000;
  issuePrepaidCard(model, spare, nullptr);
}

std::string keptPrepaidCardPassword(const std::optional<PrepaidCard>& card) {
  return card ? card->cardPassword : standInPasswordHash();
}

bool prepaidCardPasswordMatches(const ActionContext& c, const std::optional<PrepaidCard>& card,
                                const std::string& typed) {
  // Compared before `card` is tested; joining the two in one condition would skip the comparison
  // for an unknown number and make the difference noticeable. True also promises that `card` holds
  // a value, which userCardBind relies on.
  const bool matches = matchesKept(c, keptPrepaidCardPassword(card), typed);
  return card && matches;
}

}  // namespace payserver
