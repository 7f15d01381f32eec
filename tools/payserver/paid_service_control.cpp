#include "tools/payserver/paid_service_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

namespace {

using platform::Value;

HttpReply paidServiceReply(int status, const Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply paidServiceError(const std::string& message) {
  return paidServiceReply(400, Value{{"ok", false}, {"error", message}});
}

HttpReply paidServiceDone() { return paidServiceReply(200, Value{{"ok", true}}); }

// Every member a text.
bool textMembersOnly(const Value& object) {
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) return false;
  }
  return true;
}

// A list of objects of texts.
bool listOfTextObjects(const Value* list) {
  if (!list || !list->is_array()) return false;
  for (const auto& item : *list) {
    if (!textMembersOnly(item)) return false;
  }
  return true;
}

std::optional<HttpReply> listPurchases(Model& model, const std::string& what, const std::string& mobile) {
  const char* kind = what == "vouchers" ? records::kVoucher : what == "shoppingCards" ? records::kShoppingCards : nullptr;
  if (!kind) return std::nullopt;
  Value list = Value::array();
  for (const auto& record : model.serviceRecords(kind, mobile)) {
    Value entry = record.value;
    entry[what == "vouchers" ? "productType" : "bizTrackNo"] = record.key;
    list.push_back(entry);
  }
  return paidServiceReply(200, {{"ok", true}, {what, list}});
}

}  // namespace

std::optional<HttpReply> paidServiceControl(Model& model, const Value& c) {
  if (const auto* get = platform::member(c, "get"); get && get->is_string())
    return listPurchases(model, get->get<std::string>(), platform::stringOf(c, "mobile"));

  if (const auto* catalog = platform::member(c, "voucherCatalog")) {
    const std::string type = platform::stringOf(*catalog, "productType");
    const Value* products = platform::member(*catalog, "records");
    if (!catalog->is_object() || type.empty() || !listOfTextObjects(products))
      return paidServiceError("voucherCatalog takes a productType and records of texts");
    model.addServiceRecord(records::kVoucherCatalog, "", type,
                           {{"returnCode", platform::stringOf(*catalog, "returnCode", "00000")},
                            {"returnMsg", platform::stringOf(*catalog, "returnMsg", "查询成功")},
                            {"records", *products}});
    return paidServiceDone();
  }
  if (const auto* groups = platform::member(c, "gameGroups")) {
    if (!listOfTextObjects(groups)) return paidServiceError("gameGroups must be a list of objects of texts");
    model.addServiceRecord(records::kGameCatalog, "", kGameGroupsKey, {{"list", *groups}});
    return paidServiceDone();
  }
  if (const auto* products = platform::member(c, "gameProducts")) {
    const std::string cardid = platform::stringOf(*products, "cardid");
    const Value* list = platform::member(*products, "list");
    if (cardid.empty() || cardid == kGameGroupsKey || !listOfTextObjects(list))
      return paidServiceError("gameProducts takes a group's cardid and a list of objects of texts");
    model.addServiceRecord(records::kGameCatalog, "", cardid, {{"list", *list}});
    return paidServiceDone();
  }
  if (const auto* status = platform::member(c, "psamStatus")) {
    const std::string psamid = platform::stringOf(*status, "psamid");
    if (!textMembersOnly(*status) || psamid.empty())
      return paidServiceError("psamStatus takes the texts psamid, flag, branchname, termDevType2, branchremark, describe");
    model.addServiceRecord(records::kPsamStatus, "", psamid, *status);
    return paidServiceDone();
  }
  if (const auto* voucher = platform::member(c, "voucher")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!textMembersOnly(*voucher)) return paidServiceError("voucher must be an object of texts");
    if (!model.user(mobile)) return paidServiceError("no user " + mobile);
    model.addServiceRecord(records::kVoucher, mobile, platform::stringOf(c, "productType"), *voucher);
    return paidServiceDone();
  }
  return std::nullopt;
}

}  // namespace payserver
