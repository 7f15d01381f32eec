// Replies in the mapping-byte layout (the firmware answer, and the replies
// of firmware that speaks that layout throughout), the connection report,
// the collection of replies in pieces, and the small services the decoders
// share: field splits, the battery table, the paper-signature check.
#include <array>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

constexpr const char* kMappingLogTag = "DireRuz0Controller";

using MappingFields = GA_GenericAudioController::MappingFieldList;

// The field lists of the replies; every list starts with "auth".
const MappingFields& deviceInfoFields() {
  // Widths are in bytes and the decoded values come back as hex, two digits a byte; -1 stands
  // where no fixed width is given. The list describes the reply by position, so a field that the
  // decoder below does not read still has to keep its place.
  static const MappingFields fields{{"auth", -1},
                                    {"appVersion_hardwareVersion", 4},
                                    {"bootLoaderVersion", 2},
                                    {"firmwareVersion", 2},
                                    {"isUsbConnected", 1},
                                    {"isCharging", 1},
                                    {"batteryLevel", 2},
                                    {"firmwareVersionLastDigit", 1},
                                    {"RezUzovaKsn", 42},
                                    {"K21ProductID_K21Version_DireRuz0Ksn", -1},
                                    {"firmwareChecksum", 4},
                                    {"settingChecksum", 4}};
  return fields;
}

// Picks the layout by command name. A name not matched here gets the joined layout, so a new reply
// that does not come in numbered pieces needs its own entry, or its first bytes would be taken for
// piece numbers.
const MappingFields& fieldsOf(const std::string& name) {
  static const MappingFields amount{{"auth", -1}, {"currencyCode", 2}, {"amount", 6}};
  static const MappingFields status{{"auth", -1}, {"status", 1}};
  static const MappingFields readSetting{{"auth", -1}, {"status", 1}, {"tlvResult", -1}};
  static const MappingFields emvCardData{{"auth", -1}, {"emvCardData", -1}};
  static const MappingFields phone{{"auth", -1}, {"status", 1}, {"phoneNumber", -1}};
  // The one layout with both a status and piece numbers; decodeMappingCheckCard therefore keeps
  // the status in the record while the pieces gather.
  static const MappingFields checkCard{
      {"auth", -1}, {"status", 1}, {"totalPacket", 1}, {"currPacket", 1}, {"separatedData", -1}};
  static const MappingFields applications{{"auth", -1}, {"totalPacket", 1}, {"currPacket", 1}, {"separatedData", 40}};
  static const MappingFields joined{{"auth", -1}, {"totalPacket", 1}, {"currPacket", 1}, {"separatedData", -1}};
  if (name == "kCmdSet_DeviceReturnAmount_0x57") return amount;
  if (name == "kCmdSet_UpdateTerminalSetting_0x47" || name == "kCmdSet_OutputTransactionResult_0x11") return status;
  if (name == "kCmdSet_ReadTerminalSetting_0x49") return readSetting;
  if (name == "kCmdSet_getEmvCardData_0x2D") return emvCardData;
  if (name == "kCmdSet_GetPhoneNumber_0x73" || name == "kCmdSet_AmountConfirm_0x30") return phone;
  if (name == "kCmdSet_CheckCardStatus_0x7B") return checkCard;
  if (name == "kCmdSet_SelectApplicationList_0x07") return applications;
  return joined;
}

// Each byte of a hex field read as a decimal number ("12" gives 12).
int decimalByte(const std::string& hexByte) { return std::atoi(hexByte.c_str()); }

std::string mappingString(const platform::Value& reply, const char* key) { return platform::stringOf(reply, key); }

// The pad's battery table: volts at 0, 5, ... 100 per cent.
constexpr std::array<double, 21> kPadBatteryVolts{3.402, 3.561, 3.609, 3.63,  3.653, 3.671, 3.689,
                                                  3.7,   3.713, 3.726, 3.745, 3.762, 3.783, 3.807,
                                                  3.833, 3.864, 3.893, 3.927, 3.963, 4.002, 4.044};

}  // namespace

// ---- The connection report ----

