/*
 * Computes a card verification value, splits track 2 into its fields and decides which proof a
 * record gives. checkCardProof uses readTrack2 to tie the track to the card number and leaves the
 * value itself to the issuer's check.
 */
#include "tools/payserver/cards/card_proof.h"

#include <algorithm>

#include "platform/foundation/bytes.h"
#include "tools/payserver/cards/record_formats.h"
#include "tools/payserver/cards/test_cards.h"

namespace payserver::cards {

std::string cardVerificationValue(std::string_view cvk, std::string_view cardNumber,
                                  std::string_view expiry, std::string_view serviceCode) {
  std::string digits = std::string(cardNumber) + std::string(expiry) + std::string(serviceCode);
  if (cvk.size() != 16 || digits.size() > 32 || !isDecimal(digits)) return {};
  // The longest card number, 19 digits, makes 26 with the expiry date and service code; zeros fill
  // them up to 32, which is two DES blocks.
  digits.resize(32, '0');
  const auto blocks = platform::bytes::hexDecode(digits);
  const ByteView key(reinterpret_cast<const std::uint8_t*>(cvk.data()), cvk.size());
  if (!blocks) return {};
  auto chained = platform::bytes::desEncrypt(key.first(8), ByteView(*blocks).first(8));
  if (!chained) return {};
  for (std::size_t i = 0; i < 8; ++i) (*chained)[i] ^= (*blocks)[8 + i];
  const auto result = platform::bytes::tripleDesEncrypt(key, *chained);
  if (!result) return {};
  const std::string hex = platform::bytes::hexEncode(*result, true);
  // Decimal digits come first, then the letters as A=0 to F=5: "AB1CDEFABCDEFABC" gives "1", then
  // "0" and "1", so "101". All 16 characters end up in the value, so three are there to take.
  std::string value;
  for (char c : hex) {
    if (c >= '0' && c <= '9') value += c;
  }
  for (char c : hex) {
    if (c >= 'A' && c <= 'F') value += static_cast<char>('0' + (c - 'A'));
  }
  return value.substr(0, 3);
}

std::optional<Track2> readTrack2(std::string_view text) {
  if (text.starts_with(';')) text.remove_prefix(1);
  if (text.ends_with('?')) text.remove_suffix(1);
  // A chip's data as digits fills its last byte with "F".
  while (text.ends_with('F')) text.remove_suffix(1);
  const std::size_t separator = text.find_first_of("=D");
  if (separator == std::string_view::npos) return std::nullopt;
  Track2 track;
  track.cardNumber = std::string(text.substr(0, separator));
  const std::string_view rest = text.substr(separator + 1);
  // After the separator, "2512101123" splits into expiry 2512, service code 101 and discretionary
  // data 123; the last may be empty, the first seven digits may not be missing.
  if (!isCardNumber(track.cardNumber) || rest.size() < 7 || !isDecimal(rest)) return std::nullopt;
  track.expiry = std::string(rest.substr(0, 4));
  track.serviceCode = std::string(rest.substr(4, 3));
  track.discretionary = std::string(rest.substr(7));
  return track;
}

CardProof checkCardProof(const CardRecord& card, std::string_view wholeNumber) {
  if (card.readerProven) return CardProof::Reader;
  if (!card.track2) return CardProof::Absent;
  const auto track = readTrack2(*card.track2);
  // The track must name this very card, or a genuine track of another card would pass. A track
  // that cannot be read counts as Failed, not Absent.
  if (track && track->cardNumber == wholeNumber && issuedValueHolds(*card.track2))
    return CardProof::Card;
  return CardProof::Failed;
}

}  // namespace payserver::cards
