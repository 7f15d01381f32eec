// What the actions of the paid services share: the kinds of their records
// in the model, how the records look on the wire, and yuan amounts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace records {
// A bank card bound to a user; key: its kind ("01" withdrawal, "02"
// transfer payee, "04" credit card); the record's number is its cardIdx.
inline constexpr const char* kBankCard = "bankCard";
// A frequent passenger of a user; the record's number is its CID.
inline constexpr const char* kLinkMan = "linkMan";
// A booked train order of a user; key: its ORDERID. It waits for payment
// (STATE kTrainUnpaid) until a payment of the train merchant names it.
inline constexpr const char* kTrainOrder = "trainOrder";
inline constexpr const char* kTrainMerchantId = "0004000004";
inline constexpr const char* kTrainUnpaid = "新订单";
inline constexpr const char* kTrainPaid = "已支付";
// Whether a credit card can be repaid in real time; key: the card number's
// keyed digest (sealed_numbers::creditCardDigest).
inline constexpr const char* kCreditPayMode = "creditPayMode";
// What a paid order did (topped up, repaid, transferred, ticketed); key:
// the order number.
inline constexpr const char* kPaidEffect = "paidEffect";
// The station table the station update hands out (the newest record).
inline constexpr const char* kStationHouse = "stationHouse";
// A withdrawal from a user's wallet to a withdrawal card; key: the
// request's transaction log number.
inline constexpr const char* kWithdrawal = "withdrawal";
}  // namespace records

// The text fields of a bank card as the card lists send them.
inline constexpr const char* kBankCardFields[] = {
    "name", "bankProvince", "bankProvinceId", "bankCity", "bankCityId", "bankName",
    "bankId", "branchBankName", "branchBankId", "accountNo", "remark"};
// The text fields of a frequent passenger besides its CID.
inline constexpr const char* kLinkManFields[] = {"CTYPE", "CNAME", "PIDTYPE", "PID", "MOBILENO", "SEX"};

// The card as the card lists send it: its fields and its cardIdx. A card
// whose number the bank can no longer read (mustBindAgain) is listed with
// an empty number, `bindAgain` "1", and, as its remark (which the app shows
// as the card's tag), kBindAgainRemark: the member sees it, removes it and
// binds the card again.
platform::Value bankCardOnWire(const ServiceRecord& record);
inline constexpr const char* kBindAgainRemark = "卡号无法读取，请删除后重新绑定";
// Whether the bound card's sealed number no longer opens (changed, or
// sealed elsewhere): nothing that needs its number is carried out.
bool mustBindAgain(const ServiceRecord& record);
// The passenger as the lists send it: its fields and its CID.
platform::Value linkManOnWire(const ServiceRecord& record);

// A record number written as text by the client ("12"); nothing for any
// other text.
std::optional<std::int64_t> readRecordNumber(const std::string& text);

// Fen of a positive yuan text with at most two decimals ("553.50").
std::optional<std::int64_t> yuanToFen(std::string_view yuan);
// "553.50" for 55350 fen.
std::string fenToYuan(std::int64_t fen);

// The passenger fields of "SaveLinkManInfo" and "UpdateLinkManInfo"
// (save_link_man_info.cpp): the refusal, or nothing with the record.
std::optional<Answer> readLinkMan(const ActionContext& c, platform::Value& record);

// The refusal of a request whose mobileNo is not the signed-in user's.
std::optional<Answer> checkOwnMobile(const ActionContext& c);

}  // namespace payserver
