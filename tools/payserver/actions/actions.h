// The actions the server answers: one handler per action, each in its own
// file, listed in the table of registry.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "server/models/bank_codes.h"
#include "tools/payserver/envelope.h"
#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"

namespace payserver {

// The answer codes are the bank's one table (server/models/bank_codes.h),
// which says what each means for a payment; the server gives no others.
namespace codes = ::bank_codes;

// A secret typed in a request compared with a kept form (hashPassword).
struct KeptComparison {
  std::string kept;
  std::string typed;
  bool matches = false;
};

struct ActionContext {
  const Envelope& envelope;
  Model& model;
  // The signed-in user, for actions that need a session.
  std::optional<User> user;
  // The decrypted login passwords the action takes (ActionSpec::secrets),
  // by field name ("password", "newPassword").
  std::map<std::string, PasswordBlock> passwords;
  std::optional<PinBlock> pin;
  // The private half of the card-not-present key ("HXNoCardPay").
  const PrivateKey* noCardKey = nullptr;
  // The request's log entry, where an action notes what it found out.
  platform::Value* log = nullptr;
  // How the password the action checks compared with the password of the
  // account the request names, made ahead of the state's lock
  // (UserBook::comparePassword); it counts only once the action checks it.
  std::optional<PasswordComparison> compared = std::nullopt;
  // The kept forms (hashPassword) of the new passwords the action chooses
  // (ActionSecrets::choosesPassword), by field name, made ahead of the state's
  // lock.
  std::map<std::string, std::string> keptPasswords = {};
  // Secrets typed in the request compared with kept forms ahead of the
  // state's lock, by the action's ahead step (ActionAhead).
  std::vector<KeptComparison> comparedAhead = {};
  // The text-message code "GetMobileMac" sends, made ahead.
  std::optional<NewMobileMac> newCode = std::nullopt;

