#include "tools/payserver/bank_card_numbers.h"

#include <optional>

#include "tools/payserver/sealed_numbers.h"

namespace payserver::bank_cards {

namespace {

// The numbers of each kind of record: a field of the record, or a field of
// each object of one of its lists.
struct SealedField {
  std::string_view kind;
  std::string_view list;  // empty: a field of the record itself
  std::string_view field;
};
constexpr SealedField kSealedFields[] = {
    {kBankCardKind, {}, "accountNo"},                  // a bound card
    {"paidEffect", {}, "cardNo"},                      // the credit card a repayment paid
    {"paidEffect", {}, "payeeCardNo"},                 // the card a transfer paid
    {"linkMan", {}, "PID"},                            // a frequent passenger's identity number
    {"trainOrder", "PASSENGERS", "PID"},               // a train traveller's
    {"flightOrder", "PASSENGER_DATA", "CARD_NO"},      // a flight passenger's
    {"voucher", {}, "cardNo"},                         // a voucher bought: its number
    {"voucher", {}, "cardPass"},                       // and its password (Base64)
    {"shoppingCards", "records", "cardno"},            // each shopping card bought: its number
    {"shoppingCards", "records", "cardpws"},           // and its password
    {kPrepaidCardKind, {}, "cardNo"},                  // a prepaid card's number
};

constexpr const char* kUnreadableWhy = "sealed under another key, for another place, or changed";

// Calls `f(holder, field, path)` for each object of the value that holds a
// number of the kind, `path` naming the field within the record
// ("PASSENGERS.0.PID").
template <class F>
void eachHolder(std::string_view kind, platform::Value& value, F f) {
  if (!value.is_object()) return;
  for (const auto& s : kSealedFields) {
    if (s.kind != kind) continue;
    const std::string field(s.field);
    if (s.list.empty()) {
      f(value, field, field);
      continue;
    }
    const std::string list(s.list);
    if (!value.contains(list) || !value[list].is_array()) continue;
    platform::Value& items = value[list];
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].is_object()) f(items[i], field, list + "." + std::to_string(i) + "." + field);
    }
  }
}

// The object with the member `from` renamed `to`, given `value`, where it
// stood (the order of the members kept).
void renamed(platform::Value& holder, const std::string& from, const std::string& to, platform::Value value) {
  platform::Value out = platform::Value::object();
  for (auto& [key, item] : holder.items()) {
    if (key == from)
      out[to] = std::move(value);
    else if (key != to)
      out[key] = std::move(item);
  }
  holder = std::move(out);
}

sealed_numbers::Place placeOf(const RecordPlace& record, const std::string& path) {
  return {std::string(record.owner), std::string(record.kind) + " " + std::to_string(record.id), path};
}

}  // namespace

bool sealsNumbers(std::string_view kind) {
  for (const auto& s : kSealedFields) {
    if (s.kind == kind) return true;
  }
  return false;
}

bool holdsNumbers(std::string_view kind, const platform::Value& value) {
  if (!sealsNumbers(kind)) return false;
  bool holds = false;
  platform::Value copy = value;
  eachHolder(kind, copy, [&](platform::Value& holder, const std::string& field, const std::string&) {
    holds = holds || holder.contains(field) || holder.contains(field + kSealedSuffix);
  });
  return holds;
}

bool holdsUnreadable(std::string_view kind, const platform::Value& value) {
  if (!sealsNumbers(kind)) return false;
  bool unreadable = false;
  platform::Value copy = value;
  eachHolder(kind, copy, [&](platform::Value& holder, const std::string& field, const std::string&) {
    unreadable = unreadable || holder.contains(field + kUnreadableSuffix);
  });
  return unreadable;
}

platform::Value keptRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                const platform::Value& value) {
  if (!sealsNumbers(place.kind)) return value;
  platform::Value kept = value;
  eachHolder(place.kind, kept, [&](platform::Value& holder, const std::string& field, const std::string& path) {
    const std::string sealedName = field + kSealedSuffix;
    const std::string unreadableName = field + kUnreadableSuffix;
    if (holder.contains(unreadableName) && holder.contains(sealedName)) {
      holder.erase(field);
      holder.erase(unreadableName);
      return;
    }
    if (!holder.contains(field) || !holder[field].is_string()) return;
    renamed(holder, field, sealedName,
            sealed_numbers::sealed(secretKey, stateId, placeOf(place, path), holder[field].get<std::string>()));
  });
  return kept;
}

platform::Value shownRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                 platform::Value value) {
  if (!sealsNumbers(place.kind)) return value;
  eachHolder(place.kind, value, [&](platform::Value& holder, const std::string& field, const std::string& path) {
    const std::string sealedName = field + kSealedSuffix;
    if (!holder.contains(sealedName)) return;
    if (auto number = sealed_numbers::opened(secretKey, stateId, placeOf(place, path),
                                             platform::stringOf(holder, sealedName))) {
      renamed(holder, sealedName, field, std::move(*number));
    } else {
      holder[field] = "";
      holder[field + kUnreadableSuffix] = kUnreadableWhy;
    }
  });
  return value;
}

platform::Value upgradedRecordValue(std::string_view secretKey, std::string_view stateId, const RecordPlace& place,
                                    platform::Value value, bool* changed) {
  if (!sealsNumbers(place.kind)) return value;
  eachHolder(place.kind, value, [&](platform::Value& holder, const std::string& field, const std::string& path) {
    const std::string sealedName = field + kSealedSuffix;
    std::optional<std::string> number;
    std::string from = field;
    if (holder.contains(field) && holder[field].is_string()) {
      number = holder[field].get<std::string>();
    } else if (holder.contains(sealedName) && sealed_numbers::isEarlierForm(platform::stringOf(holder, sealedName))) {
      // One that no longer opens stays as it is: unreadable, as a changed
      // one is.
      number = sealed_numbers::openedEarlierForm(secretKey, platform::stringOf(holder, sealedName));
      from = sealedName;
    }
    if (!number) return;
    renamed(holder, from, sealedName, sealed_numbers::sealed(secretKey, stateId, placeOf(place, path), *number));
    *changed = true;
  });
  return value;
}

bool isClearNumber(const std::string& text) {
  return text.size() >= 12 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace payserver::bank_cards