void DireRuz0Controller::triggerCallback_onDireRuz0BTv4Connected() {
  // The flag, the timer and the state are settled before the two callbacks are posted, so a
  // delegate that sends a command from its callback finds the controller idle and no longer
  // waiting for the firmware answer.
  awaitingFirmwareAnswer_.store(false);
  stopTimerInAllThread();
  updateControllerState(kStateIdle);
  post(Callback::onDireRuz0BTv4Connected, [](auto& d) { d.onDireRuz0BTv4Connected(); });
  // Posted in addition to the plain callback, so a delegate implementing both gets both. The
  // peripheral is looked up inside the lambda, which means it is the one connected when the
  // callback runs.
  post(Callback::onDireRuz0BTv4ConnectedWithPeripheral,
       [](auto& d) { d.onDireRuz0BTv4Connected(hub()->getConnectedPeripheral()); });
}

// ---- Replies in the mapping-byte layout ----

void DireRuz0Controller::decodeMappingByteCommandFormatData(const std::string& commandName, const Bytes& data) {
  // One try covers every decoder called below, so they can use substr and similar calls without
  // catching anything themselves.
  try {
    if (commandName == "kCmdSet_CheckFirmwareVersion_0x51") {
      const std::string hex = GA_GenericAudioController::nsDataToHexString(data);
      // The version sits in bytes 6 and 7, hex digits 12 to 15, hence the minimum of 16 digits.
      // Bytes 02 and 0A there give "02.10"; a shorter reply gives "0" and the connection still
      // goes ahead.
      const std::string version =
          hex.size() < 16 ? std::string("0")
                          : platform::format("%02d.%02d", GA_GenericAudioController::hexStringToInt(hex.substr(12, 2)),
                                             GA_GenericAudioController::hexStringToInt(hex.substr(14, 2)));
      // Stored ahead of the connection report, so the format, product name and version can already
      // be read when the delegate hears of the connection.
      record()->update([&](DireRuz0CmdFields& f) {
        f.unifiedDeviceInfoDict["commandFormat"] = "0";
        f.unifiedDeviceInfoDict["productName"] = "DireRuz0";
        f.unifiedDeviceInfoDict["firmwareVersion"] = version;
      });
      // The firmware answer is what completes a connection in this layout; the delegate is not
      // told of it before this point.
      triggerCallback_onDireRuz0BTv4Connected();
    } else if (commandName == "kCmdSet_GetDeviceInfo_0x09") {
      decodeMappingDeviceInfo(data);
    } else if (commandName == "kCmdSet_SetAmount_0x05") {
      decodeMappingAmountRequest();
    } else if (commandName == "kCmdSet_DeviceReturnAmount_0x57") {
      decodeMappingAmountFromPad(commandName, data);
    } else if (commandName == "kCmdSet_UpdateTerminalSetting_0x47" || commandName == "kCmdSet_ReadTerminalSetting_0x49") {
      decodeMappingTerminalSetting(commandName, data);
    } else if (commandName == "kCmdSet_CheckCardStatus_0x7B") {
      decodeMappingCheckCard(commandName, data);
    } else if (commandName == "kCmdSet_SelectApplicationList_0x07") {
      decodeMappingApplicationList(data);
    } else if (commandName == "kCmdSet_RequestInsertCard_0x35" || commandName == "kCmdSet_EnteringPin_0x0B" ||
               commandName == "kCmdSet_FinalConfirm_0x25" ||
               commandName == "kCmdSet_RequestCheckOnlineConnectivity_0x0D") {
      // These four replies are bare requests: their data is not looked at, the name alone selects
      // the callback. Going idle first lets the application answer with its next command.
      updateControllerState(kStateIdle);
      if (commandName == "kCmdSet_RequestInsertCard_0x35") {
        post(Callback::onDireRuz0RequestInsertCard, [](auto& d) { d.onDireRuz0RequestInsertCard(); });
      } else if (commandName == "kCmdSet_EnteringPin_0x0B") {
        post(Callback::onDireRuz0RequestPinEntry, [](auto& d) { d.onDireRuz0RequestPinEntry(); });
      } else if (commandName == "kCmdSet_FinalConfirm_0x25") {
        post(Callback::onDireRuz0RequestFinalConfirm, [](auto& d) { d.onDireRuz0RequestFinalConfirm(); });
      } else {
        post(Callback::onDireRuz0RequestCheckServerConnectivity,
             [](auto& d) { d.onDireRuz0RequestCheckServerConnectivity(); });
      }
    } else {
      // Takes the remaining names, unknown ones included; the callee drops those it does not
      // recognise.
      decodeMappingJoinedReply(commandName, data);
    }
  } catch (const std::exception&) {
    // A reply whose decoding throws is dropped here, and the controller returns to idle so that it
    // does not stay busy over a reply that will not be finished.
    updateControllerState(kStateIdle);
    ORIN_LOG(Info, kMappingLogTag, "DireRuz0Log_NWC_1");
  }
}