  // A field's text, "" when absent.
  std::string field(std::string_view name) const;
  bool has(std::string_view name) const { return envelope.field(name) != nullptr; }
  Answer answer(std::string_view code, std::string desc) const;
};

// The kept form of the new password in the field `name`, which the action
// chooses: the one made ahead of the state's lock, else made now.
std::string keptPassword(const ActionContext& c, const std::string& name);
// Whether `typed` is the secret `kept` is the kept form of: as compared
// ahead (ActionContext::comparedAhead) when it was, else compared now.
bool matchesKept(const ActionContext& c, const std::string& kept, const std::string& typed);

// Field readers shared by the actions.
// `s` is exactly `length` decimal digits.
bool isDigits(const std::string& s, std::size_t length);
// Eleven digits starting with 1.
bool isMobileNumber(const std::string& text);
// The user has a real name on file that is pending review or verified
// (real-name status "2", "3" or "6"): registered for withdrawals, and not to
// register again.
bool hasRegisteredRealName(const User& user);
// A whole number of fen written in decimal digits only (no sign, no
// point) that fits in 64 bits; nothing otherwise.
std::optional<std::int64_t> readFen(const std::string& text);
// A card-data text: a kind prefix and a little of the card record, all in
// hex; the Bluetooth terminal's records ("FA00" chip, "FB00" stripe) carry
// their byte count in the four hex digits after the prefix, which must be
// the count of the record's bytes that follow.
bool isCardInfo(const std::string& cardInfo);
// What a request is told while wrong tries keep the number's codes of its
// template void (TryBook::kWrongTriesSeconds).
inline constexpr const char* kMobileMacsVoidedDesc = "短信验证码错误次数过多，请30分钟后重新获取";
// The refusal when `mobileMac` is not the live code last sent to the number
// for the template (wrong, expired, used up or voided by wrong tries);
// nothing when it is. The code stays live until the request it authorises
// is carried out (CodeBook::spendMobileMac): a request refused for another
// reason (a wrong password, too low a balance) moved nothing, and the user
// may put it right and send it again with the same code. (A withdrawal is
// the exception: it uses its code once the code is checked, tivox_cash.cpp.)
std::optional<Answer> refuseMobileMac(const ActionContext& c, const std::string& mobileNo,
                                      const std::string& appType);
// The refusal a code's check answers; nothing when it is Ok.
std::optional<Answer> mobileMacRefusal(const ActionContext& c, MobileMacCheck check);

// The refusal when `password` (decrypted) is not the login password of
// the number's account, answered with `wrongDesc`, or comes while the
// account's password is locked by wrong tries; nothing when it is right.
// Every wrong password counts (UserBook::checkPassword).
std::optional<Answer> refuseLoginPassword(const ActionContext& c, const std::string& mobileNo,
                                          const std::string& password, std::string wrongDesc);

// The refusal of a request whose login password (the encrypted `password`)
// is not the user's or whose `mobileMac` is not the live code last sent to
// the user's number for the template `appType`; nothing when both are.
std::optional<Answer> checkLoginPasswordAndCode(const ActionContext& c, const User& user,
                                                const std::string& appType);

using ActionHandler = Answer (*)(ActionContext&);

// The secrets an action takes; no other field of its requests is decrypted
// or compared as one. Passwords and PIN blocks are decrypted ahead of the
// state's lock (service.cpp); a code is compared by its keyed digest, in
// microseconds, by the action under the state.
struct ActionSecrets {
  // The field "password" holds the account's login password (an encrypted
  // block), which the action checks as a counted try (refuseLoginPassword).
  bool checksPassword = false;
  // The field that holds a new login password the action chooses
  // ("password" when registering, "newPassword"); empty for none.
  std::string_view choosesPassword = {};
  // The field "cardPassword" holds a PIN block (readPinBlock).
  bool takesPin = false;
  // The field "mobileMac" holds a text-message code of the template named
  // as the action.
  bool takesCode = false;
};

// What an action does ahead of the state's lock, before its request's
// transaction: it may read the state (taking it only for the read) and
// compare secrets with their kept forms (ActionContext::comparedAhead),
// which costs about a millisecond each and should not hold up the requests
// waiting for the state.
using ActionAhead = void (*)(ActionContext&);

// How a request of an action is known as the same request sent again (a
// client that lost the answer sends it again, signed anew, and is answered
// with the first answer; service.cpp).
enum class RepeatKind {
  None,
  // By who pays which order under which log number by which action
  // (numberingFields).
  Payment,
  // By who withdraws under which log number, first sent when
  // (numberingFields).
  Withdrawal,
};

// The names of what numbers a payment or withdrawal. The payer is the
// member the request's session names (whatever its own `mobileNo` says),
// the action the request's; the others are the request's fields of these
// names.
namespace numbered_by {
inline constexpr std::string_view kPayer = "mobileNo";
inline constexpr std::string_view kAction = "action";
inline constexpr std::string_view kOrderId = "orderId";
inline constexpr std::string_view kTransLogNo = "transLogNo";
// The date and time of a withdrawal's first sending, "yyyyMMddHHmmss" as
// the client wrote it, sent unchanged with every repeat.
inline constexpr std::string_view kFirstSentAt = "firstSentAt";
}  // namespace numbered_by

// What numbers a payment or withdrawal of the kind, the one list the
// server numbers requests by (service.cpp) and keeps their first answers
// under (signature_book.h); empty for None. A client that lost the answer
// sends the payment or withdrawal again under the same numbering, signed
// anew.
//  - Payment: who pays which order under which log number by which action.
//  - Withdrawal: who withdraws under which log number, first sent when. The
//    log number alone does not tell one withdrawal: it is a counter of the
//    phone's that starts again on a new install and wraps after 999999.
std::span<const std::string_view> numberingFields(RepeatKind kind);

// How the request log shows a field that carries a secret.
enum class LoggedAs {
  CardRecord,       // the record's kind prefix and its size: "FF00(42 bytes)"
  CardNumber,       // masked: "************" and the last four
  CardNumberIfOne,  // masked when it is 12 to 19 digits, as it is otherwise
  LastFour,         // stars for all but the last four characters
  Size,             // its size only: "(256 bytes)"
  Stars,            // "******"
  Token,            // a session's token: its last four ("****5f2c"); the
                    // application's four-digit stand-ins ("0000") as they are
};

// A field that is a list of records, "^" between the records and "|"
// between a record's fields, as a booking's travellers are: the field
// `at` of every record is the one logged as MaskedField::as, the others
// as they came. A list whose records are not all of `fields` fields is
// logged by its size, since what stands at `at` is then unknown.
struct RecordPart {
  std::size_t fields;
  std::size_t at;
};

struct MaskedField {
  std::string_view name;
  LoggedAs as;
  std::optional<RecordPart> ofEachRecord = std::nullopt;
};

// The travellers' texts of the bookings, one record a traveller: a train's
// (save_train_order_info.cpp) and a flight's (kdhw_make_air_order.cpp).
// Each carries the traveller's identity number fourth, after the type, the
// name and the document type.
inline constexpr std::size_t kTrainTravellerFields = 10;
inline constexpr std::size_t kFlightPassengerFields = 14;
inline constexpr std::size_t kTravellerIdentityAt = 3;

// What an action is: one row of the table in registry.cpp. The server
// reads everything it does for a request besides running the handler from
// here (service.cpp).
struct ActionSpec {
  std::string_view action;
  // Nothing: an action of a family the server knows (the shop's) but does
  // not serve; its requests are checked as the family's and then refused
  // as unknown (codes::kUnknownAction).
  ActionHandler handler;
  bool needsSession;  // refused with kSessionExpired without a live session
  ActionSecrets secrets = {};
  ActionAhead ahead = nullptr;
  RepeatKind repeats = RepeatKind::None;
  // What a request of the action asks for besides its numbering: a repeat
  // must ask for the same (each of these it carries as its first sending
  // carried it), else it is refused (codes::kRepeatDiffers).
  std::span<const std::string_view> material = {};
  // The request carries the shop's inner signature (checkInnerSignature),
  // checked before anything of it is decrypted.
  bool shopSigned = false;
  // The fields the request log masks for this action, besides those it
  // masks for every action (service.cpp).
  std::span<const MaskedField> masked = {};
};

// Nothing for an action the server does not know. Every action named
// "Mall..." is one of the shop's, none of them served yet.
const ActionSpec* findAction(std::string_view action);
// Every action of the table, in its order; the shop's, known by their
// names' start, are not among them.
std::span<const ActionSpec> actionTable();

Answer userLogin(ActionContext& context);
Answer userInfoQuery(ActionContext& context);
Answer tivoxAcctEnquiry(ActionContext& context);
Answer requestOrder(ActionContext& context);
Answer userSignatureUpload(ActionContext& context);
Answer tivoxCardPay(ActionContext& context);
Answer tivoxAcctPay(ActionContext& context);
// The fields every payment of an order carries (tivox_card_pay.cpp):
// mobileNo (the user's), merchantId, productId, orderAmt and orderId of an
// unpaid order of the user; another user's order is refused as a missing
// one, whatever else the payment names. The refusal, or nothing with the
// order and the amount.
std::optional<Answer> checkOrderFields(const ActionContext& c, std::optional<Order>& order,
                                       std::int64_t& orderAmt);
// The one road of every payment (paid_effects.cpp): the signed-in user's
// payment of `orderAmt` fen for the order, from the balance or not, by the
// pay tool. What the payment names besides the order (the booking, goods
// order, fine, bill or voucher) is checked before any money moves; an
// accepted payment marks the order paid and keeps what it did. The refusal,
// or None.
PayRefusal settlePayment(const ActionContext& context, const Order& order, std::int64_t orderAmt,
                         bool fromBalance, const std::string& payTool);
// Shared by the card and the balance payment (tivox_card_pay.cpp): the
// answer to a refused payment, and the accepted payment's answer with its
// receipt text (`printInfo`).
Answer payRefused(const ActionContext& context, PayRefusal refusal);
Answer paymentAccepted(const ActionContext& context, const Order& order, std::string_view payKind,
                       const std::string& account);
// What an accepted payment's or withdrawal's answer carries of what it
// moved: its numbering as its request gave it (numberingFields of the
// kind, but the payer and the action) and the amount moved, in fen, in
// the field of the request's amount (`amountField`). The answer is kept
// as the first answer, so a repeat and an enquiry get it too.
Fields movedFields(const ActionContext& context, RepeatKind kind, std::string_view amountField,
                   std::int64_t amount);
// The answer of an accepted payment of an order, in `desc`: the order, its
// amount and log number (movedFields).
Answer orderPaid(const ActionContext& context, const Order& order, std::string desc);
// The payments without a card reader and the Alipay order queries.
Answer noCardPay(ActionContext& context);
Answer noCardNC0002(ActionContext& context);
Answer hxNoCardPay(ActionContext& context);
Answer tivoxAlipay2(ActionContext& context);
Answer tivoxAlipay1(ActionContext& context);
Answer homeLifeHL0005(ActionContext& context);
Answer homeLifeHL0006(ActionContext& context);
Answer homeLifeHL0007(ActionContext& context);
Answer getPublicNotice(ActionContext& context);
Answer getMobileMac(ActionContext& context);
Answer clientUpdate2(ActionContext& context);
Answer enquiryOrder(ActionContext& context);
Answer queryBindTerminalAndCard(ActionContext& context);
Answer bankCardBalance(ActionContext& context);
Answer userRegister(ActionContext& context);
Answer getUserInstruction(ActionContext& context);
Answer queryUserCash(ActionContext& context);
Answer userUpdateInfo(ActionContext& context);
Answer userIdentityPicUpload(ActionContext& context);
Answer retrievePassword(ActionContext& context);
Answer userUpdatePwd(ActionContext& context);
Answer seniorRealNameAuth(ActionContext& context);
Answer vipCertificat(ActionContext& context);
// The paid services' actions (their records: service_records.h).
Answer queryCreditInfo(ActionContext& context);
Answer getBankCardList2(ActionContext& context);
Answer bankCardUnBind(ActionContext& context);
Answer saveLinkManInfo(ActionContext& context);
Answer updateLinkManInfo(ActionContext& context);
Answer getHistoryLinkManInfo(ActionContext& context);
Answer deleteLinkManInfo(ActionContext& context);
Answer saveTrainOrderInfo(ActionContext& context);
Answer getStationHouseList(ActionContext& context);
// Train searches and the train order history (train_timetable.h).
Answer getTrainNumberInfo(ActionContext& context);
Answer getHistoryOrderList(ActionContext& context);
// Binding withdrawal cards, the bank and branch lists, the withdrawal.
Answer bankCardBind(ActionContext& context);
Answer getBankHeadQuarter(ActionContext& context);
Answer getBankBranch(ActionContext& context);
Answer tivoxCash(ActionContext& context);
// The micro-shop's actions (their records: shop_records.h).
Answer qkCommodityQuery(ActionContext& context);
Answer qkCommodityDel(ActionContext& context);
Answer qkShopNameUpdate(ActionContext& context);
Answer qkCommodityAdd(ActionContext& context);
Answer qkCommodityOrderAdd(ActionContext& context);
Answer qkOrderQuery(ActionContext& context);
Answer qkOrderQueryDetail(ActionContext& context);
Answer qkUpdateOrder(ActionContext& context);
Answer kzGetSenderTradeInfo(ActionContext& context);
Answer kzGetRecverTradeInfo(ActionContext& context);
Answer qkOpenGiftBag(ActionContext& context);
// A paid order of the gift-pack merchant becomes a gift pack (gift_packs.cpp).
void recordGiftPack(const ActionContext& context, const Order& order);
// Flights and flight orders (their records: flight_records.h).
Answer qkAriFlightQuery(ActionContext& context);
Answer kdhwMakeAirOrder(ActionContext& context);
Answer qkAriOrderQuery(ActionContext& context);
Answer qkAriOrderDetailQuery(ActionContext& context);
// The wallet's transaction records and the prepaid cards (their records:
// wallet_records.h).
Answer getTivoxDetailNew(ActionContext& context);
Answer getUserCardList(ActionContext& context);
Answer userCardBalanceEnquiry(ActionContext& context);
Answer userCardBind(ActionContext& context);
// Makes the code to send ahead of the state's lock.
void getMobileMacAhead(ActionContext& context);
// Compares the card password with the card's ahead of the state's lock.
void userCardBindAhead(ActionContext& context);
Answer userCardUnBind(ActionContext& context);
Answer userCardMerger(ActionContext& context);
// The hotels: search, detail, booking, the bookings and their state
// (their records: hotel_records.h).
Answer qkHotelSearchPub(ActionContext& context);
Answer qkHotelPub(ActionContext& context);
Answer qkHotelOrderPub(ActionContext& context);
Answer qkHotelOrderList(ActionContext& context);
Answer qkHotelGetStatePub(ActionContext& context);
// The traffic fines and the utility bills (their records:
// bills_and_fines_records.h).
Answer trafficSeachCity(ActionContext& context);
Answer trafficSeaFiOrder(ActionContext& context);
Answer trafficInsertOrder(ActionContext& context);
Answer chargeOrganizationCode(ActionContext& context);

}  // namespace payserver
