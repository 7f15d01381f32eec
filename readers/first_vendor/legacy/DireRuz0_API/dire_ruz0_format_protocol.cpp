/*
 * Keeps the rows that pair command names with one-byte IDs and answers lookups in both directions.
 * table() builds one sorted map from the rows on first use; idOfName() searches that map, while
 * nameOfId() reads a 256-slot array filled from it. Those lookups are static and need no object.
 * The shared object, held in the single slot behind sharedSlot(), adds GetCmdSetDict(), which
 * hands out a copy that its caller may change. Neither the map nor the array changes once built.
 */
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_format_protocol.h"

#include <array>
#include <utility>

namespace {

// Name and ID, by the exchange they belong to.
constexpr std::array<std::pair<const char*, std::uint8_t>, 74> kDireRuz0CmdRows{{
    // Link
    {"kCmdSet_Ack_0xF1", 0xF1},
    // Start-up and power
    {"kCmdSet_StartUp_0x55", 0x55},
    {"kCmdSet_StartUp_0x66", 0x66},
    {"kCmdSet_PowerOff_0x34", 0x34},
    {"kCmdSet_PowerDown_0x4E", 0x4E},
    // Device information and firmware
    {"kCmdSet_GetDeviceInfo_0x08", 0x08},
    {"kCmdSet_GetDeviceInfo_0x09", 0x09},
    {"kCmdSet_CheckFirmwareVersion_0x50", 0x50},
    {"kCmdSet_CheckFirmwareVersion_0x51", 0x51},
    // Card detection
    {"kCmdSet_CheckCardStatus_0x7A", 0x7A},
    {"kCmdSet_CheckCardStatus_0x7B", 0x7B},
    {"kCmdSet_StartSwipe_0xFA", 0xFA},
    {"kCmdSet_CancelCheckCard_0x7E", 0x7E},
    {"kCmdSet_RequestSwipeOrInsertCard_0x32", 0x32},
    {"kCmdSet_RequestInsertCard_0x35", 0x35},
    // EMV transaction flow
    {"kCmdSet_StartEMV_0x86", 0x86},
    {"kCmdSet_StartEMVResult_0x87", 0x87},
    {"kCmdSet_SelectApplicationList_0x06", 0x06},
    {"kCmdSet_SelectApplicationList_0x07", 0x07},
    {"kCmdSet_RequestCheckOnlineConnectivity_0x0C", 0x0C},
    {"kCmdSet_RequestCheckOnlineConnectivity_0x0D", 0x0D},
    {"kCmdSet_GetDataFromServer_0x12", 0x12},
    {"kCmdSet_onRequestOnlineProcess_0x0F", 0x0F},
    {"kCmdSet_Referral_0x1C", 0x1C},
    {"kCmdSet_Referral_0x1D", 0x1D},
    {"kCmdSet_FinalConfirm_0x24", 0x24},
    {"kCmdSet_FinalConfirm_0x25", 0x25},
    {"kCmdSet_TerminalTime_0x80", 0x80},
    {"kCmdSet_TerminalTime_0x81", 0x81},
    {"kCmdSet_VerifyID_0x44", 0x44},
    {"kCmdSet_VerifyID_0x45", 0x45},
    {"kCmdSet_getEmvCardData_0x2C", 0x2C},
    {"kCmdSet_getEmvCardData_0x2D", 0x2D},
    {"kCmdSet_OutputTransactionResult_0x11", 0x11},
    {"kCmdSet_onReturnFailureMessage_0x4D", 0x4D},
    // Records kept by the pad
    {"kCmdSet_BatchDataCapture_0x15", 0x15},
    {"kCmdSet_TransactionLog_0x17", 0x17},
    {"kCmdSet_ReversalData_0x19", 0x19},
    {"kCmdSet_RequestAdvice_0x1B", 0x1B},
    {"kCmdSet_onRequestAuthorisation_0x95", 0x95},
    {"kCmdSet_onRequestFinancialTransaction_0x97", 0x97},
    {"kCmdSet_onReturnFinancialConfirmationMessage_0x93", 0x93},
    // Amount
    {"kCmdSet_SetAmount_0x04", 0x04},
    {"kCmdSet_SetAmount_0x05", 0x05},
    {"kCmdSet_ActiveSetAmount_0x7C", 0x7C},
    {"kCmdSet_EnableInputAmount_0x5C", 0x5C},
    {"kCmdSet_DisableInputAmount_0x5C", 0x5C},
    {"kCmdSet_DeviceReturnAmount_0x57", 0x57},
    {"kCmdSet_AmountConfirm_0x30", 0x30},
    // PIN
    {"kCmdSet_EnteringPin_0x0A", 0x0A},
    {"kCmdSet_EnteringPin_0x0B", 0x0B},
    {"kCmdSet_EnteringPinForSwipeCard_0x70", 0x70},
    {"kCmdSet_EnteringPinForSwipeCard_0x71", 0x71},
    {"kCmdSet_PinEntryResult_0x33", 0x33},
    // Display
    {"kCmdSet_DisplayMessage_0x21", 0x21},
    {"kCmdSet_ClearDisplayMessage_23", 0x23},
    // Keys and encryption
    {"kCmdSet_KeyInjection_0x90", 0x90},
    {"kCmdSet_KeyInjection_0x91", 0x91},
    {"kCmdSet_InjectSessionKey_0x90", 0x90},
    {"kCmdSet_InjectSessionKey_0x91", 0x91},
    {"kCmdSet_encryptData_0x42", 0x42},
    {"kCmdSet_encryptData_0x43", 0x43},
    // Terminal settings
    {"kCmdSet_UpdateTerminalSetting_0x46", 0x46},
    {"kCmdSet_UpdateTerminalSetting_0x47", 0x47},
    {"kCmdSet_ReadTerminalSetting_0x48", 0x48},
    {"kCmdSet_ReadTerminalSetting_0x49", 0x49},
    // Phone number
    {"kCmdSet_GetPhoneNumber_0x72", 0x72},
    {"kCmdSet_GetPhoneNumber_0x73", 0x73},
    {"kCmdSet_CancelGetPhoneNumber_0x74", 0x74},
    // Printing
    {"kCmdSet_StartPrintingMode_0x52", 0x52},
    {"kCmdSet_PrintCommand_0x5E", 0x5E},
    {"kCmdSet_PrintCommand_0x5F", 0x5F},
    {"kCmdSet_RequestReceipt_0x59", 0x59},
    {"kCmdSet_EndPrinterOperation_0x5B", 0x5B},
}};

// The first name of each ID in the table's order.
struct DireRuz0NamesById {
  // The ID itself is the index, so every one-byte value is in range; an ID without a row keeps the
  // empty string.
  std::array<std::string, 256> names;
  DireRuz0NamesById() {
    // Walks the map backwards so that the alphabetically first name is written last and stays. For
    // 0x5C, "kCmdSet_EnableInputAmount_0x5C" goes in first and "kCmdSet_DisableInputAmount_0x5C"
    // then replaces it; a forward walk would leave the other one. The order of the rows above has
    // no influence.
    for (auto it = DireRuz0_FormatProtocol::table().rbegin(); it != DireRuz0_FormatProtocol::table().rend(); ++it) {
      names[it->second] = it->first;
    }
  }
};

}  // namespace

