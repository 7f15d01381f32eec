// The record layouts of the reader families and what their decoders share.
// Each decoder takes the record's bytes (the hex after the kind prefix and,
// where the prefix has one, the length field) and answers the card or why
// not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "tools/payserver/cards/card_record.h"

namespace payserver::cards {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

// ---- Shared by the decoders ----

// Reads a record front to back. Reading past the end answers zeros or
// nothing and leaves the cursor failed, so a decoder checks once at its end.
class RecordCursor {
 public:
  explicit RecordCursor(ByteView bytes) : bytes_(bytes) {}
  std::uint8_t byte();
  ByteView take(std::size_t count);
  // One length byte, then that many bytes.
  ByteView block();
  bool ok() const { return ok_; }
  // Read whole and not past the end.
  bool finished() const { return ok_ && at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  ByteView bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

CardReading refused(std::string problem);
CardReading paidWith(std::string cardNumber, PinEntry entry,
                     std::optional<std::string> readerPin = std::nullopt);
// The reading, its record proven by the reader's key (card_proof.h).
CardReading provenByReader(CardReading reading);
// The reading with the card's track 2 (or track-2-equivalent data) the
// record carries, for the card's proof (card_proof.h) and standing
// (card_standing.h).
CardReading withTrack(CardReading reading, std::string track2);
// The reading with the expiry date a record states in a field of its own:
// its text, as the record carries it.
CardReading withExpiry(CardReading reading, std::string expiry);

// Decimal digits, at least one.
bool isDecimal(std::string_view text);
// 12 to 19 decimal digits.
bool isCardNumber(std::string_view text);
// The text of the bytes up to the zero bytes that fill its last block.
std::string withoutZeroFill(ByteView bytes);
// The card number of a track 2 text ("6222...=2512..."; a leading ";"
// and "D" for the separator are taken too); nothing when it holds none.
std::optional<std::string> track2CardNumber(std::string_view track);
// The PIN of an ISO 9564-1 format 0 block, given in the clear, for the
// card number; nothing when the block is no such block for it.
std::optional<std::string> isoFormat0Pin(ByteView clearBlock, std::string_view cardNumber);

// ---- The families ----

// Tavro audio reader type 1 ("FF00"): the swipe record.
CardReading readTavroAudioSwipe(ByteView body);
// Tavro audio readers with a keypad ("FE00", "FD00"): the card-data reply.
CardReading readTavroAudioReply(ByteView reply);
// Tavro Bluetooth reader ("FB00" stripe, "FA00" chip).
CardReading readTavroBluetooth(bool chip, ByteView record);
// ZF200 terminal ("FB00" stripe, "FA00" chip), bound to the payment.
CardReading readTerminal(bool chip, ByteView record, const PaymentBinding& binding);
// First vendor: the audio readers' swiped card ("FF"), the EMV audio
// reader's chip card ("FC") and the PIN pad's swiped ("FB") and chip ("FA")
// cards.
CardReading readFirstVendorSwipe(ByteView record);
CardReading readFirstVendorChip(ByteView record);
CardReading readPadSwipe(ByteView record);
CardReading readPadChip(ByteView record);

}  // namespace payserver::cards
