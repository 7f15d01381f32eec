/*
 * Answers two questions about the audio swiper: which number belongs to a command or packet name,
 * and which bytes make up the card packet of a FormatID. Both answers are built from constants on
 * the call, and the class has no fields, so calls don't affect one another and need no order. The
 * layout functions share helpers that turn short names and byte counts into the ordered list a
 * caller walks from the packet's first byte to its checksum. GetKsnExactLengthWithFormatID then
 * corrects a KSN length taken from such a list.
 */
#include "readers/first_vendor/link/swiper/dozuzuz_format_protocol.h"

#include "platform/foundation/format.h"

namespace {

// The FormatIDs of card packets.
constexpr int kSwiperFormatIDs[] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x40,
                                    0x41, 0x42, 0x43, 0x44, 0x46, 0x47, 0x48, 0x50, 0x51, 0x52,
                                    0x53, 0x55, 0x56, 0x57, 0x58, 0x59, 0x60, 0x61, 0x64, 0x65};

// Short names from the layout tables get this prefix, so "KSN" is listed as "kFormatPartDesc_KSN".
// A caller that compares against the bare short name finds no match.
std::string part(const char* name) { return std::string("kFormatPartDesc_") + name; }

// The name and length lists of the layouts, by the table's short names.
DOzuzuzComponentList components(std::initializer_list<std::pair<const char*, int>> list) {
  DOzuzuzComponentList out;
  out.reserve(list.size());
  // The order of the list is kept, because a component's offset is the sum of the lengths before
  // it.
  for (const auto& [name, length] : list) out.emplace_back(part(name), length);
  return out;
}

// Everything but the encrypted tracks takes 48 bytes here, so encTrack 128 describes a packet of
// 176 bytes and 120 one of 168.
DOzuzuzComponentList magneticLayout(int encTrack) {  // 0x31, 0x32, 0x36, 0x37, 0x38
  // Lengths count bytes, and the digits are packed two to a byte: the first six take 3 bytes, the
  // last four 2.
  return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                     {"ExpiryDate_YYMM", 2}, {"26BytesAfterFirstCaretSymbol", 26}, {"KSN", 10},
                     {"Track1Length", 1}, {"Track2Length", 1}, {"EncTrack", encTrack}, {"Checksum", 1}});
}

// The fixed components take 27 bytes, which gives 179 bytes for encTrack 152 and 99 for 72. PAN
// keeps its 10 bytes, room for 20 digits, whatever LengthOfPan says, so the offsets after it don't
// move.
DOzuzuzComponentList fullPanLayout(int encTrack) {  // 0x40, 0x44
  return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2}, {"KSN", 10},
                     {"Track2Length", 1}, {"Track3Length", 1}, {"EncTrack", encTrack}, {"Checksum", 1}});
}

// The service code stands behind the encrypted tracks, so its offset depends on encTrack. The
// other components add up to 24 bytes: 152 makes a packet of 176 bytes, 160 one of 184.
DOzuzuzComponentList serviceCodeLayout(int encTrack) {  // 0x56, 0x58, 0x59
  return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                     {"ExpiryDate_YYMM", 2}, {"KSN", 10}, {"Track2Length", 1}, {"Track3Length", 1},
                     {"EncTrack", encTrack}, {"ServiceCode", 2}, {"Checksum", 1}});
}

}  // namespace

