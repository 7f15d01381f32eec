#include "tools/payserver/service_record_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

HttpReply recordReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply recordError(const std::string& message) {
  return recordReply(400, platform::Value{{"ok", false}, {"error", message}});
}

// Every member a text; the keys given only.
bool textsOnly(const platform::Value& object) {
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) return false;
  }
  return true;
}

std::optional<HttpReply> listRecords(Model& model, const std::string& what, const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  platform::Value list = platform::Value::array();
  if (what == "bankCards") {
    for (const auto& r : model.serviceRecords(records::kBankCard, mobile, platform::stringOf(c, "bindType"))) {
      platform::Value card = bankCardOnWire(r);
      card["bindType"] = r.key;
      list.push_back(card);
    }
  } else if (what == "linkMen") {
    for (const auto& r : model.serviceRecords(records::kLinkMan, mobile)) list.push_back(linkManOnWire(r));
  } else if (what == "trainOrders") {
    for (const auto& r : model.serviceRecords(records::kTrainOrder, mobile)) list.push_back(r.value);
  } else if (what == "paidEffects") {
    for (const auto& r : model.serviceRecords(records::kPaidEffect, mobile)) list.push_back(r.value);
  } else if (what == "withdrawals") {
    for (const auto& r : model.serviceRecords(records::kWithdrawal, mobile)) list.push_back(r.value);
  } else {
    return std::nullopt;
  }
  return recordReply(200, {{"ok", true}, {what, list}});
}

}  // namespace

std::optional<HttpReply> serviceRecordControl(Model& model, const platform::Value& c) {
  if (const auto* get = platform::member(c, "get"); get && get->is_string())
    return listRecords(model, get->get<std::string>(), c);

  if (const auto* mode = platform::member(c, "creditPayMode")) {
    const std::string accountNo = platform::stringOf(*mode, "accountNo");
    if (!textsOnly(*mode) || accountNo.empty())
      return recordError("creditPayMode takes the texts accountNo and payMode");
    model.addServiceRecord(records::kCreditPayMode, "", accountNo,
                           {{"payMode", platform::stringOf(*mode, "payMode")}});
    return recordReply(200, {{"ok", true}});
  }

  if (const auto* card = platform::member(c, "bankCard")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    const std::string bindType = platform::stringOf(c, "bindType");
    if (!textsOnly(*card)) return recordError("bankCard must be an object of texts");
    if (!model.user(mobile)) return recordError("no user " + mobile);
    if (bindType != "01" && bindType != "02" && bindType != "04")
      return recordError("bindType must be 01, 02 or 04");
    platform::Value stored = platform::Value::object();
    for (const auto& [key, value] : card->items()) {
      bool known = false;
      for (const char* name : kBankCardFields) known = known || key == name;
      if (!known) return recordError("unknown bank-card field " + key);
      stored[key] = value;
    }
    ServiceRecord added = model.addServiceRecord(records::kBankCard, mobile, bindType, stored);
    return recordReply(200, {{"ok", true}, {"cardIdx", std::to_string(added.id)}});
  }

  if (const auto* man = platform::member(c, "linkMan")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!textsOnly(*man)) return recordError("linkMan must be an object of texts");
    if (!model.user(mobile)) return recordError("no user " + mobile);
    platform::Value stored = platform::Value::object();
    for (const auto& [key, value] : man->items()) {
      bool known = false;
      for (const char* name : kLinkManFields) known = known || key == name;
      if (!known) return recordError("unknown passenger field " + key);
      stored[key] = value;
    }
    ServiceRecord added = model.addServiceRecord(records::kLinkMan, mobile, "", stored);
    return recordReply(200, {{"ok", true}, {"CID", std::to_string(added.id)}});
  }

  if (const auto* file = platform::member(c, "stationHouse")) {
    if (!file->is_object()) return recordError("stationHouse must be the station-table file's object");
    model.addServiceRecord(records::kStationHouse, "", "", {{"file", *file}});
    return recordReply(200, {{"ok", true}});
  }
  if (const auto* broken = platform::member(c, "stationHouseNonJson")) {
    if (!broken->is_boolean()) return recordError("stationHouseNonJson must be true or false");
    auto stored = model.serviceRecords(records::kStationHouse);
    platform::Value latest = stored.empty() ? platform::Value::object() : stored.back().value;
    latest["nonJson"] = broken->get<bool>();
    model.addServiceRecord(records::kStationHouse, "", "", latest);
    return recordReply(200, {{"ok", true}});
  }
  return std::nullopt;
}

}  // namespace payserver
