/*
 * Works out bank branches from two JSON resource texts whenever they are asked for, so no table of
 * branches is kept. Each text is parsed once, on first use, into a static list that later calls
 * share and only read. A text that does not parse or holds no array gives an empty list, and
 * lookups then find nothing. branchById cuts an identifier apart and rebuilds that city's branches
 * through branchesIn, so the two cannot disagree about a branch's fields.
 */
#include "tools/payserver/actions/bank_directory.h"

#include <cstdio>

namespace payserver {

namespace {

// The places branches are named after, one per branch number.
constexpr const char* kBranchPlaces[kBranchesPerCity] = {
    "人民路", "解放路", "中山路", "建设路", "和平路", "南京路", "北京路", "长江路", "黄河路",
    "新华路", "文化路", "胜利路", "朝阳路", "东风路", "青年路", "光明路", "友谊路", "团结路",
    "滨江路", "湖滨路", "科技园", "开发区", "火车站", "机场路", "大学城"};
// Identifiers are cut from the end with these two lengths, as the bank's part may have any length.
// They must match what branchesIn writes: a city code of another length would be listed there but
// not found by branchById.
constexpr std::size_t kCityCodeLength = 6;
constexpr std::size_t kBranchNumberLength = 2;

const platform::Value& provinces() {
  static const platform::Value list = [] {
    auto parsed = platform::parseJson(kCitiesJson);
    const platform::Value* rows = parsed ? platform::member(*parsed, "resultBean") : nullptr;
    return rows && rows->is_array() ? *rows : platform::Value::array();
  }();
  return list;
}

}  // namespace

platform::Value listResult() {
  return platform::Value::array({{{"resultCode", "0000"}, {"message", "查询成功"}}});
}

const platform::Value& headQuarterBanks() {
  static const platform::Value list = [] {
    auto parsed = platform::parseJson(kBankListJson);
    return parsed && parsed->is_array() ? *parsed : platform::Value::array();
  }();
  return list;
}

std::optional<std::string> headQuarterBankName(const std::string& bankId) {
  for (const auto& bank : headQuarterBanks()) {
    if (platform::stringOf(bank, "bankId") == bankId) return platform::stringOf(bank, "bankName");
  }
  return std::nullopt;
}

std::optional<std::vector<BankBranch>> branchesIn(const std::string& bankId, const std::string& provinceCode,
                                                  const std::string& cityCode) {
  auto bankName = headQuarterBankName(bankId);
  if (!bankName) return std::nullopt;
  for (const auto& province : provinces()) {
    if (platform::stringOf(province, "provinceCode") != provinceCode) continue;
    const platform::Value* cities = platform::member(province, "citys");
    if (!cities || !cities->is_array()) return std::nullopt;
    for (const auto& city : *cities) {
      if (platform::stringOf(city, "cityCode") != cityCode) continue;
      std::vector<BankBranch> branches;
      for (int i = 0; i < kBranchesPerCity; ++i) {
        char number[8];
        // Numbers start at 1 while the places start at 0: i = 6 gives "07" and 北京路. Two digits
        // hold only while kBranchesPerCity stays below 100.
        std::snprintf(number, sizeof number, "%02d", i + 1);
        BankBranch branch;
        branch.branchId = bankId + cityCode + number;
        branch.bankId = bankId;
        branch.bankName = *bankName;
        branch.provinceCode = provinceCode;
        branch.provinceName = platform::stringOf(province, "provinceName");
        branch.cityCode = cityCode;
        branch.cityName = platform::stringOf(city, "cityName");
        branch.branchName = *bankName + branch.cityName + kBranchPlaces[i] + "支行";
        branches.push_back(std::move(branch));
      }
      return branches;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<BankBranch> branchById(const std::string& branchId) {
  // An identifier of eight characters or fewer leaves nothing for the bank, and a shorter one
  // would make the unsigned subtraction below wrap. With 11 characters the bank's part is 11 - 6 -
  // 2 = 3 long.
  if (branchId.size() <= kCityCodeLength + kBranchNumberLength) return std::nullopt;
  const std::size_t bankLength = branchId.size() - kCityCodeLength - kBranchNumberLength;
  const std::string bankId = branchId.substr(0, bankLength);
  const std::string cityCode = branchId.substr(bankLength, kCityCodeLength);
  for (const auto& province : provinces()) {
    const platform::Value* cities = platform::member(province, "citys");
    if (!cities || !cities->is_array()) continue;
    for (const auto& city : *cities) {
      if (platform::stringOf(city, "cityCode") != cityCode) continue;
      auto branches = branchesIn(bankId, platform::stringOf(province, "provinceCode"), cityCode);
      if (!branches) return std::nullopt;
      // The number itself is not parsed: one such as "00" or "26" equals no built identifier and
      // so gives nothing.
      for (const auto& branch : *branches) {
        if (branch.branchId == branchId) return branch;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace payserver
