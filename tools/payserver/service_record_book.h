// The book of the paid services' records. Safe to call from the request
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tools/payserver/book.h"

namespace payserver {

// One record the paid services keep (bank cards, frequent passengers,
// booked train orders, credit-card modes, paid orders' effects ...): a
// JSON object of a kind, numbered by the server (`id`, unique across all
// kinds), belonging to an owner (a user's mobile number, or empty) and
// found by a key of its kind (the card kind, an order number ...).
struct ServiceRecord {
  std::int64_t id = 0;
  std::string kind;
  std::string owner;
  std::string key;
  platform::Value value;  // a JSON object
};

class ServiceRecordBook : protected Book {
 public:
  static void createTables(const Schema& schema);
  // An earlier version kept each card payment's card-data string
  // (`cardInfo`): the reader's record, which for several reader families
  // holds the card number and expiry in clear or as hex. It is replaced by
  // what a card payment keeps now (card_payments.h): the record's kind and
  // the card number masked. A record that cannot be read (bound to a log
  // number no longer known, say) keeps the rest, with the marker
  // "cardData" instead of the card data. Space freed is overwritten
  // (secure_delete), and the write-ahead log is emptied into the file.
  static void maskKeptCardData(const Schema& schema);

  explicit ServiceRecordBook(StateFiles& files) : Book(files) {}

  // The paid services' records (see ServiceRecord). Adding answers the
  // record with its new number; the lists are oldest first, narrowed to
  // an owner and a key when those are given (not empty).
  ServiceRecord addServiceRecord(const std::string& kind, const std::string& owner,
                                 const std::string& key, const platform::Value& value);
  std::vector<ServiceRecord> serviceRecords(const std::string& kind, const std::string& owner = {},
                                            const std::string& key = {}) const;
  std::optional<ServiceRecord> serviceRecord(const std::string& kind, std::int64_t id) const;
  // Replaces the value of the kind's record `id`; false when there is none.
  bool updateServiceRecord(const std::string& kind, std::int64_t id, const platform::Value& value);
  // Removes the kind's record `id` of the owner; false when there is none.
  bool removeServiceRecord(const std::string& kind, std::int64_t id, const std::string& owner);
};

}  // namespace payserver
