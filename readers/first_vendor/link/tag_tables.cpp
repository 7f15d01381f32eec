// The hub's fixed tables: the vendor's tag names and the ISO 4217 minor
// units.
#include <algorithm>
#include <iterator>

#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

// One row of the name table. Neither column is unique, and the order of the rows matters: where a
// name repeats, getCustomTagDict keeps the tag of the later row.
struct CustomTagRow {
  const char* name;
  // Uppercase hex text, the same spelling the TLV parser gives its keys, so the two can be
  // compared as strings.
  const char* tag;
};

// Name and tag; C3 carries two names, and DF47, DF4A and DF4B share the
// empty name, which therefore ends on DF4B.
constexpr CustomTagRow kCustomTagRows[] = {
    {"onlineMessageKsn", "C0"},
    {"onlinePinKsn", "C1"},
    {"encOnlineMessage", "C2"},
    {"batchKsn", "C3"},
    {"reversalKsn", "C3"},
    {"maskedPAN", "C4"},
    {"encBatchMessage", "C5"},
    {"encReversalMessage", "C6"},
    {"track2EqKsn", "C7"},
    {"encTrack2Eq", "C8"},
    {"encPAN", "C9"},
    {"encTrack2EqRandomNumber", "CA"},
    {"finalMessage", "CB"},
    {"commandResult", "CC"},
    {"encryptionMethod", "CD"},
    {"epb", "CE"},
    {"encTrack1", "D0"},
    {"encTrack2", "D1"},
    {"encTrack3", "D2"},
    {"productID", "D3"},
    {"packetFormat", "D4"},
    {"applicationVersion", "D5"},
    {"bootLoaderVersion", "D6"},
    {"firmwareVersion", "D7"},
    {"uid", "D8"},
    {"batteryLevel", "D9"},
    {"isCharging", "DA"},
    {"isUsbConnected", "DB"},
    {"payloadMac", "DC"},
    {"sessionToken", "DD"},
    {"statusResult", "DE"},
    {"firstSubsidiaryAccountNumber", "DF00"},
    {"secondSubsidiaryAccountNumber", "DF01"},
    {"fullPAN", "DF03"},
    {"terminalTime", "DF04"},
    {"pinKsn", "DF05"},
    {"emvKsn", "DF06"},
    {"trackKsn", "DF07"},
    {"macKsn", "DF08"},
    {"paddingAndCrc", "DF09"},
    {"DOL", "DF0A"},
    {"cardMac", "DF0B"},
    {"cardDataMacAlgorithmIdAndMacDOL", "DF0C"},
    {"messageID", "DF0D"},
    {"checkCardMode", "DF0E"},
    {"coprocessorBootloaderVersion", "DF0F"},
    {"coprocessorFirmwareVersion", "DF10"},
    {"Coprocessor Application version", "DF11"},
    {"hardwareVersion", "DF12"},
    {"iccAtr", "DF13"},
    {"c-apdu", "DF14"},
    {"R-APDU", "DF15"},
    {"NFC ATR", "DF16"},
    {"NFC C-APDU", "DF17"},
    {"NFC R-APDU", "DF18"},
    {"Number of Receipt", "DF19"},
    {"Print option - Reprint", "DF1A"},
    {"Receipt Index", "DF1B"},
    {"Receipt Content", "DF1C"},
    {"Initial vector for encryption", "DF1D"},
    {"Raw Data for encryption", "DF1E"},
    {"cryptogram", "DF1F"},
    {"emvOption", "DF20"},
    {"orderID", "DF21"},
    {"Display text option", "DF22"},
    {"autoSelectApplication", "DF23"},
    {"applicationIndex", "DF24"},
    {"Brand ID", "DF25"},
    {"Flash config data", "DF26"},
    {"applicationNameList", "DF27"},
    {"pinBlock", "DF28"},
    {"Referral result", "DF29"},
    {"transactionResult", "DF2A"},
    {"VOVOD C-APDU", "DF2B"},
    {"VOVOD R-APDU", "DF2C"},
    {"Phone number", "DF2D"},
    {"OTA Data", "DF2F"},
    {"OTA Response", "DF30"},
    {"csn", "DF31"},
    {"currencySymbolBitmap", "DF32"},
    {"NFC Pooling Data", "DF33"},
    {"cancelCommand", "DF34"},
    {"cancelResult", "DF35"},
    {"triggerDisplayText", "DF36"},
    {"brandTokenData", "DF37"},
    {"userTokenData", "DF38"},
    {"maxDeviceTransmitBlockSize", "DF39"},
    {"maxDeviceReceiveBlockSize", "DF3A"},
    {"emvFlowTlvData", "DF3B"},
    {"emvBatchTlvData", "DF3C"},
    {"emvReversalTlvData", "DF3D"},
    {"selectApplicationRetry", "DF3E"},
    {"ApduLength", "DF43"},
    {"PaddingMethod", "DF44"},
    {"", "DF47"},
    {"", "DF4A"},
    {"", "DF4B"},
    {"RequireAmountConfirm", "DF48"},
    {"checkCardStatus", "DF50"},
    {"pinEntryStatus", "DF51"},
    {"printStatus", "DF52"},
    {"checkCardTimeout", "DF60"},
    {"pinEntryTimeout", "DF61"},
    {"receiptTimeout", "DF62"},
    {"noPaperTimeout", "DF63"},
    {"selectApplicationTimeout", "DF64"},
    {"setAmountTimeout", "DF65"},
    {"phoneNumberEntryTimeout", "DF66"},
    {"onlineProcessTimeout", "DF67"},
    {"finalConfirmTimeout", "DF68"},
    {"amount", "9F02"},
    {"cashback", "9F03"},
    {"currencyCode", "5F2A"},
    {"currencyExponent", "5F36"},
    {"transactionType", "9C"},
};