// Keys are unique but values are not: 0x1A stands under two names, 0x22 under three and 5000 under
// two. A search by value is therefore ambiguous; look entries up by name.
DOzuzuzCmdSetDict DOzuzuz_FormatProtocol::GetCmdSetDict() const {
  DOzuzuzCmdSetDict table = {
      {dozuzuz::kGetKsn2k, 2000},
      {dozuzuz::kSwipeModeFreq, 5000},
      {dozuzuz::kSwipeWithWorkingKey07, 0x07},
      {dozuzuz::kSwipeWithRandomNumber1C, 0x1C},
      {dozuzuz::kGetKsn02, 0x02},
      {dozuzuz::kGetFirmwareVersion00, 0x00},
      {dozuzuz::kGetBatteryVoltage09, 0x09},
      {dozuzuz::kSetMasterKey1F, 0x1F},
      {dozuzuz::kExchangeAPDU1B, 0x1B},
      {dozuzuz::kBatchExchangeAPDU21, 0x21},
      {dozuzuz::kEncryptExternalData1A, 0x1A},
      {dozuzuz::kEncryptDataWithWK1A, 0x1A},
      {dozuzuz::kSetKey23, 0x23},
      {dozuzuz::kGeneric22, 0x22},
      {dozuzuz::kEncryptData22, 0x22},
      {dozuzuz::kSetMasterKey22, 0x22},
      {dozuzuz::kAcknowledgementF1, 0xF1},
      {dozuzuz::kPinSwipeWithWorkingKey1D, 0x1D},
      {dozuzuz::kPinSwipeWithAmount1E, 0x1E},
      {dozuzuz::kPinSwipeModeFreq, 5000},
      {dozuzuz::kPinEntryModeFreq, 7000},
      {dozuzuz::kPinEntryMode10, 0x10},
      {dozuzuz::kPinKeyResponse98, 0x98},
      {dozuzuz::kEpbResult99, 0x99},
      {dozuzuz::kSendPINKeyLocation20, 0x20},
      {dozuzuz::kSwipeTimeoutError, 0xF0},
      {dozuzuz::kSwipeCommError, 0xFD},
      {dozuzuz::kSwipeCrcError, 0xFE},
      {dozuzuz::kSwipeFailError, 0xFF},
  };
  // Adds one entry per FormatID, with the ID in the name as two hex digits: 0x31 is stored as
  // "kFormatID_0x31" with the value 49. A new ID in the array gets its name here, but its layout
  // has to be added to the switch below separately.
  for (int id : kSwiperFormatIDs) table[platform::format("kFormatID_0x%02X", id)] = id;
  return table;
}

