/*
 * Supplies the cities, violations and bill companies that fines and bills are worked out from, and
 * records what an order has paid. A stored list of cities or companies replaces the built-in one,
 * while stored violations are added to the built-in ones. For a bill, the order's orderDesc is the
 * bill code and its orderRemark names the bill type and company; for a fine, orderDesc is the key
 * of the fine order. markBillsAndFinesPaid writes the marks that trafficFinePaid and billPaid look
 * for, so field names and record keys must agree across them.
 */
#include "tools/payserver/actions/bills_and_fines_records.h"

#include <utility>
#include <vector>

#include "platform/foundation/text.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

platform::Value finesCity(const char* id, const char* name, const char* initials, const char* prefix,
                          const char* codeLength, const char* engineLength) {
  return {{"cityID", id},
          {"cityName", name},
          {"name", initials},
          {"carNumberPrefix", prefix},
          {"carCodeLen", codeLength},
          {"carEngineLen", engineLength}};
}

// The length and the positions stay text here; billAmount parses clength and cmoney when it
// applies the rule to a code.
platform::Value billCompany(const char* code, const char* name, const char* length, const char* money,
                            const char* period) {
  return {{"code", code}, {"name", name}, {"clength", length}, {"cmoney", money}, {"cdate", period}};
}

// The positions "first-last" (counted from 0) of a company's rule.
std::optional<std::pair<std::size_t, std::size_t>> billCodeRange(const std::string& rule) {
  const std::vector<std::string> ends = platform::text::split(rule, "-");
  if (ends.size() != 2) return std::nullopt;
  auto first = readRecordNumber(ends[0]);
  auto last = readRecordNumber(ends[1]);
  // "6-13" gives 6 and 13, equal ends cover one character, and "13-6" gives nothing. billAmount
  // relies on this order, since it subtracts the first position from the last without a sign.
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{static_cast<std::size_t>(*first), static_cast<std::size_t>(*last)};
}

}  // namespace

platform::Value builtInTrafficCities() {
  return platform::Value::array({finesCity("110100", "北京", "BJ", "京", "6", "6"),
                                 finesCity("310100", "上海", "SH", "沪", "6", "6"),
                                 finesCity("440100", "广州", "GZ", "粤A", "0", "6"),
                                 finesCity("440300", "深圳", "SZ", "粤B", "6", "0"),
                                 finesCity("330100", "杭州", "HZ", "浙A", "6", "6"),
                                 finesCity("510100", "成都", "CD", "川A", "99", "6")});
}

// Only the last stored record counts, and its ruleList replaces the built-in cities as a whole,
// even when that list is empty. A record without an array there falls back to the built-in cities.
platform::Value trafficCities(const Model& model) {
  auto given = model.records().serviceRecords(fines::kCities);
  if (!given.empty()) {
    if (const platform::Value* list = platform::member(given.back().value, "ruleList"); list && list->is_array())
      return *list;
  }
  return builtInTrafficCities();
}

platform::Value builtInViolations() {
  const platform::Value car = {{"cityId", "310100"},
                               {"carNumber", "沪A12345"},
                               {"carCode", "123456"},
                               {"carDriveNumber", "654321"},
                               {"carOwner", "演示用户"}};
  // Both violations start as copies of the same car and then add their own fields, so a change to
  // the car reaches both.
  platform::Value first = car;
  first.update(platform::Value{{"fineTime", "2024-04-18 08:32:00"},
                               {"degree", "3"},
                               {"fineAmt", "200"},
                               {"latefine", "0"},
                               {"place", "上海市黄浦区延安东路外滩路口"},
                               {"reason", "不按导向车道行驶"},
                               {"secondaryUnicode", "SH202404180001"}});
  platform::Value second = car;
  second.update(platform::Value{{"fineTime", "2024-03-02 17:05:00"},
                                {"degree", "0"},
                                {"fineAmt", "150"},
                                {"latefine", "50"},
                                {"place", "上海市静安区南京西路1266号"},
                                {"reason", "违反禁止停车标志"},
                                {"secondaryUnicode", "SH202403020002"}});
  return platform::Value::array({first, second});
}

platform::Value trafficViolations(const Model& model) {
  platform::Value all = platform::Value::array();
  for (auto violation : builtInViolations()) {
    // The built-in violations all carry id 0, so the id cannot tell them apart; secondaryUnicode
    // can. Stored ones get their record's id below, which overwrites an id already in the value.
    violation["id"] = 0;
    all.push_back(violation);
  }
  for (const auto& record : model.records().serviceRecords(fines::kViolation)) {
    platform::Value violation = record.value;
    violation["id"] = record.id;
    all.push_back(violation);
  }
  return all;
}

platform::Value builtInBillCompanies() {
  return {{"01", platform::Value::array({billCompany("310101", "上海城投水务", "18", "6-13", "14-17")})},
          {"02", platform::Value::array({billCompany("310201", "上海燃气", "20", "8-15", "16-18")})},
          {"04", platform::Value::array({billCompany("310401", "国网上海市电力公司", "24", "12-19", "20-23"),
                                         billCompany("110401", "国网北京市电力公司", "22", "8-15", "16-21")})}};
}

