// The card-data string: what a reader reports for a card and the checkout
// sends to the payment server as `cardInfo`. A kind prefix names the reader
// family and the card interface; the reader's card record follows in hex.
// Lengths count bytes (hex characters / 2). "Character hex" writes each
// character of a text as the two upper-case hex digits of its code ("6" ->
// "36").
//
// Builders with length fields answer nothing when a hex field is not hex
// (odd length, other characters) or a length does not fit its field (a
// record shorter than its fixed part, a count above the field's digits);
// the adapter then reports a card-data failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Each character's code as two upper-case hex digits.
std::string characterHex(std::string_view text);

// ---- Tavro audio reader ----
// Type 1, magnetic stripe ("FF00"): the hex texts the reader library gives
// with a decoded swipe, the card number and the expiry date as texts.
struct TavroAudioSwipe {
  std::string encryptedTracks;  // hex
  std::string randomNumber;     // hex
  std::string ksn;              // hex text of the key serial number
  std::string cardNumber;       // digits
  std::string expiryDate;       // text
  std::string mac;              // hex
};
// "FF00", the body length (4 lower-case hex digits), the body: "0018",
// (encrypted track characters - 48) / 2 (2 lower-case hex digits), "0412",
// the card number's digit count (2 lower-case hex digits), the tracks, the
// random number, the key serial number, the card number and the expiry
// date in character hex, the MAC. No change of case.
std::optional<std::string> cardDataTavroAudioSwipe(const TavroAudioSwipe& swipe);
// Type 2 ("FE00") and type 3, the reader with a printer ("FD00"): the
// prefix and the hex text of the card-data reply without its first 7 and
// its last byte, all in upper case.
std::optional<std::string> cardDataTavroAudioReply(std::string_view replyHex);
std::optional<std::string> cardDataTavroAudioPrinterReply(std::string_view replyHex);

// ---- ZEZUD audio readers ----
// Types 4 and 6, magnetic stripe ("FF"): the reader's encrypted card record
// (its finalMessage).
std::string cardDataZezudSwipe(std::string_view finalMessage);
// Type 6, chip ("FC"): the finalMessage of the online-request data.
std::string cardDataZezudChip(std::string_view finalMessage);

// ---- DireRuz Bluetooth PIN pad (type 21) ----
// Magnetic stripe ("FB"): the swiped card's finalMessage.
std::string cardDataDireRuzSwipe(std::string_view finalMessage);
// Chip ("FA"): the value of tag DF41 of the online-request data.
std::string cardDataDireRuzChip(std::string_view df41);

// ---- ZF200 terminal (type 23) ----
// "FB00" (magnetic stripe) or "FA00" (chip), the record's byte count as 4
// upper-case hex digits, the terminal's card record (hex).
std::optional<std::string> cardDataTerminalSwipe(std::string_view recordHex);
std::optional<std::string> cardDataTerminalChip(std::string_view recordHex);

// ---- Tavro Bluetooth reader (type 24) ----
// Every field is the field of the reader's card-data reply, as hex.
struct TavroBTSwipe {
  std::string encryptedTrack;  // the encrypted track data
  std::string hardwareSerial;  // the reader's hardware serial number
  std::string psam;            // the PSAM number
  std::string cardNumber;      // the plaintext card-number field
  std::string pinBlock;        // the encrypted PIN block
  std::string expiryDate;      // the expiry date field
  std::string mac;             // the 8-byte MAC
};
// Magnetic stripe (card-type byte 00 or 02): "FB00", the body length (4
// hex digits), the body: "0018", (encrypted track characters - 56) / 2 (2
// hex digits), "0412", the card-number field's length (2 hex digits), the
// track data, hardware serial, PSAM, card-number field, PIN block length
// (2 hex digits), PIN block, expiry date, MAC. All in upper case.
std::optional<std::string> cardDataTavroBTSwipe(const TavroBTSwipe& swipe);

struct TavroBTChip {
  std::string iccData;  // field 55 of the reply
  std::string hardwareSerial;
  std::string psam;
  std::string encryptedCardNumber;
  std::string cardSequenceNumber;  // hex text
  std::string pinBlock;
  std::string expiryDate;
  std::string mac;
};
// Chip (any other card-type byte): "FA00", the body length (4 hex digits),
// the body: (ICC data characters - 8) / 2 (4 hex digits), "040412",
// (encrypted card number characters - 8) / 2 (2 hex digits), ICC data,
// hardware serial, PSAM, encrypted card number, the card sequence number's
// hex text after a "0" in character hex (nothing when the card has none),
// PIN block length (2 hex digits),
// PIN block, expiry date, MAC. All in upper case.
std::optional<std::string> cardDataTavroBTChip(const TavroBTChip& chip);
