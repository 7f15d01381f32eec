/*
 * Builds the card values that card-flow tests present to the simulated terminal. The swiped chip
 * card starts from the plain stripe card and changes only what differs, so the two stay in step.
 * The chip card is assembled as one run of BER-TLV elements: the card's own four first, then the
 * fixed field 55 elements.
 */
#include "tests/sim/zf200/zf200_test_cards.h"

#include "tests/sim/zf200/ber_tlv.h"

namespace sim {

namespace {

// Text that does not decode becomes empty bytes, so a mistyped constant shows up as an element
// without a value, not as an error.
Bytes cardsHex(const std::string& hex) { return platform::bytes::hexDecode(hex).value_or(Bytes{}); }

}  // namespace

SimZF200::StripeCard zf200StripeCard() {
  SimZF200::StripeCard card;
  card.pan = "6222021234567890";
  card.expiry = "2812";
  card.serviceCode = "101";
  card.track1 = "B6222021234567890^ZHANG/SAN^2812101000000000";
  card.track2 = "6222021234567890D28121011234567890123";
  card.track3 = "996222021234567890D15615600000000000000003000000214";
  return card;
}

SimZF200::StripeCard zf200SwipedChipCard() {
  SimZF200::StripeCard card = zf200StripeCard();
  card.serviceCode = "201";
  // The service code follows the expiry inside track 2 as well (D, 2812, 201), so it must change
  // together with the field above.
  card.track2 = "6222021234567890D28122011234567890123";
  card.track3.clear();
  return card;
}

Zf200ChipData zf200ChipData() {
  return {"6222021234567890", "01", "281231", "6222021234567890D2812220123456789F"};
}

Zf200ChipData zf200ChipData19() {
  return {"6222021234567890123", "01", "281231", "6222021234567890123D28122201234567890F"};
}

Bytes zf200Field55() {
  const std::pair<std::uint32_t, const char*> elements[] = {
      {0x9F26, "1122334455667788"}, {0x9F27, "80"},       {0x9F10, "07010103A02000"},
      {0x9F37, "A1B2C3D4"},         {0x9F36, "0012"},     {0x95, "0000008000"},
      {0x9A, "240506"},             {0x9C, "00"},         {0x9F02, "000000002050"},
      {0x5F2A, "0156"},             {0x82, "7C00"},       {0x9F1A, "0156"},
      {0x9F03, "000000000000"},     {0x9F33, "E0E1C8"},   {0x9F34, "420300"},
      {0x9F35, "22"},               {0x9F1E, "3132333435363738"},
      {0x84, "A000000333010101"},   {0x9F09, "0020"},     {0x9F41, "00000123"},
  };
  Bytes field55;
  // The table's order is the order of the bytes.
  for (const auto& [tag, value] : elements) field55 = zf200Append(field55, encodeBerTlv(tag, cardsHex(value)));
  return field55;
}

SimZF200::ChipCard zf200ChipCard(const Zf200ChipData& data, bool contactless) {
  std::string pan = data.pan;
  // Two digits fill a byte, so 19 digits gain an F and become 10 bytes.
  if (pan.size() % 2 != 0) pan += 'F';
  Bytes tlv;
  const std::pair<std::uint32_t, std::string> elements[] = {
      {0x5A, pan}, {0x5F34, data.sequence}, {0x5F24, data.expiry}, {0x57, data.track2}};
  for (const auto& [tag, hex] : elements)
    if (!hex.empty()) tlv = zf200Append(tlv, encodeBerTlv(tag, cardsHex(hex)));
  return {zf200Append(tlv, zf200Field55()), contactless};
}

}  // namespace sim
