#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

namespace {

const ActionSpec kActions[] = {
    {"UserLogin", &userLogin, false, {true}},
    {"UserInfoQuery", &userInfoQuery, true},
    {"TivoxAcctEnquiry", &tivoxAcctEnquiry, true},
    {"RequestOrder", &requestOrder, true},
    {"UserSignatureUpload", &userSignatureUpload, true},
    {"TivoxCardPay", &tivoxCardPay, true},
    {"TivoxAcctPay", &tivoxAcctPay, true, {true}},
    {"GetPublicNotice", &getPublicNotice, true},
    {"GetMobileMac", &getMobileMac, false, {}, &getMobileMacAhead},
    {"ClientUpdate2", &clientUpdate2, false},
    {"NoCardPay", &noCardPay, true},
    {"NoCardNC0002", &noCardNC0002, true},
    {"HXNoCardPay", &hxNoCardPay, true},
    {"TivoxAlipay2", &tivoxAlipay2, true},
    {"TivoxAlipay1", &tivoxAlipay1, true},
    {"HomeLifeHL0005", &homeLifeHL0005, true},
    {"HomeLifeHL0006", &homeLifeHL0006, true},
    {"HomeLifeHL0007", &homeLifeHL0007, true},
    {"EnquiryOrder", &enquiryOrder, true},
    {"QueryBindTerminalAndCard", &queryBindTerminalAndCard, true},
    {"BankCardBalance", &bankCardBalance, true},
    {"UserRegister", &userRegister, false, {false, "password"}},
    {"GetUserInstruction", &getUserInstruction, false},
    {"QueryUserCash", &queryUserCash, true},
    {"UserUpdateInfo", &userUpdateInfo, true},
    {"UserIdentityPicUpload", &userIdentityPicUpload, true},
    {"RetrievePassword", &retrievePassword, false, {false, "newPassword"}},
    {"UserUpdatePwd", &userUpdatePwd, true, {true, "newPassword"}},
    {"SeniorRealNameAuth", &seniorRealNameAuth, true},
    {"VipCertificat", &vipCertificat, true},
    {"QueryCreditInfo", &queryCreditInfo, true},
    {"GetBankCardList2", &getBankCardList2, true},
    {"BankCardUnBind", &bankCardUnBind, true},
    {"SaveLinkManInfo", &saveLinkManInfo, true},
    {"UpdateLinkManInfo", &updateLinkManInfo, true},
    {"GetHistoryLinkManInfo", &getHistoryLinkManInfo, true},
    {"DeleteLinkManInfo", &deleteLinkManInfo, true},
    {"SaveTrainOrderInfo", &saveTrainOrderInfo, true},
    {"GetStationHouseList", &getStationHouseList, true},
    {"GetTrainNumberInfo", &getTrainNumberInfo, true},
    {"GetHistoryOrderList", &getHistoryOrderList, true},
    {"BankCardBind", &bankCardBind, true},
    {"GetBankHeadQuarter", &getBankHeadQuarter, false},
    {"GetBankBranch", &getBankBranch, true},
    {"TivoxCash", &tivoxCash, true, {true}},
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
    {"KDHWMakeAirOrder", &kdhwMakeAirOrder, true},
    {"QKAriOrderQuery", &qkAriOrderQuery, true},
    {"QKAriOrderDetailQuery", &qkAriOrderDetailQuery, true},
    {"getTivoxDetailNew", &getTivoxDetailNew, true},
    {"GetUserCardList", &getUserCardList, true},
    {"UserCardBalanceEnquiry", &userCardBalanceEnquiry, true},
    {"UserCardBind", &userCardBind, true, {}, &userCardBindAhead},
    {"UserCardUnBind", &userCardUnBind, true},
    {"UserCardMerger", &userCardMerger, true, {true}},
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

}  // namespace

const ActionSpec* findAction(std::string_view action) {
  for (const auto& spec : kActions) {
    if (spec.action == action) return &spec;
  }
  return nullptr;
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