// Turns the reply into the device report, stores it in the record and then asks for its delivery.
// A reply that cannot be decoded becomes an empty object, so the report still goes out, with empty
// texts and false flags.
void DireRuz0Controller::decodeMappingDeviceInfo(const Bytes& data) {
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, deviceInfoFields()).value_or(platform::Value::object());
  // Reads two neighbouring bytes as decimal digits, where first is a byte index. With "01020304"
  // and first = 2 it takes "0304" and gives "3.4". A field too short for both bytes gives an empty
  // text.
  const auto twoDecimal = [&](const char* key, std::size_t first) -> std::string {
    const std::string hex = mappingString(reply, key);
    if (hex.size() < first * 2 + 4) return "";
    return platform::format("%d.%d", decimalByte(hex.substr(first * 2, 2)), decimalByte(hex.substr(first * 2 + 2, 2)));
  };
  // Judges the first byte alone; an absent field counts as false.
  const auto flag = [&](const char* key) {
    const std::string hex = mappingString(reply, key);
    return !hex.empty() && decimalByte(hex.substr(0, 2)) != 0;
  };

  // Product ID, processor version and the three key serial numbers.
  const Bytes product = GA_GenericAudioController::hexStringToBytes(mappingString(reply, "K21ProductID_K21Version_DireRuz0Ksn"));
  // Layout of this field: two bytes of product ID, three of processor version, then up to three
  // serial numbers, each led by a length byte. Whatever is not reached stays empty.
  std::string productID;
  std::string processorVersion;
  std::string ksns[3];
  if (product.size() >= 2) {
    productID = platform::format("%02X%02X", static_cast<int>(product[0]), static_cast<int>(product[1]));
    std::size_t at = 2;
    // With two to four bytes there is no version, and the search for serial numbers starts at byte
    // 2 instead of 5.
    if (product.size() >= 5) {
      processorVersion = platform::format("%d.%d.%d", decimalByte(platform::format("%02X", static_cast<int>(product[2]))),
                                          decimalByte(platform::format("%02X", static_cast<int>(product[3]))),
                                          decimalByte(platform::format("%02X", static_cast<int>(product[4]))));
      at = 5;
    }
    // With the cursor at 5 and a length byte of 10, the serial number is bytes 6 to 15 and the
    // cursor moves to 16.
    for (std::string& ksn : ksns) {
      if (at >= product.size()) break;
      const std::size_t length = product[at];
      const std::size_t start = at + 1;
      // The cursor moves on before the length is checked. A zero length thus skips one serial
      // number and keeps the next ones in their slots, while a length running past the end puts
      // the cursor beyond the data and ends the loop on the next turn.
      at = start + length;
      if (length == 0 || start + length > product.size()) continue;
      ksn = platform::bytes::hexEncode(platform::bytes::ByteView(product).subspan(start, length), true);
    }
  }

  platform::Value info = platform::Value::object();
  std::string firmware;
  const std::string firmwareHex = mappingString(reply, "firmwareVersion");
  if (firmwareHex.size() >= 4) {
    // These two bytes are read as hex values, unlike the boot loader and hardware versions, whose
    // digits are taken as decimal: 0A counts as 10 here.
    firmware = platform::format("%d.%d", GA_GenericAudioController::hexStringToInt(firmwareHex.substr(0, 2)),
                                GA_GenericAudioController::hexStringToInt(firmwareHex.substr(2, 2)));
  }
  // The processor version is appended to the firmware version, so "3.10" and "1.2.3" are reported
  // together as "3.10.1.2.3".
  if (!processorVersion.empty()) firmware = platform::format("%@.%@", firmware, processorVersion);
  info["firmwareVersion"] = firmware;
  info["bootLoaderVersion"] = twoDecimal("bootLoaderVersion", 0);
  info["hardwareVersion"] = twoDecimal("appVersion_hardwareVersion", 2);
  const bool charging = flag("isCharging");
  info["isUsbConnected"] = flag("isUsbConnected");
  info["isCharging"] = charging;
  const std::string batteryHex = mappingString(reply, "batteryLevel");
  // Scales the raw reading to volts with three decimals: 0x3E80, which is 16000, gives "3.785".
  // Dividing by 5.0 first makes the whole chain floating point; with integers the later divisions
  // would cut the result off.
  const std::string level =
      batteryHex.empty()
          ? std::string()
          : platform::format("%.3f", GA_GenericAudioController::hexStringToInt(batteryHex) / 5.0 * 3.3 / 4096 * 69 / 47);
  info["batteryLevel"] = level;
  // Takes the text made above, so "3.785" becomes "60". While the pad is charging the percentage
  // is left empty, though the voltage is still reported.
  info["batteryPercentage"] = charging ? std::string() : batteryVoltageToPercentage(level);
  info["productID"] = productID;
  // The serial numbers are told apart by position alone: PIN first, EMV second, track third.
  info["pinKsn"] = ksns[0];
  info["emvKsn"] = ksns[1];
  info["trackKsn"] = ksns[2];
  // Stored before the next call because that call is handed no data and the report has to be in
  // the record by then.
  record()->set(&DireRuz0CmdFields::deviceInfo, std::move(info));
  performSelector_onReturnDeviceInfo(0.5);
}