// A stored table replaces the built-in one for every bill type: a type it leaves out has no
// companies, not the built-in ones. An unknown type gives an empty array, so callers can loop over
// the result without a check.
platform::Value billCompanies(const Model& model, const std::string& billType) {
  platform::Value companies = builtInBillCompanies();
  auto given = model.records().serviceRecords(bills::kCompanies);
  if (!given.empty()) {
    if (const platform::Value* table = platform::member(given.back().value, "companies"); table && table->is_object())
      companies = *table;
  }
  const platform::Value* list = platform::member(companies, billType);
  return list && list->is_array() ? *list : platform::Value::array();
}

// Searches the fine orders without naming an owner. The order keeps the violation's code under
// "secondaryUniqueCode", while the violation itself calls it "secondaryUnicode". An order not yet
// marked "1" does not count.
bool trafficFinePaid(const Model& model, const std::string& secondaryUnicode) {
  for (const auto& fine : model.records().serviceRecords(fines::kFineOrder)) {
    if (platform::stringOf(fine.value, "secondaryUniqueCode") == secondaryUnicode &&
        platform::stringOf(fine.value, "paid") == "1")
      return true;
  }
  return false;
}

// Reads the amount out of the bill code itself, by the rule of the company in the remark. For
// company 310101 (length 18, money "6-13") the code "310101000123452404" hands the eight
// characters "00012345" to readFen. An unknown company or a code that breaks the rule gives no
// amount.
std::optional<std::int64_t> billAmount(const Model& model, const Order& order) {
  // The remark is "bill type|account type|company|code|period|".
  const std::vector<std::string> remark = platform::text::split(order.orderRemark, "|");
  if (remark.size() < 3) return std::nullopt;
  const std::string& code = order.orderDesc;
  for (const auto& company : billCompanies(model, remark[0])) {
    if (platform::stringOf(company, "code") != remark[2]) continue;
    auto length = readRecordNumber(platform::stringOf(company, "clength"));
    auto money = billCodeRange(platform::stringOf(company, "cmoney"));
    // The length must match exactly, and the last position must lie inside the code: a stored rule
    // may name positions beyond its own length, and substr would then cut short or throw.
    if (!length || static_cast<std::size_t>(*length) != code.size() || !money || money->second >= code.size())
      return std::nullopt;
    return readFen(code.substr(money->first, money->second - money->first + 1));
  }
  return std::nullopt;
}

// The code is the record's key, which markBillsAndFinesPaid takes from orderDesc. An empty code is
// answered at once and never reaches the lookup.
bool billPaid(const Model& model, const std::string& code) {
  return !code.empty() && !model.records().serviceRecords(bills::kPaidBill, "", code).empty();
}

// Whole yuan are written without decimals, so 20000 fen gives "200"; other amounts, such as 12345,
// go through fenToYuan.
std::string finesYuanText(std::int64_t fen) {
  if (fen % 100 == 0) return std::to_string(fen / 100);
  return fenToYuan(fen);
}

void markBillsAndFinesPaid(const ActionContext& c, const Order& paid) {
  // The stored order is preferred to the one passed in, which serves only when the model has none
  // with that id. Orders of other merchants change nothing here.
  const Order order = c.model.orders().order(paid.orderId).value_or(paid);
  if (order.merchantId == fines::kMerchantId) {
    auto fineOrders = c.model.records().serviceRecords(fines::kFineOrder, order.mobileNo, order.orderDesc);
    if (fineOrders.empty()) return;
    platform::Value fine = fineOrders.front().value;
    // Only the fine's own amount pays it.
    if (platform::int64Of(fine, "amount") != order.orderAmt || platform::stringOf(fine, "paid") == "1") return;
    // The record's value was copied whole, so the update keeps its other fields. A repeated call
    // for the same fine stops at the check above and leaves the first payOrderId in place.
    fine["paid"] = "1";
    fine["payOrderId"] = order.orderId;
    c.model.records().updateServiceRecord(fines::kFineOrder, fineOrders.front().id, fine);
  } else if (order.merchantId == bills::kMerchantId) {
    // Parts missing from the remark are stored as empty text. Part 3, the code, is skipped because
    // orderDesc already gives it, which is why the period is read from part 4.
    const std::vector<std::string> remark = platform::text::split(order.orderRemark, "|");
    platform::Value bill = {{"code", order.orderDesc},
                            {"payType", remark.size() > 0 ? remark[0] : ""},
                            {"accountType", remark.size() > 1 ? remark[1] : ""},
                            {"company", remark.size() > 2 ? remark[2] : ""},
                            {"period", remark.size() > 4 ? remark[4] : ""},
                            {"amount", order.orderAmt},
                            {"orderId", order.orderId},
                            {"paid", "1"}};
    c.model.records().addServiceRecord(bills::kPaidBill, order.mobileNo, order.orderDesc, bill);
  }
}

}  // namespace payserver
