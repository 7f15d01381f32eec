// What the card-record harnesses share. The fuzzer's first byte picks one
// of the harness's kind prefixes, the other bytes are the record: it is
// read as the card-data string of the prefix, the record in hex (with its
// byte count where the kind has one), bound to the payment of the terminal
// records among the seeds. A card read out of it must be a card.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "tests/tools/payserver/reader_card_records.h"
#include "tools/payserver/cards/card_record.h"

namespace card_record_fuzz {

struct Kind {
  std::string_view prefix;
  bool counted;  // the prefix is followed by the record's byte count
};

inline bool isShown(const std::string& cardNumber) {
  if (cardNumber.size() < 12 || cardNumber.size() > 19) return false;
  for (char c : cardNumber) {
    if ((c < '0' || c > '9') && c != '*') return false;
  }
  return cardNumber.find('*', cardNumber.size() - 4) == std::string::npos;
}

inline void readRecord(const std::uint8_t* data, std::size_t size,
                       std::initializer_list<Kind> kinds) {
  if (size == 0) return;
  const Kind& kind = *(kinds.begin() + data[0] % kinds.size());
  const platform::bytes::ByteView record(data + 1, size - 1);
  std::string cardInfo(kind.prefix);
  if (kind.counted) {
    char count[17];
    std::snprintf(count, sizeof count, "%04zX", record.size() & 0xFFFF);
    cardInfo += count;
  }
  cardInfo += platform::bytes::hexEncode(record, true);
  const auto reading = payserver::cards::readCardRecord(
      cardInfo, {reader_card_records::kTerminalLogNumber, reader_card_records::kTerminalOrderId});
  if (!reading.card) return;
  const std::string& pin = reading.card->readerPin.value_or("0");
  if (!isShown(reading.card->cardNumber) || pin.empty() || pin.size() > 12 ||
      pin.find_first_not_of("0123456789") != std::string::npos ||
      payserver::cards::maskedCardNumber(reading.card->cardNumber).size() != 16)
    std::abort();
}

}  // namespace card_record_fuzz