void DireRuz0Controller::decodeMappingAmountRequest() {
  // The choice is made inside a single record update, so testing whether the application was
  // already asked and marking it as asked are one step. finishAmountRequest then acts on the
  // outcome.
  finishAmountRequest(record()->update([this](DireRuz0CmdFields& f) {
    // An amount given beforehand answers the pad without asking the application. The preset bytes
    // serve merely as the sign that there is one; the command itself is built afresh from the
    // stored amount fields, with the current session token.
    if (!f.presetAmountCmdData.empty()) {
      const platform::Value& a = f.tempAmountDataDict;
      // The pad's command goes by position, so the order matters and the empty sixth entry has to
      // stay to hold its place.
      const std::vector<platform::Value> fields{getSessionToken(),
                                                platform::stringOf(a, "amount"),
                                                platform::stringOf(a, "cashback"),
                                                platform::stringOf(a, "currencyCode"),
                                                platform::stringOf(a, "transactionType"),
                                                std::string(),
                                                platform::stringOf(a, "numberOfDecimalPlace"),
                                                platform::stringOf(a, "numberOfCurrencyCharacter"),
                                                platform::stringOf(a, "currencyCharacters")};
      f.isRequestSetAmountByDevice = false;
      f.currCmdName = "kCmdSet_SetAmount_0x04";
      // A name without an ID gives 0, and a command that cannot be built gives empty data; the
      // outcome is Sent in either case.
      f.currCmdID = getCmdIdByCmdName(f.currCmdName).value_or(0);
      f.currCmdData = GA_GenericAudioController::buildMappingByteCommandFormat(fields, true).value_or(Bytes{});
      // A preset amount serves for one request. With these cleared, the pad's next request goes to
      // the application.
      f.presetAmountCmdData.clear();
      f.presetAmountCmdDataWithCurrencyCharacters.clear();
      f.tempAmountDataDict = platform::Value::object();
      return AmountRequest::Sent;
    }
    // The pad may repeat its request while the application is still deciding; the flag keeps it
    // from being asked twice.
    if (f.isRequestSetAmountByDevice) return AmountRequest::AlreadyAsked;
    f.isRequestSetAmountByDevice = true;
    return AmountRequest::Ask;
  }));
}

// Reports the error itself when the status is missing, so callers simply return on an empty
// result; reporting again would give the delegate two errors for one reply.
std::optional<int> DireRuz0Controller::mappingStatus(const platform::Value& reply, const std::string& commandName) {
  const std::string statusHex = mappingString(reply, "status");
  if (statusHex.empty()) {
    reportError(GlobalEmvEnum_ErrorType_CommError,
                platform::format("GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch %@", commandName));
    return std::nullopt;
  }
  return GA_GenericAudioController::hexStringToUnsignedChar(statusHex);
}

void DireRuz0Controller::decodeMappingAmountFromPad(const std::string& commandName, const Bytes& data) {
  ResetTimerAndResetTempData();
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, fieldsOf(commandName)).value_or(platform::Value::object());
  const std::string codeHex = mappingString(reply, "currencyCode");
  const std::string amountHex = mappingString(reply, "amount");
  // Two bytes of currency code and six of amount, in hex digits. Both are checked before use, so a
  // shortened reply ends as a communication error and not as a wrong amount.
  if (codeHex.size() != 4 || amountHex.size() != 12) {
    reportError(GlobalEmvEnum_ErrorType_CommError,
                platform::format("GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch %@", commandName));
    return;
  }
  // The code's digits are decimal: "0978" is looked up as 978. The minor unit found here tells
  // amountText how to write the amount.
  const int minor = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(std::atoi(codeHex.c_str()));
  const std::optional<std::string> amount = amountText(amountHex, minor);
  if (!amount) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput,
                platform::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.", codeHex));
    return;
  }
  // The delegate gets the code as its four digits, leading zero included, not as the number used
  // for the lookup.
  post(Callback::onDireRuz0ReturnAmountWithCurrencyCode,
       [amount = *amount, codeHex](auto& d) { d.onDireRuz0ReturnAmount(amount, codeHex); });
}