// ISO 4217 numeric codes by minor-unit digits (990 has 0 here).
constexpr int kMinorUnits0[] = {108, 152, 174, 262, 324, 352, 392, 410, 548, 600,
                                646, 704, 800, 940, 950, 952, 953, 974, 990};
// Codes are plain decimal numbers without the leading zeros ISO 4217 prints: 048 is written 48,
// since C++ takes a leading zero as the start of an octal literal.
constexpr int kMinorUnits3[] = {48, 368, 400, 414, 434, 512, 788};
// A code belongs in one of the three lists. They share none now, so the order in which they are
// searched doesn't change an answer; a code entered twice would make it count.
constexpr int kMinorUnits2[] = {
    8,   12,  32,  36,  44,  50,  51,  52,  60,  64,  68,  72,  84,  90,  96,  104, 116, 124,
    132, 136, 144, 156, 170, 188, 191, 192, 203, 208, 214, 222, 230, 232, 238, 242, 270, 292,
    320, 328, 332, 340, 344, 348, 356, 360, 364, 376, 388, 398, 404, 408, 417, 418, 422, 426,
    428, 430, 440, 446, 454, 458, 462, 478, 480, 484, 496, 498, 504, 516, 524, 532, 533, 554,
    558, 566, 578, 586, 590, 598, 604, 608, 634, 643, 654, 678, 682, 690, 694, 702, 706, 710,
    728, 748, 752, 756, 760, 764, 776, 780, 784, 807, 818, 826, 834, 840, 858, 860, 882, 886,
    901, 931, 932, 934, 936, 937, 938, 941, 943, 944, 946, 947, 948, 949, 951, 967, 968, 969,
    970, 971, 972, 973, 975, 976, 977, 978, 979, 980, 981, 984, 985, 986, 997, 998};

// Taking the array by reference keeps its size N in the type, which std::end needs; passed as a
// pointer, the list would lose its length.
template <std::size_t N>
bool listsCurrency(const int (&codes)[N], int code) {
  // A linear search, so the lists need no sorting and a new code may go anywhere.
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

// Maps a name to its tag, not the reverse: both "batchKsn" and "reversalKsn" give "C3", so turning
// the result around would lose one of them. The names are also not those decodeTlv uses
// throughout: CC is "commandResult" here and "serviceCode" there, CD is "encryptionMethod" here
// and "mac" there, and CE is "epb" here and "macKsn" there.
std::map<std::string, std::string> GA_GenericAudioController::getCustomTagDict() {
  std::map<std::string, std::string> out;
  // Assigning over an existing key is what lets the last row with a name win. A plain insert would
  // keep the first one, and the empty name would then stay on DF47.
  for (const CustomTagRow& row : kCustomTagRows) out.insert_or_assign(row.name, row.tag);
  return out;
}

// Tells how many decimal digits the minor unit of a currency has, which is the power of ten
// between an amount in minor units and the amount shown. 840 gives 2, so 12345 stands for 123.45;
// 392 gives 0, so the amount is used as it is; 414 gives 3.
int GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(int currencyCode) {
  if (listsCurrency(kMinorUnits2, currencyCode)) return 2;
  if (listsCurrency(kMinorUnits0, currencyCode)) return 0;
  if (listsCurrency(kMinorUnits3, currencyCode)) return 3;
  // Zero is a real answer for currencies without a minor unit, so an unlisted code needs a value
  // of its own. Callers have to test for -1 before they scale an amount with it.
  return -1;
}