platform::Singleton<DireRuz0_FormatProtocol>& DireRuz0_FormatProtocol::sharedSlot() {
  static platform::Singleton<DireRuz0_FormatProtocol> slot;
  return slot;
}

std::shared_ptr<DireRuz0_FormatProtocol> DireRuz0_FormatProtocol::sharedInstance() {
  // The constructor is private, so std::make_shared could not reach it; a lambda inside a member
  // function can.
  return sharedSlot().get([] { return std::shared_ptr<DireRuz0_FormatProtocol>(new DireRuz0_FormatProtocol()); });
}

std::shared_ptr<DireRuz0_FormatProtocol> DireRuz0_FormatProtocol::init() {
  std::shared_ptr<DireRuz0_FormatProtocol> made(new DireRuz0_FormatProtocol());
  // Emptied so that the following get() can take up the new object. Holders of the earlier shared
  // pointer keep their object alive.
  sharedSlot().reset();
  return sharedSlot().get([&] { return made; });
}

const DireRuz0CmdSetDict& DireRuz0_FormatProtocol::table() {
  // The array size must equal the number of rows: a size too large would leave pairs with a null
  // name, from which no std::string may be made.
  static const DireRuz0CmdSetDict built(kDireRuz0CmdRows.begin(), kDireRuz0CmdRows.end());
  return built;
}

DireRuz0CmdSetDict DireRuz0_FormatProtocol::GetCmdSetDict() const { return table(); }

bool DireRuz0_FormatProtocol::idOfName(std::string_view name, std::uint8_t& id) {
  const auto& t = table();
  // The map's std::less<> compares the view directly, without building a string. The match is
  // exact: "kCmdSet_SetAmount_0x04" is found, "kCmdSet_SetAmount" is not.
  auto it = t.find(name);
  // On failure id keeps the caller's value, so the result must be checked before id is used.
  if (it == t.end()) return false;
  id = it->second;
  return true;
}

const std::string& DireRuz0_FormatProtocol::nameOfId(std::uint8_t id) {
  static const DireRuz0NamesById byId;
  // The reference points into the static array and stays good after later calls. An ID with no
  // row, such as 0x00, gives "".
  return byId.names[id];
}
