/*
 * Seeds and lists the paid services' records on behalf of control commands. Each handler gets the
 * bank, the value under the command's own name and the whole command, from which companions such
 * as "mobile" are read. The seeding handlers check their input first and add a record only when
 * all of it passes, so a refused command leaves nothing behind. The listing handlers read the same
 * records back through the record book, and the table at the end ties command names to handlers.
 */
#include "tools/payserver/service_record_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

// Every member a text; the keys given only.
bool textsOnly(const platform::Value& object) {
  // An empty object passes, so callers that need a certain member must check for it themselves.
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) return false;
  }
  return true;
}

// The values of the service records of the kind of the user ("mobile"),
// as the list `what`.
HttpReply listRecordValues(const ControlContext& bank, const char* kind, const std::string& what,
                           const platform::Value& c) {
  // The book takes an empty mobile as no restriction, so the list then covers every user.
  platform::Value list = platform::Value::array();
  for (const auto& r : bank.model.records().serviceRecords(kind, platform::stringOf(c, "mobile")))
    list.push_back(r.value);
  return controlReply(200, {{"ok", true}, {what, list}});
}

// The card's bindType is kept as the record's key, not in its value, so it is added to each card
// here. An empty bindType lists the user's cards of all types.
HttpReply listBankCards(const ControlContext& bank, const platform::Value&,
                        const platform::Value& c) {
  platform::Value list = platform::Value::array();
  for (const auto& r :
       bank.model.records().serviceRecords(records::kBankCard, platform::stringOf(c, "mobile"),
                                 platform::stringOf(c, "bindType"))) {
    platform::Value card = bankCardOnWire(r);
    card["bindType"] = r.key;
    list.push_back(card);
  }
  return controlReply(200, {{"ok", true}, {"bankCards", list}});
}

HttpReply listLinkMen(const ControlContext& bank, const platform::Value&,
                      const platform::Value& c) {
  platform::Value list = platform::Value::array();
  for (const auto& r :
       bank.model.records().serviceRecords(records::kLinkMan, platform::stringOf(c, "mobile")))
    list.push_back(linkManOnWire(r));
  return controlReply(200, {{"ok", true}, {"linkMen", list}});
}

HttpReply listTrainOrders(const ControlContext& bank, const platform::Value&,
                          const platform::Value& c) {
  return listRecordValues(bank, records::kTrainOrder, "trainOrders", c);
}

HttpReply listPaidEffects(const ControlContext& bank, const platform::Value&,
                          const platform::Value& c) {
  return listRecordValues(bank, records::kPaidEffect, "paidEffects", c);
}

HttpReply listWithdrawals(const ControlContext& bank, const platform::Value&,
                          const platform::Value& c) {
  return listRecordValues(bank, records::kWithdrawal, "withdrawals", c);
}

// Files the mode under a digest of the account number, so the number itself is neither key nor
// value. The owner is empty: the mode belongs to a card, not to a user. A repeated command adds
// another record and leaves the earlier one in place.
HttpReply setCreditPayMode(const ControlContext& bank, const platform::Value& mode,
                           const platform::Value&) {
  const std::string accountNo = platform::stringOf(mode, "accountNo");
  if (!textsOnly(mode) || accountNo.empty())
    return controlError("creditPayMode takes the texts accountNo and payMode");
  bank.model.records().addServiceRecord(records::kCreditPayMode, "", sealed_numbers::creditCardDigest(bank.model, accountNo),
                              {{"payMode", platform::stringOf(mode, "payMode")}});
  return controlReply(200, {{"ok", true}});
}

