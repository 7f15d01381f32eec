/*
 * Checks how GlobalInfo looks up provinces, cities, bank names and help texts, using both the
 * shipped JSON files and small hand-made lists. The lookups read the standard user defaults, which
 * the fixture shares with them. Only the province list fills itself from the bundle, when nothing
 * is stored yet; bank and help data must be put into the defaults before a lookup finds them. The
 * main bundle can be swapped during a test, and the shipped file is read through that same bundle,
 * so comparisons with it have to come before the swap.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "tests/support/orin_test.h"

namespace {

class GlobalInfoResourcesTest : public OrinTest {
 protected:
  // The shipped resource file, parsed.
  static platform::Value shipped(const std::string& name) {
    // The checks here are EXPECT and not ASSERT because an ASSERT cannot be used in a function
    // that returns a value. After a failure the caller gets a null Value and has to stop by itself
    // where it needs an array.
    auto path = platform::Bundle::main()->pathForResource(name, "json");
    EXPECT_TRUE(path) << name;
    auto text = path ? platform::readFile(*path) : std::nullopt;
    auto value = text ? platform::parseJson(*text) : std::nullopt;
    EXPECT_TRUE(value) << name;
    return value ? *value : platform::Value();
  }

  // A bundle of its own in place of the shipped one, with the given Cities.json text.
  void useBundleWithCities(const std::optional<std::string>& cities) {
    // The counter gives each call a fresh directory, bundle1, bundle2 and so on, so a Cities.json
    // from an earlier call can't show up in a bundle meant to have none.
    const std::string root =
        platform::pathJoin(env.dataRoot(), "bundle" + std::to_string(++bundles_));
    // A failed ASSERT leaves only this helper; the calling test goes on with the previous bundle
    // root.
    ASSERT_TRUE(platform::createDirectories(root));
    if (cities) {
      ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, "Cities.json"), *cities));
    }
    // From here on shipped() looks in this directory too, as it goes through the same main bundle.
    platform::Bundle::setMainBundleRoot(root);
  }

  std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
  int bundles_ = 0;
};

TEST_F(GlobalInfoResourcesTest, TheShippedListHoldsEveryProvincialDivisionWithItsCities) {
  const platform::Value list = shipped("Cities")["resultBean"];
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.size(), 34u);
  // Sets are used to detect duplicates: 34 entries and 34 distinct province codes together mean
  // that no code repeats.
  std::set<std::string> provinceCodes, cityCodes, names;
  for (const auto& province : list) {
    provinceCodes.insert(platform::stringOf(province, "provinceCode"));
    names.insert(platform::stringOf(province, "provinceName"));
    // An ASSERT, because the loop below relies on having an array to walk.
    ASSERT_TRUE(province["citys"].is_array());
    EXPECT_FALSE(province["citys"].empty()) << province["provinceName"];
    for (const auto& city : province["citys"]) {
      EXPECT_FALSE(platform::stringOf(city, "cityName").empty());
      // insert() reports false for a code already present. The set spans all provinces, so a city
      // code must be unique in the whole file and not just within its province.
      EXPECT_TRUE(cityCodes.insert(platform::stringOf(city, "cityCode")).second)
          << city["cityCode"];
    }
  }
  EXPECT_EQ(provinceCodes.size(), 34u);
  for (const char* name : {"北京市", "上海市", "广东省", "新疆维吾尔自治区", "西藏自治区", "台湾省",
                           "香港特别行政区", "澳门特别行政区"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  // A lower bound and not an exact count, so cities can be added to the file without touching this
  // test.
  EXPECT_GT(cityCodes.size(), 330u);
}

TEST_F(GlobalInfoResourcesTest, TheProvinceListIsSeededOnceFromTheShippedFile) {
  const platform::Value first = GlobalInfo::getProvinceList();
  EXPECT_EQ(first, shipped("Cities")["resultBean"]);
  // What is stored is the array under resultBean, not the whole parsed file.
  EXPECT_EQ(defaults->objectForKey("CityList"), first);

  // A different shipped file later changes nothing: the stored list stays.
  useBundleWithCities(R"({"resultBean":[{"provinceCode":"1","provinceName":"新","citys":[]}]})");
  EXPECT_EQ(GlobalInfo::getProvinceList(), first);
  EXPECT_EQ(GlobalInfo::getProvinceList().size(), 34u);
}

TEST_F(GlobalInfoResourcesTest, AMissingOrBrokenFileStoresNothingAndIsTriedAgain) {
  // Three ways to fail follow: no file, JSON cut off in the middle, and valid JSON without
  // resultBean. Each must return null and leave CityList unset, since a stored value would stop
  // later calls from reading the bundle again.
  useBundleWithCities(std::nullopt);
  EXPECT_TRUE(GlobalInfo::getProvinceList().is_null());
  EXPECT_FALSE(defaults->hasKey("CityList"));

  useBundleWithCities("{\"resultBean\": [");
  EXPECT_TRUE(GlobalInfo::getProvinceList().is_null());
  useBundleWithCities(R"({"other": []})");
  EXPECT_TRUE(GlobalInfo::getProvinceList().is_null());
  EXPECT_FALSE(defaults->hasKey("CityList"));

  // A good file now succeeds within the same process, which shows that the earlier failures were
  // not remembered. A province with an empty city list still counts.
  useBundleWithCities(R"({"resultBean":[{"provinceCode":"1","provinceName":"甲","citys":[]}]})");
  EXPECT_EQ(GlobalInfo::getProvinceList().size(), 1u);
  EXPECT_TRUE(defaults->hasKey("CityList"));
}

TEST_F(GlobalInfoResourcesTest, CitiesOfTheFirstProvinceWithTheCode) {
  // Nothing is stored at this point, so the city lookup also triggers the seeding from the shipped
  // file.
  const platform::Value guangdong = GlobalInfo::getCityList("440000");
  ASSERT_TRUE(guangdong.is_array());
  std::set<std::string> names;
  for (const auto& city : guangdong) names.insert(platform::stringOf(city, "cityName"));
  EXPECT_TRUE(names.count("广州市") && names.count("深圳市"));
  EXPECT_TRUE(GlobalInfo::getCityList("999999").is_null());
  // One digit short of Guangdong's 440000; a prefix match would wrongly find it.
  EXPECT_TRUE(GlobalInfo::getCityList("44000").is_null()) << "codes compare whole";

  // Storing a list directly bypasses the bundle. Code "11" appears twice, so the lookup must stop
  // at the first one and give 一, not 三; the code 12 is a number here, yet is found by the text
  // "12".
  defaults->setObject("CityList", platform::Value::parse(R"([
      {"provinceCode": "11", "provinceName": "甲", "citys": [{"cityName": "一", "cityCode": "1"}]},
      {"provinceCode": 12, "provinceName": "乙", "citys": [{"cityName": "二", "cityCode": "2"}]},
      {"provinceCode": "11", "provinceName": "丙", "citys": [{"cityName": "三", "cityCode": "3"}]}])"));
  EXPECT_EQ(platform::stringOf(GlobalInfo::getCityList("11")[0], "cityName"), "一");
  EXPECT_EQ(platform::stringOf(GlobalInfo::getCityList("12")[0], "cityName"), "二")
      << "a numeric code compares as its text";
}

TEST_F(GlobalInfoResourcesTest, BankNamesComeFromTheStoredBankList) {
  EXPECT_TRUE(GlobalInfo::getBankList().is_null());
  // With no list stored, every id gives an empty optional, the empty id included.
  for (const char* id : {"102", "308", ""}) EXPECT_FALSE(GlobalInfo::getBankName(id)) << id;

  // The bank file is stored whole, unlike Cities.json, whose list sits under resultBean.
  defaults->setObject("BankList", shipped("BankList"));
  EXPECT_EQ(GlobalInfo::getBankList(), shipped("BankList"));
  EXPECT_EQ(GlobalInfo::getBankName("308"), "招商银行");
  EXPECT_EQ(GlobalInfo::getBankName("102"), "中国工商银行");
  EXPECT_FALSE(GlobalInfo::getBankName("999"));
  // "30" begins "308", so this guards against prefix matching.
  EXPECT_FALSE(GlobalInfo::getBankName("30"));

  defaults->setObject(
      "BankList", platform::Value::parse(
                      R"([{"bankId": "1", "bankName": "甲"}, {"bankId": "1", "bankName": "乙"}])"));
  // Of two entries with the same id the first wins.
  EXPECT_EQ(GlobalInfo::getBankName("1"), "甲");
}

TEST_F(GlobalInfoResourcesTest, HelpTextsComeBackWithRealLineBreaks) {
  EXPECT_FALSE(GlobalInfo::getHelpInfo("credit_pay")) << "nothing stored yet";

  // The stored texts carry line breaks as four visible characters, backslash r backslash n;
  // getHelpInfo turns them into a real carriage return and line feed.
  defaults->setObject("HelpInfoList", shipped("HelpInfoList"));
  for (const char* key : {"credit_pay",
                          "orderid_pay",
                          "mobile_pay",
                          "receipt",
                          "withdraw",
                          "SeniorCer",
                          "credit_helper",
                          "mobile",
                          "alipay",
                          "transfer",
                          "topspeed",
                          "superTransfer",
                          "ATMTransfer",
                          "NVTransfer",
                          "jiaofa",
                          "gongjiao",
                          "gameCharge",
                          "credit_refund",
                          "jdCard",
                          "TmCoupons",
                          "CtripWindTook",
                          "train",
                          "RedEnvelope",
                          "MobileDrawings.DrawingInfo",
                          "getmoney.mobileNo",
                          "CardManage.CardList",
                          "CreditCardPayment.PaymentInfo"}) {
    auto text = GlobalInfo::getHelpInfo(key);
    ASSERT_TRUE(text) << key;
    // The first check wants at least one real break in each text, the second wants no
    // four-character sequence left over. Both are needed, as a text converted only in part would
    // pass the first.
    EXPECT_NE(text->find("\r\n"), std::string::npos) << key;
    EXPECT_EQ(text->find("\\r\\n"), std::string::npos) << key;
  }

  // This is a copy, so the added keys reach the lookups only once it is stored again below.
  platform::Value help = defaults->objectForKey("HelpInfoList");
  // Two breaks in one text show that the replacement does not stop after the first.
  help["twice"] = "第一行\\r\\n第二行\\r\\n第三行";
  // Only the full sequence is converted; a lone \n or \r written out as characters stays as it is.
  help["plain"] = "一行 \\n 与 \\r 不变";
  defaults->setObject("HelpInfoList", help);
  EXPECT_EQ(GlobalInfo::getHelpInfo("twice"), "第一行\r\n第二行\r\n第三行");
  EXPECT_EQ(GlobalInfo::getHelpInfo("plain"), "一行 \\n 与 \\r 不变");
  EXPECT_FALSE(GlobalInfo::getHelpInfo("missing"));
}

}  // namespace