// The offset of a component is found by adding up the lengths before it: in 0x33 the KSN starts at
// 1+1+3+2+2+26 = 35. The IDs 0x60 and 0x65 are in the command table but have no layout here, so
// they give an empty list. The track decoder in GA_GenericAudioController walks layouts of its
// own, so a change here doesn't reach it.
DOzuzuzComponentList DOzuzuz_FormatProtocol::GetArrFormatIdComponentDescAndLength(int formatID) const {
  switch (formatID) {
    case 0x31:
      return magneticLayout(128);
    case 0x32:
    case 0x36:
    case 0x37:
    case 0x38:
      return magneticLayout(120);
    case 0x33:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"26BytesAfterFirstCaretSymbol", 26}, {"KSN", 10},
                         {"Track1Length", 1}, {"EncTrack", 80}, {"Checksum", 1}});
    case 0x34:
    case 0x48:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"KSN", 10}, {"Track2Length", 1}, {"Track3Length", 1},
                         {"EncTrack", 152}, {"Checksum", 1}});
    case 0x35:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"KSN", 10}, {"Track1Length", 1}, {"EncTrack", 40},
                         {"Checksum", 1}});
    case 0x39:
      // The KSN field is 16 bytes wide, of which GetKsnExactLengthWithFormatID counts 8. The field
      // still takes all 16 when the offsets after it are worked out.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"RandomNumber", 8}, {"KSN", 16}, {"Track2Length", 1},
                         {"Track3Length", 1}, {"EncTrack", 152}, {"Checksum", 1}});
    case 0x40:
      return fullPanLayout(152);
    case 0x44:
      return fullPanLayout(72);
    case 0x41:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2},
                         {"RandomNumber", 8}, {"KSN", 16}, {"Track2Length", 1}, {"Track3Length", 1},
                         {"EncTrack", 152}, {"Checksum", 1}});
    case 0x42:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2},
                         {"26BytesAfterFirstCaretSymbol", 26}, {"KSN", 10}, {"Track1Length", 1},
                         {"Track2Length", 1}, {"EncTrack", 120}, {"Checksum", 1}});
    case 0x43:
      // The KSN takes 12 bytes here, not the 10 of most layouts, and a MAC stands between the
      // tracks and the checksum.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2}, {"KSN", 12},
                         {"Track2Length", 1}, {"Track3Length", 1}, {"EncTrack", 72}, {"MAC", 8},
                         {"Checksum", 1}});
    case 0x46:
      // The two tracks are listed separately, and the random number follows them instead of
      // preceding the KSN as in 0x41.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2}, {"KSN", 10},
                         {"Track2Length", 1}, {"Track3Length", 1}, {"EncTrack2", 40}, {"EncTrack3", 108},
                         {"RandomNumber", 8}, {"Checksum", 1}});
    case 0x47:
      // This layout has no KSN component, so a caller must cope with not finding one.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2},
                         {"Track2Length", 1}, {"Track3Length", 1}, {"EncTrack2", 40}, {"EncTrack3", 112},
                         {"Checksum", 1}});
    case 0x50:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2},
                         {"RandomNumber", 16}, {"KSN", 16}, {"Track2Length", 1}, {"Track3Length", 1},
                         {"EncTrack", 152}, {"Checksum", 1}});
    case 0x51:
      // Four leading digits are sent here instead of six, so the field is 2 bytes and what follows
      // starts one byte earlier than in the First6DigitOfPan layouts.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First4DigitOfPan", 2}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"PartialTrack", 26}, {"KSN", 10}, {"Track1Length", 1},
                         {"Track2Length", 1}, {"EncTrack", 64}, {"PinEntryFlag", 1}, {"Checksum", 1}});
    case 0x52:
    case 0x57:
      // Same as magneticLayout(120) with a service code before the checksum, 170 bytes instead of
      // 168.
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"26BytesAfterFirstCaretSymbol", 26}, {"KSN", 10},
                         {"Track1Length", 1}, {"Track2Length", 1}, {"EncTrack", 120}, {"ServiceCode", 2},
                         {"Checksum", 1}});
    case 0x53:
      return components({{"FormatID", 1}, {"TrackLength", 1}, {"TrackData", 72}, {"Checksum", 1}});
    case 0x55:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"PAN", 10}, {"ExpiryDate_YYMM", 2},
                         {"EncryptedWorkingKey", 16}, {"KSN", 16}, {"Track2Length", 1}, {"Track3Length", 1},
                         {"EncTrack2", 40}, {"EncTrack3", 104}, {"Checksum", 1}});
    case 0x56:
    case 0x58:
      return serviceCodeLayout(152);
    case 0x59:
      return serviceCodeLayout(160);
    case 0x61:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"KSN", 10}, {"Track2Length", 1}, {"Track3Length", 1},
                         {"EncTrack", 80}, {"ServiceCode", 2}, {"RandomNumber", 4}, {"MAC", 8},
                         {"Checksum", 1}});
    case 0x64:
      return components({{"FormatID", 1}, {"LengthOfPan", 1}, {"First6DigitOfPan", 3}, {"Last4DigitOfPan", 2},
                         {"ExpiryDate_YYMM", 2}, {"RandomNumber", 8}, {"PSAM", 8}, {"TerminalNo", 4},
                         {"IccNo", 4}, {"Track2Length", 1}, {"Track3Length", 1}, {"EncTrack2", 24},
                         {"EncTrack3", 56}, {"Checksum", 1}});
    default:
      return {};
  }
}

// Both conditions must hold for the shorter length: 0x39 with 16 gives 8, 0x39 with 10 stays 10,
// and 0x50 with 16 stays 16 although its field is just as wide.
int DOzuzuz_FormatProtocol::GetKsnExactLengthWithFormatID(int formatID, int ksnResultFieldLength) const {
  if ((formatID == 0x39 || formatID == 0x41) && ksnResultFieldLength == 16) return 8;
  return ksnResultFieldLength;
}