void DireRuz0Controller::decodeMappingTerminalSetting(const std::string& commandName, const Bytes& data) {
  // The stop is handed to the thread that the timer belongs to.
  onThread(record()->timerThread(), [](DireRuz0Controller& c) { c.Timer_StopTimer(); }, false);
  updateControllerState(kStateIdle);
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, fieldsOf(commandName)).value_or(platform::Value::object());
  const std::optional<int> status = mappingStatus(reply, commandName);
  // The state is already idle and the error already reported, so nothing is left to do here.
  if (!status) return;
  const bool isRead = commandName == "kCmdSet_ReadTerminalSetting_0x49";
  // Reading and updating share this decoder, and isRead tells the helper which of the two commands
  // the status byte belongs to.
  const int value = terminalSettingStatusOf(isRead, static_cast<std::uint8_t>(*status));
  if (isRead) {
    // The tag value is passed on whatever the status, so the delegate has to look at the status
    // before using it.
    const std::string tlv = mappingString(reply, "tlvResult");
    post(Callback::onDireRuz0ReturnReadTerminalSettingResult,
         [value, tlv](auto& d) { d.onDireRuz0ReturnReadTerminalSettingResult(value, tlv); });
  } else {
    post(Callback::onDireRuz0ReturnUpdateTerminalSettingResult,
         [value](auto& d) { d.onDireRuz0ReturnUpdateTerminalSettingResult(value); });
  }
}

void DireRuz0Controller::decodeMappingCheckCard(const std::string& commandName, const Bytes& data) {
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, fieldsOf(commandName)).value_or(platform::Value::object());
  const std::string statusHex = mappingString(reply, "status");
  if (!statusHex.empty()) {
    // Saved before the test for completeness, since that test returns early until the last piece
    // is in. A later piece that carries a status replaces the saved one, so the latest counts.
    record()->update([&](DireRuz0CmdFields& f) { f.tempCommandGeneralDataDict = platform::Value{{"status", statusHex}}; });
  }
  // An incomplete reply ends the call here; the next piece comes through this method again and
  // continues from the record.
  if (!isReceivedAllSeparatedDataCommand(reply)) return;
  const std::string kept = platform::stringOf(record()->get(&DireRuz0CmdFields::tempCommandGeneralDataDict), "status");
  if (kept.empty()) {
    reportError(GlobalEmvEnum_ErrorType_CommError,
                platform::format("GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch %@", commandName));
    return;
  }
  const int status = GA_GenericAudioController::hexStringToUnsignedChar(kept);
  switch (status) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6: {
      // Indexed by status. Entry 4 is a filler, as that status has its own case below, and the
      // last two are not in rising order: status 5 gives 41 and status 6 gives 40.
      static constexpr int kResults[] = {35, 36, 37, 38, 0, 41, 40};
      const int result = kResults[status];
      updateControllerState(kStateIdle);
      post(Callback::onDireRuz0ReturnCheckCardResult,
           [result](auto& d) { d.onDireRuz0ReturnCheckCardResult(result, platform::Value()); });
      return;
    }
    case 4:
    case 7:
      // The two statuses that come with card data. The joined hex of all pieces is turned back
      // into bytes for the shared swipe report.
      reportSwipedCard(status == 4 ? GlobalEmvEnum_CheckCardResult_SwipedCard : GlobalEmvEnum_CheckCardResult_ReaderResult7,
                       GA_GenericAudioController::hexStringToBytes(getCommandConcatenatedDataString()));
      return;
    // The answer to a cancelled card check arrives under the same command as its results, so it is
    // sorted out here by status.
    case 10:
      updateControllerState(kStateIdle);
      post(Callback::onDireRuz0ReturnCancelCheckCardResult,
           [](auto& d) { d.onDireRuz0ReturnCancelCheckCardResult(true); });
      return;
    default:
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 2");
      return;
  }
}

