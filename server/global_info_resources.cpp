// GlobalInfo: the province and city list, the bank list and the help texts
// kept in the user defaults.
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

constexpr std::string_view kCityListKey = "CityList";
constexpr std::string_view kBankListKey = "BankList";
constexpr std::string_view kHelpInfoListKey = "HelpInfoList";

// The entry of `list` whose `field` equals `code` as text, the first one.
const platform::Value* firstWith(const platform::Value& list, std::string_view field,
                                 std::string_view code) {
  if (!list.is_array()) return nullptr;
  for (const platform::Value& entry : list) {
    const platform::Value* value = platform::member(entry, field);
    if (value && !value->is_null() && platform::asString(*value) == code) return &entry;
  }
  return nullptr;
}

// The "resultBean" of the shipped province file, or null.
platform::Value shippedProvinceList() {
  auto path = platform::Bundle::main()->pathForResource("Cities", "json");
  if (!path) return platform::Value();
  auto text = platform::readFile(*path);
  if (!text) return platform::Value();
  auto parsed = platform::parseJson(*text);
  if (!parsed || !parsed->is_object()) return platform::Value();
  if (const platform::Value* list = platform::member(*parsed, "resultBean")) return *list;
  return platform::Value();
}

}  // namespace

platform::Value GlobalInfo::getProvinceList() {
  auto defaults = platform::UserDefaults::standard();
  platform::Value stored = defaults->objectForKey(kCityListKey);
  if (!stored.is_null()) return stored;
  // Seeded from the shipped file the first time; a missing file stores
  // nothing, so the next call tries again.
  defaults->setObject(kCityListKey, shippedProvinceList());
  return defaults->objectForKey(kCityListKey);
}

platform::Value GlobalInfo::getCityList(std::string_view provinceCode) {
  const platform::Value provinces = getProvinceList();
  if (const platform::Value* province = firstWith(provinces, "provinceCode", provinceCode)) {
    if (const platform::Value* cities = platform::member(*province, "citys")) return *cities;
  }
  return platform::Value();
}

platform::Value GlobalInfo::getBankList() {
  return platform::UserDefaults::standard()->objectForKey(kBankListKey);
}

std::optional<std::string> GlobalInfo::getBankName(std::string_view bankId) {
  const platform::Value banks = getBankList();
  if (const platform::Value* bank = firstWith(banks, "bankId", bankId)) {
    return platform::optionalStringOf(*bank, "bankName");
  }
  return std::nullopt;
}

std::optional<std::string> GlobalInfo::getHelpInfo(std::string_view key) {
  const platform::Value help = platform::UserDefaults::standard()->objectForKey(kHelpInfoListKey);
  const platform::Value* text = platform::member(help, key);
  if (!text || text->is_null()) return std::nullopt;
  return platform::text::replaceAll(platform::asString(*text), "\\r\\n", "\r\n");
}