// Binds a card to an existing user, with bindType as the record's key, by which listBankCards
// narrows its list. Fields may be left out, but a name that is not in kBankCardFields refuses the
// whole card.
HttpReply bindBankCard(const ControlContext& bank, const platform::Value& card,
                       const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  const std::string bindType = platform::stringOf(c, "bindType");
  if (!textsOnly(card)) return controlError("bankCard must be an object of texts");
  if (!bank.model.users().user(mobile)) return controlError("no user " + mobile);
  if (bindType != "01" && bindType != "02" && bindType != "04")
    return controlError("bindType must be 01, 02 or 04");
  platform::Value stored = platform::Value::object();
  for (const auto& [key, value] : card.items()) {
    bool known = false;
    for (const char* name : kBankCardFields) known = known || key == name;
    if (!known) return controlError("unknown bank-card field " + key);
    stored[key] = value;
  }
  ServiceRecord added = bank.model.records().addServiceRecord(records::kBankCard, mobile, bindType, stored);
  // The cardIdx is the record's id, counted across all kinds, not a position among the user's
  // cards. In an empty table a card, a passenger and another card get 1, 2 and 3, so the second
  // card answers "3".
  return controlReply(200, {{"ok", true}, {"cardIdx", std::to_string(added.id)}});
}

// Works as bindBankCard does, with the passenger's own field names and an empty key, since
// passengers are told apart by id alone.
HttpReply addLinkMan(const ControlContext& bank, const platform::Value& man,
                     const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!textsOnly(man)) return controlError("linkMan must be an object of texts");
  if (!bank.model.users().user(mobile)) return controlError("no user " + mobile);
  platform::Value stored = platform::Value::object();
  for (const auto& [key, value] : man.items()) {
    bool known = false;
    for (const char* name : kLinkManFields) known = known || key == name;
    if (!known) return controlError("unknown passenger field " + key);
    stored[key] = value;
  }
  ServiceRecord added = bank.model.records().addServiceRecord(records::kLinkMan, mobile, "", stored);
  return controlReply(200, {{"ok", true}, {"CID", std::to_string(added.id)}});
}

// Adds a fresh record that holds only the file. As the newest record it carries no "nonJson", so a
// table set after that switch starts without it.
HttpReply setStationHouse(const ControlContext& bank, const platform::Value& file,
                          const platform::Value&) {
  if (!file.is_object())
    return controlError("stationHouse must be the station-table file's object");
  bank.model.records().addServiceRecord(records::kStationHouse, "", "", {{"file", file}});
  return controlReply(200, {{"ok", true}});
}

// Switches the flag by adding a changed copy of the newest station record, so the table set before
// stays with it. After {"file": A}, true adds {"file": A, "nonJson": true} and false then adds
// {"file": A, "nonJson": false}. With no record yet, the copy holds the flag alone.
HttpReply setStationHouseNonJson(const ControlContext& bank, const platform::Value& broken,
                                 const platform::Value&) {
  if (!broken.is_boolean()) return controlError("stationHouseNonJson must be true or false");
  auto stored = bank.model.records().serviceRecords(records::kStationHouse);
  // The list is oldest first, so the last one is the newest.
  platform::Value latest = stored.empty() ? platform::Value::object() : stored.back().value;
  latest["nonJson"] = broken.get<bool>();
  bank.model.records().addServiceRecord(records::kStationHouse, "", "", latest);
  return controlReply(200, {{"ok", true}});
}

// The "get" rows share one name and differ by the text asked for. The rows that take anything
// leave the check of the value's shape to their handlers.
constexpr ControlCommand kServiceRecordCommands[] = {
    {"get", ControlTakes::Text, "bankCards", listBankCards},
    {"get", ControlTakes::Text, "linkMen", listLinkMen},
    {"get", ControlTakes::Text, "trainOrders", listTrainOrders},
    {"get", ControlTakes::Text, "paidEffects", listPaidEffects},
    {"get", ControlTakes::Text, "withdrawals", listWithdrawals},
    {"creditPayMode", ControlTakes::Anything, {}, setCreditPayMode},
    {"bankCard", ControlTakes::Anything, {}, bindBankCard},
    {"linkMan", ControlTakes::Anything, {}, addLinkMan},
    {"stationHouse", ControlTakes::Anything, {}, setStationHouse},
    {"stationHouseNonJson", ControlTakes::Anything, {}, setStationHouseNonJson},
};

}  // namespace

// The span only views the table, which lives as long as the process.
std::span<const ControlCommand> serviceRecordCommands() { return kServiceRecordCommands; }

}  // namespace payserver