void DireRuz0Controller::decodeMappingApplicationList(const Bytes& data) {
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, fieldsOf("kCmdSet_SelectApplicationList_0x07"))
          .value_or(platform::Value::object());
  if (!isReceivedAllSeparatedDataCommand(reply)) return;
  // One entry for each piece, in piece order. A reply of a single piece leaves no names, and the
  // delegate then gets an empty list.
  const std::vector<std::string> pieces = getCommandSeparatedDataArray().value_or(std::vector<std::string>{});
  std::vector<std::string> names;
  // The first piece opens the list and carries no name.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const Bytes bytes = GA_GenericAudioController::hexStringToBytes(pieces[i]);
    std::string name;
    // A name ends at its first zero byte or after 40 bytes: 41 42 00 gives "AB". An empty name is
    // still added, so positions in the list keep matching the pad's pieces.
    for (std::size_t k = 0; k < bytes.size() && k < 40 && bytes[k] != 0; ++k) name.push_back(static_cast<char>(bytes[k]));
    names.push_back(std::move(name));
  }
  // The count and names are recorded before the delegate is asked, so they are in place when its
  // choice comes back.
  record()->update([&](DireRuz0CmdFields& f) {
    f.numOfApplicationList = static_cast<int>(names.size());
    f.selectApplicationArray = names;
  });
  updateControllerState(kStateIdle);
  platform::Value list = platform::Value::array();
  for (const std::string& name : names) list.push_back(name);
  post(Callback::onDireRuz0RequestSelectApplication, [list](auto& d) { d.onDireRuz0RequestSelectApplication(list); });
}

void DireRuz0Controller::decodeMappingJoinedReply(const std::string& commandName, const Bytes& data) {
  const bool isTransactionResult = commandName == "kCmdSet_OutputTransactionResult_0x11";
  const bool isPhone = commandName == "kCmdSet_GetPhoneNumber_0x73";
  const bool isConfirm = commandName == "kCmdSet_AmountConfirm_0x30";
  const bool isEmvCardData = commandName == "kCmdSet_getEmvCardData_0x2D";
  const bool isReversal = commandName == "kCmdSet_ReversalData_0x19";
  const bool isOnline = commandName == "kCmdSet_onRequestOnlineProcess_0x0F" ||
                        commandName == "kCmdSet_onRequestAuthorisation_0x95" ||
                        commandName == "kCmdSet_onRequestFinancialTransaction_0x97";
  const bool isBatch = commandName == "kCmdSet_BatchDataCapture_0x15" ||
                       commandName == "kCmdSet_onReturnFinancialConfirmationMessage_0x93" ||
                       commandName == "kCmdSet_onReturnFailureMessage_0x4D";
  // A command outside these groups is ignored without touching the timer or the state.
  if (!(isTransactionResult || isPhone || isConfirm || isEmvCardData || isReversal || isOnline || isBatch)) return;

  if (isPhone) ResetTimerAndResetTempData();
  if (isConfirm) updateControllerState(kStateIdle);
  const platform::Value reply =
      GA_GenericAudioController::decodeMappingByteCommandFormat(data, fieldsOf(commandName)).value_or(platform::Value::object());
  if (isEmvCardData) {
    // This layout has no piece fields, so the test passes at once and the data is taken from the
    // reply itself, not from the joined pieces.
    if (!isReceivedAllSeparatedDataCommand(reply)) return;
    updateControllerState(kStateIdle);
    const std::string tlv = mappingString(reply, "emvCardData");
    post(Callback::onDireRuz0ReturnEmvCardDataResult, [tlv](auto& d) { d.onDireRuz0ReturnEmvCardDataResult(tlv); });
    return;
  }
  if (isReversal || isOnline || isBatch) {
    if (!isReceivedAllSeparatedDataCommand(reply)) return;
    updateControllerState(kStateIdle);
    // Valid because the test above has just succeeded; before that the getter would give an empty
    // text.
    const std::string joined = getCommandConcatenatedDataString();
    if (isReversal) {
      post(Callback::onDireRuz0ReturnReversalData, [joined](auto& d) { d.onDireRuz0ReturnReversalData(joined); });
    } else if (isOnline) {
      post(Callback::onDireRuz0RequestOnlineProcess, [joined](auto& d) { d.onDireRuz0RequestOnlineProcess(joined); });
    } else {
      post(Callback::onDireRuz0ReturnBatchData, [joined](auto& d) { d.onDireRuz0ReturnBatchData(joined); });
    }
    return;
  }
  // Confirmation, phone number and transaction result remain here; their layouts carry a status
  // and no pieces.
  const std::optional<int> found = mappingStatus(reply, commandName);
  if (!found) return;
  const int status = *found;
  if (isConfirm) {
    // Status 0 is the one confirmation; any other value is reported as not confirmed.
    post(Callback::onDireRuz0ReturnAmountConfirmResult,
         [ok = status == 0](auto& d) { d.onDireRuz0ReturnAmountConfirmResult(ok); });
  } else if (isPhone) {
    const int result = phoneEntryResultOf(static_cast<std::uint8_t>(status));
    // The number is decoded just for status 0; otherwise the delegate gets the result with an
    // empty number.
    const std::string number =
        status == 0 ? GA_GenericAudioController::hexStringToAscii(mappingString(reply, "phoneNumber")) : std::string();
    updateControllerState(kStateIdle);
    post(Callback::onDireRuz0ReturnPhoneNumber,
         [result, number](auto& d) { d.onDireRuz0ReturnPhoneNumber(result, number); });
  } else {
    const int result = transactionResultOf(status, false);
    // Zero marks a status with no matching result; it cannot be mistaken for one, since the
    // results start at 71.
    if (result == 0) {
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown - Unknown command status 11");
      return;
    }
    // The result is left in the record because the call after it takes no result, just a time.
    record()->update([result](DireRuz0CmdFields& f) { f.tempTransactionResultData["TransactionResult"] = result; });
    performSelector_onReturnTransactionResult(0.2);
  }
}

