#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

namespace {

// What a payment asks for besides its numbering (who pays which order
// under which log number): the merchant, product and amount, and the card
// or account it pays from. The card data is a secret the application never
// keeps at rest: a payment it sends again after a restart comes without
// it, and asks nothing new of it.
constexpr std::string_view kCardPayMaterial[] = {"mobileNo", "merchantId", "productId", "orderAmt",
                                                 "cardInfo"};
// The card-not-present text is encrypted anew (random padding) each time
// it is made, and what it holds is only known by decrypting it, which a
// repeat never costs: a repeat is the same text (the application sends the
// request it sent, or after a restart none), and another text, even of the
// same card, is another request.
constexpr std::string_view kNoCardPayMaterial[] = {"mobileNo", "merchantId", "productId", "orderAmt",
                                                   "cardInfo"};
constexpr std::string_view kAcctPayMaterial[] = {"mobileNo", "merchantId", "productId", "orderAmt",
                                                 "acctType"};
constexpr std::string_view kPayerCodeMaterial[] = {"mobileNo", "merchantId", "productId", "orderAmt",
                                                   "price", "dynamicId"};
// What a withdrawal asks for besides its numbering: the amount, the card
// and the kind of withdrawal.
constexpr std::string_view kCashMaterial[] = {"cashAmt", "cardIdx", "cardTag", "cashType"};

// The payer's dynamic payment code is a secret of the payer's wallet; the
// QR pre-order's `dynamicId` is an order number, and stays readable.
constexpr MaskedField kPayerCodeMasked[] = {{"dynamicId", LoggedAs::Stars}};
// A traveller's identity number is logged as the member's own (`certPid`):
// its last four, whether the request is taken or refused. A frequent
// passenger carries it as `cardNum`, a booking in each traveller's record.
constexpr MaskedField kLinkManMasked[] = {{"cardNum", LoggedAs::LastFour}};
// A senior certification carries the credit card's number as `cardIdx`.
constexpr MaskedField kSeniorCardMasked[] = {{"cardIdx", LoggedAs::CardNumber}};
constexpr MaskedField kTrainTravellersMasked[] = {
    {"passenageInfo", LoggedAs::LastFour, RecordPart{kTrainTravellerFields, kTravellerIdentityAt}}};
constexpr MaskedField kFlightPassengersMasked[] = {
    {"passenageInfo", LoggedAs::LastFour, RecordPart{kFlightPassengerFields, kTravellerIdentityAt}}};

const ActionSpec kActions[] = {
    {"UserLogin", &userLogin, false, {.checksPassword = true}},
    {"UserInfoQuery", &userInfoQuery, true},
    {"TivoxAcctEnquiry", &tivoxAcctEnquiry, true},
    {"RequestOrder", &requestOrder, true},
    {"UserSignatureUpload", &userSignatureUpload, true},
    {.action = "TivoxCardPay", .handler = &tivoxCardPay, .needsSession = true, .secrets = {.takesPin = true},
     .repeats = RepeatKind::Payment, .material = kCardPayMaterial},
    {.action = "TivoxAcctPay", .handler = &tivoxAcctPay, .needsSession = true, .secrets = {.checksPassword = true, .takesCode = true},
     .repeats = RepeatKind::Payment, .material = kAcctPayMaterial},
    {"GetPublicNotice", &getPublicNotice, true},
    {"GetMobileMac", &getMobileMac, false, {}, &getMobileMacAhead},
    {"ClientUpdate2", &clientUpdate2, false},
    {"NoCardPay", &noCardPay, true},
    {"NoCardNC0002", &noCardNC0002, true},
    {.action = "HXNoCardPay", .handler = &hxNoCardPay, .needsSession = true,
     .repeats = RepeatKind::Payment, .material = kNoCardPayMaterial},
    {"TivoxAlipay2", &tivoxAlipay2, true},
    {.action = "TivoxAlipay1", .handler = &tivoxAlipay1, .needsSession = true,
     .repeats = RepeatKind::Payment, .material = kPayerCodeMaterial, .masked = kPayerCodeMasked},
    {"HomeLifeHL0005", &homeLifeHL0005, true},
    {"HomeLifeHL0006", &homeLifeHL0006, true},
    {"HomeLifeHL0007", &homeLifeHL0007, true},
    {"EnquiryOrder", &enquiryOrder, true},
    {"QueryBindTerminalAndCard", &queryBindTerminalAndCard, true},
    {"BankCardBalance", &bankCardBalance, true, {.takesPin = true}},
    {"UserRegister", &userRegister, false, {.choosesPassword = "password", .takesCode = true}},
    {"GetUserInstruction", &getUserInstruction, false},
    {"QueryUserCash", &queryUserCash, true},
    {"UserUpdateInfo", &userUpdateInfo, true},
    {"UserIdentityPicUpload", &userIdentityPicUpload, true},
    {"RetrievePassword", &retrievePassword, false, {.choosesPassword = "newPassword", .takesCode = true}},
    {"UserUpdatePwd", &userUpdatePwd, true,
     {.checksPassword = true, .choosesPassword = "newPassword", .takesCode = true}},
    {"SeniorRealNameAuth", &seniorRealNameAuth, true},
    {.action = "VipCertificat", .handler = &vipCertificat, .needsSession = true, .masked = kSeniorCardMasked},
    {"QueryCreditInfo", &queryCreditInfo, true},
    {"GetBankCardList2", &getBankCardList2, true},
    {"BankCardUnBind", &bankCardUnBind, true},
    {.action = "SaveLinkManInfo", .handler = &saveLinkManInfo, .needsSession = true, .masked = kLinkManMasked},
    {.action = "UpdateLinkManInfo", .handler = &updateLinkManInfo, .needsSession = true, .masked = kLinkManMasked},
    {"GetHistoryLinkManInfo", &getHistoryLinkManInfo, true},
    {"DeleteLinkManInfo", &deleteLinkManInfo, true},
    {.action = "SaveTrainOrderInfo", .handler = &saveTrainOrderInfo, .needsSession = true, .masked = kTrainTravellersMasked},
    {"GetStationHouseList", &getStationHouseList, true},
    {"GetTrainNumberInfo", &getTrainNumberInfo, true},
    {"GetHistoryOrderList", &getHistoryOrderList, true},
    {"BankCardBind", &bankCardBind, true},
    {"GetBankHeadQuarter", &getBankHeadQuarter, false},
    {"GetBankBranch", &getBankBranch, true},
    {.action = "TivoxCash", .handler = &tivoxCash, .needsSession = true, .secrets = {.checksPassword = true, .takesCode = true},
     .repeats = RepeatKind::Withdrawal, .material = kCashMaterial},
    {"QKCommodityQuery", &qkCommodityQuery, true},
    {"QKCommodityDel", &qkCommodityDel, true},
    {"QKShopNameUpdate", &qkShopNameUpdate, true},
    {"QKCommodityAdd", &qkCommodityAdd, true},
    {"QKCommodityOrderAdd", &qkCommodityOrderAdd, true},
    {"QKOrderQuery", &qkOrderQuery, true},
    {"QKOrderQueryDetail", &qkOrderQueryDetail, true},
    {"QKUpdateOrder", &qkUpdateOrder, true},
    {"KZGetSenderTradeInfo", &kzGetSenderTradeInfo, true},
    {"KZGetRecverTradeInfo", &kzGetRecverTradeInfo, true},
    {"QKOpenGiftBag", &qkOpenGiftBag, true},
    {"quqigetproductno", &quqiGetProductNo, false},
    {"QuqiGetHisRecords", &quqiGetHisRecords, true},
    {"gamerecharge", &gameRecharge, false},
    {"gamerechargesmallquery", &gameRechargeSmallQuery, false},
    {"QKGetPsamStatus", &qkGetPsamStatus, true},
    {"OFKMOrderDetailInfo", &ofkmOrderDetailInfo, true},
    {"QKAriFlightQuery", &qkAriFlightQuery, true},
    {.action = "KDHWMakeAirOrder", .handler = &kdhwMakeAirOrder, .needsSession = true, .masked = kFlightPassengersMasked},
    {"QKAriOrderQuery", &qkAriOrderQuery, true},
    {"QKAriOrderDetailQuery", &qkAriOrderDetailQuery, true},
    {"getTivoxDetailNew", &getTivoxDetailNew, true},
    {"GetUserCardList", &getUserCardList, true},
    {"UserCardBalanceEnquiry", &userCardBalanceEnquiry, true},
    {"UserCardBind", &userCardBind, true, {}, &userCardBindAhead},
    {"UserCardUnBind", &userCardUnBind, true},
    {"UserCardMerger", &userCardMerger, true, {.checksPassword = true}},
    {"QKHotelSearchPub", &qkHotelSearchPub, true},
    {"QKHotelPub", &qkHotelPub, true},
    {"QKHotelOrderPub", &qkHotelOrderPub, true},
    {"QKHotelOrderList", &qkHotelOrderList, true},
    {"QKHotelGetStatePub", &qkHotelGetStatePub, true},
    {"TrafficSeachCity", &trafficSeachCity, true},
    {"TrafficSeaFiOrder", &trafficSeaFiOrder, true},
    {"TrafficInsertOrder", &trafficInsertOrder, true},
    {"ChargeOrganizationCode", &chargeOrganizationCode, true},
};

constexpr std::string_view kPaymentNumbering[] = {numbered_by::kPayer, numbered_by::kOrderId,
                                                  numbered_by::kTransLogNo, numbered_by::kAction};
constexpr std::string_view kWithdrawalNumbering[] = {numbered_by::kPayer, numbered_by::kTransLogNo,
                                                     numbered_by::kFirstSentAt};

// The shop's actions, every one named "Mall...", as the application names
// them: they carry the shop's inner signature. None is served yet.
constexpr ActionSpec kShopActions = {.action = "Mall", .handler = nullptr, .needsSession = false,
                                     .shopSigned = true};

}  // namespace

const ActionSpec* findAction(std::string_view action) {
  for (const auto& spec : kActions) {
    if (spec.action == action) return &spec;
  }
  if (action.starts_with(kShopActions.action)) return &kShopActions;
  return nullptr;
}

std::span<const ActionSpec> actionTable() { return kActions; }

std::span<const std::string_view> numberingFields(RepeatKind kind) {
  switch (kind) {
    case RepeatKind::Payment:
      return kPaymentNumbering;
    case RepeatKind::Withdrawal:
      return kWithdrawalNumbering;
    case RepeatKind::None:
      break;
  }
  return {};
}

std::string ActionContext::field(std::string_view name) const {
  const std::string* value = envelope.field(name);
  return value ? *value : std::string();
}

Answer ActionContext::answer(std::string_view code, std::string desc) const {
  Answer a;
  a.action = envelope.action;
  a.respCode = std::string(code);
  a.respDesc = std::move(desc);
  return a;
}

}  // namespace payserver
