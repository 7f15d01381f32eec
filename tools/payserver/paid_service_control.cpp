/*
 * Handlers that let a control message set what the paid services offer and read back what was
 * bought. The table at the end pairs each command with its handler, which gets the command's own
 * value first and the whole message `c` second, for the members beside it such as "mobile".
 * Setters check the shape of the value before they store anything, then write one service record:
 * offers under the empty owner, vouchers under the user's mobile number. The two readers share one
 * listing function and differ only in record kind and member names.
 */
#include "tools/payserver/paid_service_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

namespace {

using platform::Value;

HttpReply paidServiceDone() { return controlReply(200, Value{{"ok", true}}); }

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

// What paid orders of the user ("mobile") bought, as the list `what`, with
// the key of each record under `keyName`.
HttpReply listPurchases(const ControlContext& bank, const char* kind, const std::string& what,
                        const char* keyName, const Value& c) {
  Value list = Value::array();
  for (const auto& record : bank.model.records().serviceRecords(kind, platform::stringOf(c, "mobile"))) {
    Value entry = record.value;
    // The key is kept beside the record's value, not in it, so it is put into the copy here. A
    // voucher {"amount": "10"} stored under the key "A" is listed as {"amount": "10",
    // "productType": "A"}; a member of that name already in the value is overwritten.
    entry[keyName] = record.key;
    list.push_back(entry);
  }
  return controlReply(200, {{"ok", true}, {what, list}});
}

HttpReply listVouchers(const ControlContext& bank, const Value&, const Value& c) {
  return listPurchases(bank, records::kVoucher, "vouchers", "productType", c);
}

HttpReply listShoppingCards(const ControlContext& bank, const Value&, const Value& c) {
  return listPurchases(bank, records::kShoppingCards, "shoppingCards", "bizTrackNo", c);
}

HttpReply setVoucherCatalog(const ControlContext& bank, const Value& catalog, const Value&) {
  const std::string type = platform::stringOf(catalog, "productType");
  const Value* products = platform::member(catalog, "records");
  // `products` may be null until this test has passed; listOfTextObjects refuses null, which is
  // what makes the dereference below valid.
  if (!catalog.is_object() || type.empty() || !listOfTextObjects(products))
    return controlError("voucherCatalog takes a productType and records of texts");
  // Only the records are required. A catalog without returnCode and returnMsg is stored with the
  // values of a successful answer, so a test has to give them only to play a refusal.
  bank.model.records().addServiceRecord(records::kVoucherCatalog, "", type,
                              {{"returnCode", platform::stringOf(catalog, "returnCode", "00000")},
                               {"returnMsg", platform::stringOf(catalog, "returnMsg", "查询成功")},
                               {"records", *products}});
  return paidServiceDone();
}

HttpReply setGameGroups(const ControlContext& bank, const Value& groups, const Value&) {
  if (!listOfTextObjects(&groups))
    return controlError("gameGroups must be a list of objects of texts");
  // The groups share the record kind of the groups' products and are told apart only by this
  // reserved key.
  bank.model.records().addServiceRecord(records::kGameCatalog, "", kGameGroupsKey, {{"list", groups}});
  return paidServiceDone();
}

HttpReply setGameProducts(const ControlContext& bank, const Value& products, const Value&) {
  const std::string cardid = platform::stringOf(products, "cardid");
  const Value* list = platform::member(products, "list");
  // A cardid equal to kGameGroupsKey is refused because its products would be stored under the key
  // that holds the list of groups.
  if (cardid.empty() || cardid == kGameGroupsKey || !listOfTextObjects(list))
    return controlError("gameProducts takes a group's cardid and a list of objects of texts");
  bank.model.records().addServiceRecord(records::kGameCatalog, "", cardid, {{"list", *list}});
  return paidServiceDone();
}

HttpReply setPsamStatus(const ControlContext& bank, const Value& status, const Value&) {
  const std::string psamid = platform::stringOf(status, "psamid");
  // Only psamid has to be present, since it is the record's key; the other texts named in the
  // message may be left out. The status is stored whole, psamid included.
  if (!textMembersOnly(status) || psamid.empty())
    return controlError(
        "psamStatus takes the texts psamid, flag, branchname, termDevType2, branchremark, "
        "describe");
  bank.model.records().addServiceRecord(records::kPsamStatus, "", psamid, status);
  return paidServiceDone();
}

HttpReply addVoucher(const ControlContext& bank, const Value& voucher, const Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!textMembersOnly(voucher)) return controlError("voucher must be an object of texts");
  // The owner must be a known user, unlike in the catalog commands, whose records belong to
  // nobody.
  if (!bank.model.users().user(mobile)) return controlError("no user " + mobile);
  // The product type comes from the message, not from the voucher, and becomes the record's key;
  // listVouchers gives it back as "productType".
  bank.model.records().addServiceRecord(records::kVoucher, mobile, platform::stringOf(c, "productType"),
                              voucher);
  return paidServiceDone();
}

// "get" stands twice and is told apart by the text it must carry. A new command needs a row here
// to be reachable.
constexpr ControlCommand kPaidServiceCommands[] = {
    {"get", ControlTakes::Text, "vouchers", listVouchers},
    {"get", ControlTakes::Text, "shoppingCards", listShoppingCards},
    {"voucherCatalog", ControlTakes::Anything, {}, setVoucherCatalog},
    {"gameGroups", ControlTakes::Anything, {}, setGameGroups},
    {"gameProducts", ControlTakes::Anything, {}, setGameProducts},
    {"psamStatus", ControlTakes::Anything, {}, setPsamStatus},
    {"voucher", ControlTakes::Anything, {}, addVoucher},
};

}  // namespace

// The span points into an array of static storage, so it stays valid for as long as the program
// runs.
std::span<const ControlCommand> paidServiceCommands() { return kPaidServiceCommands; }

}  // namespace payserver