// ---- Replies in pieces (mapping-byte layout) ----

bool DireRuz0Controller::isReceivedAllSeparatedDataCommand(const platform::Value& fields) {
  // A layout without pieces is whole as it stands, and neither the record nor the timer is
  // touched.
  if (!fields.contains("separatedData")) return true;
  // Without its numbers a piece cannot be placed, so nothing is stored and the reply stays
  // incomplete.
  if (!fields.contains("totalPacket") || !fields.contains("currPacket")) return false;
  // Piece numbers are hex fields of one byte.
  const int total = GA_GenericAudioController::hexStringToInt(platform::stringOf(fields, "totalPacket"));
  const int piece = GA_GenericAudioController::hexStringToInt(platform::stringOf(fields, "currPacket"));
  const std::string data = platform::stringOf(fields, "separatedData");
  const bool complete = record()->update([&](DireRuz0CmdFields& f) {
    DireRuz0SeparatedData& s = f.tempCommandSeparatedDataDict;
    // Piece 1 starts a new collection and throws away what an earlier, perhaps broken-off reply
    // left behind.
    if (piece == 1) s = DireRuz0SeparatedData{};
    // Keyed by number, so a repeated piece replaces its earlier copy and does not lengthen the
    // joined data.
    s.pieces[piece] = data;
    // Completeness is tested when the highest-numbered piece arrives. Of three pieces, 2, 3 after
    // 1 completes the reply; in the order 1, 3, 2 it stays incomplete until piece 3 comes again.
    if (piece != total) return false;
    // Whole only when every piece from 1 to the last is there.
    std::string joined;
    std::vector<std::string> ordered;
    for (int i = 1; i <= total; ++i) {
      auto it = s.pieces.find(i);
      if (it == s.pieces.end()) return false;
      joined += it->second;
      ordered.push_back(it->second);
    }
    // The two getters below give data once this is set; the next piece 1 clears it together with
    // the data.
    s.complete = true;
    s.concatenatedData = std::move(joined);
    s.separatedDataArray = std::move(ordered);
    return true;
  });
  if (complete) {
    stopTimerInAllThread();
  } else {
    // Each piece that leaves the reply incomplete starts the wait for the next one.
    startReplyTimer(2.0);
  }
  return complete;
}

std::string DireRuz0Controller::getCommandConcatenatedDataString() const {
  return record()->update([](DireRuz0CmdFields& f) {
    return f.tempCommandSeparatedDataDict.complete ? f.tempCommandSeparatedDataDict.concatenatedData : std::string();
  });
}

// An empty optional means the reply is not complete, which the joined text above cannot tell apart
// from a complete reply without data.
std::optional<std::vector<std::string>> DireRuz0Controller::getCommandSeparatedDataArray() const {
  return record()->update([](DireRuz0CmdFields& f) -> std::optional<std::vector<std::string>> {
    if (!f.tempCommandSeparatedDataDict.complete) return std::nullopt;
    return f.tempCommandSeparatedDataDict.separatedDataArray;
  });
}

