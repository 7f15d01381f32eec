// Binds a bank card of a kind (`bindType` "01", "02" or "04") to the
// signed-in user in the one store of bound cards: `cardIdx` "00" adds the
// card, the cardIdx of one of the user's cards of that kind changes it.
// `bankId` names the opening branch; the card keeps the branch, its bank,
// province and city, the number (`accountNo`, 12 to 30 digits; the state
// keeps it sealed in its record, bank_card_numbers.h) and the
// user's real name as the holder: a user without a registered real name
// binds no card. A number bound already in that kind is refused.
#include "tools/payserver/actions/bank_directory.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {
constexpr std::size_t kShortestAccountNo = 12;
constexpr std::size_t kLongestAccountNo = 30;
}

Answer bankCardBind(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  if (!hasRegisteredRealName(*c.user)) return c.answer(codes::kBadField, "未完成实名注册，不能绑定银行卡");
  const std::string bindType = c.field("bindType");
  if (bindType != "01" && bindType != "02" && bindType != "04")
    return c.answer(codes::kBadField, "绑卡类型错误");
  const std::string accountNo = c.field("accountNo");
  if (accountNo.size() < kShortestAccountNo || accountNo.size() > kLongestAccountNo ||
      accountNo.find_first_not_of("0123456789") != std::string::npos)
    return c.answer(codes::kBadField, "银行卡号格式不正确");
  auto branch = branchById(c.field("bankId"));
  if (!branch) return c.answer(codes::kBadField, "开户行不存在");

  const std::string cardIdx = c.field("cardIdx");
  std::optional<std::int64_t> changing;
  if (cardIdx != "00") {
    changing = readRecordNumber(cardIdx);
    auto card = changing ? c.model.records().serviceRecord(records::kBankCard, *changing) : std::nullopt;
    if (!card || card->owner != c.user->mobileNo || card->key != bindType)
      return c.answer(codes::kBadField, "该卡不存在或已解绑");
  }
  for (const auto& bound : c.model.records().serviceRecords(records::kBankCard, c.user->mobileNo, bindType)) {
    if (platform::stringOf(bound.value, "accountNo") == accountNo && (!changing || bound.id != *changing))
      return c.answer(codes::kBadField, "该卡已绑定");
  }

  platform::Value card = {{"name", c.user->realName},
                          {"bankProvince", branch->provinceName},
                          {"bankProvinceId", branch->provinceCode},
                          {"bankCity", branch->cityName},
                          {"bankCityId", branch->cityCode},
                          {"bankName", branch->bankName},
                          {"bankId", branch->bankId},
                          {"branchBankName", branch->branchName},
                          {"branchBankId", branch->branchId},
                          {"accountNo", accountNo},
                          {"remark", ""}};
  std::int64_t id = 0;
  if (changing) {
    c.model.records().updateServiceRecord(records::kBankCard, *changing, card);
    id = *changing;
  } else {
    id = c.model.records().addServiceRecord(records::kBankCard, c.user->mobileNo, bindType, card).id;
  }
  Answer a = c.answer(codes::kOk, "绑定成功");
  a.fields = {{"cardIdx", std::to_string(id)}};
  return a;
}

}  // namespace payserver