// ---- Small services ----

std::vector<std::string> DireRuz0Controller::substringWithHexString(std::string_view hex,
                                                                    const std::vector<int>& dataLengthArray) {
  std::vector<std::string> out;
  // Empty input gives an empty list; any other input gives one entry for each length asked for, so
  // callers must check the size before indexing.
  if (hex.empty()) return out;
  std::size_t at = 0;
  for (int length : dataLengthArray) {
    // Lengths are in bytes, two digits each. A negative one counts as zero and gives an empty
    // entry.
    const std::size_t digits = static_cast<std::size_t>(std::max(length, 0)) * 2;
    // A field that does not fit becomes empty and the position stays, so a shorter one after it
    // can still match: "A1B2C3" with lengths 1, 4, 2 gives "A1", "" and "B2C3". The position does
    // not pass the end, which keeps the unsigned subtraction from wrapping.
    if (hex.size() - at >= digits) {
      out.emplace_back(hex.substr(at, digits));
      at += digits;
    } else {
      out.emplace_back();
    }
  }
  return out;
}

// Counts the table entries below the voltage and rounds down to a step of 5: 3.750 is above 11
// entries and gives "50". A voltage equal to an entry does not count it, so 3.745 gives "45".
// Empty text reads as 0 volts and gives "0"; above 4.044 the result is "100".
std::string DireRuz0Controller::batteryVoltageToPercentage(std::string_view voltageText) {
  const double volts = std::strtod(std::string(voltageText).c_str(), nullptr);
  int count = 0;
  while (count < static_cast<int>(kPadBatteryVolts.size()) && volts > kPadBatteryVolts[static_cast<std::size_t>(count)]) {
    ++count;
  }
  return platform::format("%d", count == 0 ? 0 : 5 * (count - 1));
}

// Gives the first byte of tag 9F34 as a number, or -1 when the tag is absent or has no whole byte.
// It is not a yes or no: "1E0300" gives 30, and the caller has to judge the value.
int DireRuz0Controller::checkPaperSignatureRequired(std::string_view tlv) {
  const GA_GenericAudioController::TlvDict tags = GA_GenericAudioController::convertTlvHexStringToDict(tlv);
  auto it = tags.find("9F34");
  if (it == tags.end() || it->second.size() < 2) return -1;
  return GA_GenericAudioController::hexStringToUnsignedChar(it->second.substr(0, 2));
}

// Minutes, seconds and milliseconds of local time. Without the hour the text repeats hourly, so it
// suits close comparisons and not ordering over a longer time.
std::string DireRuz0Controller::getCurrentTimeString() {
  const double now = platform::now();
  const auto seconds = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int millis = static_cast<int>((now - static_cast<double>(seconds)) * 1000);
  return platform::format("%02d:%02d.%03d", local.tm_min, local.tm_sec, millis);
}

// Builds five items, decodes them, encodes the result and decodes that again. It passes when five
// entries come out and both dictionaries agree.
bool DireRuz0Controller::testTlvDecode() const {
  Bytes tlv;
  const auto item = [&tlv](const Bytes& tag, std::size_t length, std::uint8_t fill) {
    tlv.insert(tlv.end(), tag.begin(), tag.end());
    // Lengths above 127 need the long form, a leading 0x81: 200 is written as 81 C8. One length
    // byte follows, so this helper serves lengths up to 255.
    if (length > 127) tlv.push_back(0x81);
    tlv.push_back(static_cast<std::uint8_t>(length));
    tlv.insert(tlv.end(), length, fill);
  };
  // The items cover a two-byte tag, lengths in both forms and tags marked as containers; the
  // contents are mere filler, so each container has to come out as a single entry.
  item({0x3F, 0x88}, 8, 0x11);
  item({0x62}, 200, 0x22);
  item({0x63}, 200, 0x33);
  item({0x70}, 100, 0x44);
  item({0x99}, 19, 0x55);
  const GA_GenericAudioController::TlvDict dict =
      GA_GenericAudioController::convertTlvUnsignedCharDataToDict(tlv.data(), static_cast<int>(tlv.size()));
  // Dictionaries are compared, not hex text, so the order in which the items are written back does
  // not matter.
  const GA_GenericAudioController::TlvDict again =
      GA_GenericAudioController::convertTlvHexStringToDict(GA_GenericAudioController::convertTlvDictToHexString(dict));
  return dict.size() == 5 && again == dict;
}
