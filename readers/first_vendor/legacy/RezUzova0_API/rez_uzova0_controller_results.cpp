// The decoder's branches for the results of the stand-alone commands:
// device information and presence, key serial numbers, the chip card's
// power and APDUs, contactless and FeliCa cards, PIN and data encryption,
// terminal settings and the Vovod APDU exchanges. No branch reads past the
// data it was given.
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

using RezBytes = platform::bytes::Bytes;
using RezByteView = platform::bytes::ByteView;

// Characters [from, to) of a hex text, clamped to it.
std::string rezHexRange(const std::string& hex, std::size_t from, std::size_t to) {
  // A range that starts past the end, or is empty or reversed, gives an empty text, which also
  // keeps substr from throwing.
  if (from >= hex.size() || to <= from) return "";
  // Of eight digits, the range 4 to 20 gives the last four.
  return hex.substr(from, std::min(to, hex.size()) - from);
}

std::string rezHexOf(const RezBytes& data, std::size_t from, std::size_t count) {
  // Unlike rezHexRange(), this counts in bytes and does not clamp, so callers must check the
  // length first.
  return GA_GenericAudioController::nsDataToHexString(RezByteView(data).subspan(from, count));
}

// A PIN key serial number beginning "888888" takes the EMV one's first
// four digits and "01" in their place.
std::string rezRewrittenPinKsn(const std::string& pinKsn, const std::string& emvKsn) {
  // Twenty digits are needed because the line below takes 14 digits from position 6. A shorter
  // number is returned unchanged.
  if (!platform::text::hasPrefix(pinKsn, "888888") || pinKsn.size() < 20) return pinKsn;
  // Four digits, "01" and 14 digits make twenty again. With an EMV number that begins 1234, the
  // result begins 123401.
  return emvKsn.substr(0, 4) + "01" + pinKsn.substr(6, 14);
}

}  // namespace

void RezUzova0Controller::handleDeviceInfo(const Bytes& data) {
  // A reader known to use the new format does not report itself through this record, so it is
  // ignored here.
  if (isSupportNewCommandFormat()) return;
  const std::size_t n = data.size();
  // Bytes up to data[11], the low byte of the battery reading, are used without further checks, so
  // twelve are the least.
  if (n <= 11) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 2");
    return;
  }
  platform::Value info = platform::Value::object();
  info["hardwareVersion"] = platform::format("%d.%d", data[2], data[3]);
  // The second part has two digits here: 1 and 5 give "1.05", while the hardware version would
  // show "1.5".
  info["bootLoaderVersion"] = platform::format("%d.%02d", data[4], data[5]);
  const int major = data[6];
  const int minor = data[7];
  std::string firmware = platform::format("%d.%d", major, minor);
  // Versions after 8.2 set a dot before the letter from data[12]: 8.2 with A is "8.2A", and 8.3
  // with A is "8.3.A".
  const bool newer = major > 8 || (major == 8 && minor > 2);
  if (n >= 13) firmware += std::string(newer ? "." : "") + static_cast<char>(data[12]);
  const bool charging = data[9] != 0;
  info["isUsbConnected"] = data[8] != 0;
  info["isCharging"] = charging;
  // The reading is made a double so that the divisions below keep their fractions.
  const double reading = static_cast<double>(data[10] << 8 | data[11]);
  // The steps run from left to right. Bytes 45 00 give 17664, which comes to "3.799" and, through
  // the curve, 63 percent.
  const std::string level = platform::format("%.3f", reading / 5 * 3 / 4096 * 69 / 47);
  info["batteryLevel"] = level;
  // The percentage is worked out from the rounded text, so it agrees with the level shown. While
  // charging it is left empty.
  info["batteryPercentage"] = charging ? std::string() : batteryVoltageToPercentage(platform::Value(level));
  // Other values add none of the three track keys, so readers of this object must expect them to
  // be missing.
  switch (data[1]) {
    case 0x0C:
      info["isSupportedTrack1"] = true;
      info["isSupportedTrack2"] = true;
      info["isSupportedTrack3"] = false;
      break;
    case 0x7B:
      info["isSupportedTrack1"] = true;
      info["isSupportedTrack2"] = true;
      info["isSupportedTrack3"] = true;
      break;
    case 0x17:
      info["isSupportedTrack1"] = false;
      info["isSupportedTrack2"] = true;
      info["isSupportedTrack3"] = true;
      break;
    default:
      break;
  }
  if (n >= 14) info["isSupportedNfc"] = (data[13] & 0x10) != 0;
  const std::string hex = GA_GenericAudioController::nsDataToHexString(data);
  // The ranges below count hex digits, two to a byte. The last one ends at digit 112, which is
  // byte 56, hence this limit.
  if (n >= 56) {
    // The EMV number is read first because the PIN number may need its first four digits.
    const std::string emvKsn = rezHexRange(hex, 68, 88);
    info["pinKsn"] = rezRewrittenPinKsn(rezHexRange(hex, 28, 48), emvKsn);
    info["trackKsn"] = rezHexRange(hex, 48, 68);
    info["emvKsn"] = emvKsn;
    info["uid"] = rezHexRange(hex, 88, 112);
  }
  // The card serial number and the build byte follow the keys (or stand
  // where the keys would): a record too short for the serial number has
  // neither.
  const std::size_t c = n >= 56 ? 64 : 22;
  if (n >= c + 10) {
    std::string csn = rezHexOf(data, c, 10);
    std::size_t buildAt = c + 11;
    if (n >= c + 11) {
      // The byte behind the ten-byte serial number may give the length of a longer one that
      // replaces it. With c = 22 and a length of 8, the longer number is bytes 33 to 40 and the
      // build byte is byte 41.
      const std::size_t longer = data[c + 10];
      if (n >= c + 11 + longer) {
        csn = rezHexOf(data, c + 11, longer);
        buildAt = c + 11 + longer;
      }
    }
    // A longer number of length 0 replaces the short one with an empty text, and the key is then
    // left out.
    if (!csn.empty()) info["csn"] = csn;
    // The build byte is shown from 8.4 on. For 8.3 it depends on the hex digits of data[12] read
    // as a decimal number: 06 shows it, 05 does not.
    const bool buildShown = major >= 9 || (major == 8 && minor >= 4) ||
                            (major == 8 && minor == 3 && platform::text::intValue(platform::format("%02X", data[12])) > 5);
    // The length is tested again because the longer serial number may have pushed the build byte
    // past the end. A build byte of 2A adds ".2A".
    if (n >= buildAt + 1 && buildShown) firmware = platform::format("%@.%02X", firmware, data[buildAt]);
  }
  info["firmwareVersion"] = firmware;

  record_->set(&RezUzova0CmdFields::tempCmdResultDict, info);
  // One reply serves two requests. The flag is taken and cleared together, so a presence check
  // does not turn the next device information into another one.
  const bool probing = record_->update([](RezUzova0CmdFields& f) { return std::exchange(f.isGettingProductInfo, false); });
  if (probing) {
    scheduleDeferredReport("performSelector_onDeviceHere", 1004, &RezUzova0Controller::performSelector_onDeviceHere);
  } else {
    scheduleDeferredReport("performSelector_onReturnDeviceInfo", 1004,
                           &RezUzova0Controller::performSelector_onReturnDeviceInfo);
  }
}

void RezUzova0Controller::handleKsn(const Bytes& data) {
  updateControllerState(kStateIdle);
  const std::size_t n = data.size();
  platform::Value ksn = platform::Value::object();
  // Three numbers of 10 bytes and a uid of 12 make 42. A shorter record is still reported, with an
  // empty object.
  if (n >= 42) {
    const std::string hex = GA_GenericAudioController::nsDataToHexString(data);
    const std::string emvKsn = rezHexRange(hex, 40, 60);
    ksn["pinKsn"] = rezRewrittenPinKsn(rezHexRange(hex, 0, 20), emvKsn);
    ksn["trackKsn"] = rezHexRange(hex, 20, 40);
    ksn["emvKsn"] = emvKsn;
    ksn["uid"] = rezHexRange(hex, 60, 84);
    // Ten more bytes, 42 to 51, hold the short serial number.
    std::string csn = n < 52 ? std::string() : rezHexRange(hex, 84, 104);
    // Byte 52 is the length of a longer serial number from byte 53 on. It replaces the short one
    // when all of it has arrived.
    if (n >= 53 && n >= 53 + static_cast<std::size_t>(data[52])) csn = rezHexOf(data, 53, data[52]);
    ksn["csn"] = csn;
  }
  record_->set(&RezUzova0CmdFields::tempCmdResultDict, ksn);
  scheduleDeferredReport("performSelector_onReturnKsn", 1004, &RezUzova0Controller::performSelector_onReturnKsn);
}

void RezUzova0Controller::handlePowerOnIcc(const Bytes& data) {
  updateControllerState(kStateIdle);
  const std::size_t n = data.size();
  // An empty answer means that the card did not power on. It is reported as a failed result, not
  // as an error.
  if (n == 0) {
    silentBackgroundStopLater();
    notifyDelegate(Callback::onRezUzova0ReturnPowerOnIccResult,
                   [](auto& d) { d.onRezUzova0ReturnPowerOnIccResult(false, "", "", 0); });
    return;
  }
  // Ten bytes of key serial number and two of length come first, so 1 to 11 bytes cannot be split.
  if (n < 12) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 4");
    return;
  }
  const std::string ksn = rezHexOf(data, 0, 10);
  // The high byte comes first: 01 02 gives 258. The delegate gets this stated length next to the
  // ATR, which is all that follows byte 11.
  const int atrLength = data[10] * 256 + data[11];
  if (n == 12) emvSystemLog("RezUzovaLog_LenErr_27_1");
  const std::string atr = rezHexOf(data, 12, n - 12);
  notifyDelegate(Callback::onRezUzova0ReturnPowerOnIccResult, [ksn, atr, atrLength](auto& d) {
    d.onRezUzova0ReturnPowerOnIccResult(true, ksn, atr, atrLength);
  });
}

void RezUzova0Controller::handleApduResult(std::string message) {
  updateControllerState(kStateIdle);
  const bool pkcs7 = record_->get(&RezUzova0CmdFields::isSendApduWithPkcs7);
  // Each report marks the message as delivered first.
  auto report = [this](Callback callback, std::function<void(RezUzova0ControllerDelegate&)> call) {
    // The closure keeps its own copy of record_ and does not reach it through the controller.
    auto rec = record_;
    notifyDelegate(callback, [rec, call = std::move(call)](RezUzova0ControllerDelegate& d) {
      // The mark is set before the call, because the delegate may start a new exchange in it, and
      // a later mark would overwrite that one's piece number.
      rec->set(&RezUzova0CmdFields::currCmdPieceNum, -10000);
      call(d);
    });
  };
  // No message means a failed exchange. It goes to the callback of the kind that was sent.
  if (message.empty()) {
    if (pkcs7) {
      report(Callback::onRezUzova0ReturnApduResultWithPkcs7Padding,
             [](auto& d) { d.onRezUzova0ReturnApduResultWithPkcs7Padding(false, ""); });
    } else {
      report(Callback::onRezUzova0ReturnApduResult, [](auto& d) { d.onRezUzova0ReturnApduResult(false, "", 0); });
    }
    return;
  }
  const Bytes bytes = GA_GenericAudioController::hexStringToBytes(message);
  // Two bytes of value and the check byte are the least a message can have.
  if (bytes.size() < 3 || !GA_GenericAudioController::validateSpCrc(bytes)) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7");
    return;
  }
  const int value = bytes[0] << 8 | bytes[1];
  // Four digits of value in front and two check digits at the end are cut off: 0002ABCD and a
  // check byte leave ABCD with the value 2.
  const std::string apdu = rezHexRange(message, 4, message.size() - 2);
  const int padded = value - 0x8000;
  // Values from 0x8000 to 0xBFFF mark a padded answer by themselves: 0x8010 gives 0x10 and counts
  // as padded, 0x0010 gives a negative number and does not. The flag set on sending has the same
  // effect for any value.
  if ((padded >= 0 && padded <= 0x3FFF) || pkcs7) {
    report(Callback::onRezUzova0ReturnApduResultWithPkcs7Padding,
           [apdu](auto& d) { d.onRezUzova0ReturnApduResultWithPkcs7Padding(true, apdu); });
  } else {
    report(Callback::onRezUzova0ReturnApduResult, [apdu, value](auto& d) { d.onRezUzova0ReturnApduResult(true, apdu, value); });
  }
}

void RezUzova0Controller::handlePowerOnNfc(const Bytes& data, const std::string& currentCmd) {
  updateControllerState(kStateIdle);
  // The state has already gone to idle, so a late answer is dropped without leaving the controller
  // waiting.
  if (currentCmd != rz::kPowerOnNfc) {
    emvSystemLog("RezUzovaLog_WRC_37_2");
    return;
  }
  const std::size_t n = data.size();
  if (n == 0) {
    notifyDelegate(Callback::onRezUzova0ReturnPowerOnNfcResult,
                   [](auto& d) { d.onRezUzova0ReturnPowerOnNfcResult(false, "", 0); });
    return;
  }
  // One byte cannot hold the two-byte length. With exactly two bytes the result still counts as a
  // success, with an empty response.
  if (n == 1) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 5");
    return;
  }
  const int length = data[0] * 256 + data[1];
  if (n == 2) emvSystemLog("RezUzovaLog_LenErr_37_1");
  const std::string response = rezHexOf(data, 2, n - 2);
  notifyDelegate(Callback::onRezUzova0ReturnPowerOnNfcResult,
                 [response, length](auto& d) { d.onRezUzova0ReturnPowerOnNfcResult(true, response, length); });
}

void RezUzova0Controller::handleNfcDataExchange(const Bytes& data) {
  updateControllerState(kStateIdle);
  silentBackgroundStopLater();
  const std::size_t n = data.size();
  // This status stays for an empty answer, for a single 00 and for 00 01 01, each with an empty
  // text and length 0.
  int status = GlobalEmvEnum_NfcDataExchangeStatus_NoCardOrNoAnswer;
  std::string answer;
  int length = 0;
  if (n == 0) {
    printDebugMessage("NFC Chip no response");
  } else if (n == 1) {
    // A single 00 says that no card was found; any other single byte is a broken message.
    if (data[0] != 0x00) {
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 3B");
      return;
    }
    printDebugMessage("No card detected");
  } else if (data == Bytes{0x00, 0x01, 0x02}) {
    // The whole message is compared before the general case, which would otherwise read 00 01 02
    // as a length of 1 and the answer 02.
    status = GlobalEmvEnum_NfcDataExchangeStatus_000102;
  } else if (data != Bytes{0x00, 0x01, 0x01}) {
    status = GlobalEmvEnum_NfcDataExchangeStatus_DataReturned;
    if (n == 2) emvSystemLog("RezUzovaLog_LenErr_3B_1");
    // The first two bytes are the length, high byte first, and everything behind them is the
    // answer.
    answer = rezHexOf(data, 2, n - 2);
    length = data[0] * 256 + data[1];
  }
  notifyDelegate(Callback::onRezUzova0ReturnNfcDataResult,
                 [status, answer, length](auto& d) { d.onRezUzova0ReturnNfcDataResult(status, answer, length); });
}

void RezUzova0Controller::handleFelicaCardData(const Bytes& data) {
  // The empty case is tested first, so the checksum test gets at least one byte.
  if (data.empty() || !GA_GenericAudioController::validateSpCrc(data)) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 3D");
    return;
  }
  updateControllerState(kStateIdle);
  const std::string text = GA_GenericAudioController::nsDataToHexString(data);
  // This is the answer without a card, compared together with its check byte C5, which is still
  // part of the text here.
  if (text == "000101C5") {
    notifyDelegate(Callback::onRezUzova0ReturnFelicaCardDataResult, [](auto& d) {
      d.onRezUzova0ReturnFelicaCardDataResult(GlobalEmvEnum_NfcDataExchangeStatus_NoCardOrNoAnswer, "");
    });
    return;
  }
  // The two digits of the check byte are removed; the bytes at the front stay in the card text.
  const std::string card = text.substr(0, text.size() - 2);
  notifyDelegate(Callback::onRezUzova0ReturnFelicaCardDataResult, [card](auto& d) {
    d.onRezUzova0ReturnFelicaCardDataResult(GlobalEmvEnum_NfcDataExchangeStatus_DataReturned, card);
  });
}

void RezUzova0Controller::handleEncryptPin(const Bytes& data) {
  updateControllerState(kStateIdle);
  // The message is exactly ten bytes of key serial number and eight of PIN block. The delegate
  // takes them in the opposite order.
  if (data.size() != 18) {
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 41");
    return;
  }
  const std::string epb = rezHexOf(data, 10, 8);
  const std::string ksn = rezHexOf(data, 0, 10);
  notifyDelegate(Callback::onRezUzova0ReturnEncryptPinResult, [epb, ksn](auto& d) { d.onRezUzova0ReturnEncryptPinResult(epb, ksn); });
}

void RezUzova0Controller::handleEncryptData(const Bytes& data) {
  const std::size_t n = data.size();
  // Without both header bytes the two numbers are set to -1000. They are then equal, so the
  // closing report at the end is still scheduled.
  const int total = n < 2 ? -1000 : data[0];
  const int piece = n < 2 ? -1000 : data[1];
  const std::string hex = GA_GenericAudioController::nsDataToHexString(data);
  const std::optional<int> next = record_->update([&](RezUzova0CmdFields& f) -> std::optional<int> {
    // Only the awaited piece is stored. A repeated or early one changes nothing and does not ask
    // for another.
    if (piece != f.currSendEncryptDataIndex) return std::nullopt;
    ++f.currSendEncryptDataIndex;
    if (piece == 1) {
      // Piece 1 has the key serial number in bytes 2 to 11, digits 4 to 24, and the first data
      // from byte 12 on. Later pieces have data directly behind the header.
      if (n >= 12) f.tempEncryptDataKsn = rezHexRange(hex, 4, 24);
      if (n >= 13) f.tempEncryptDataResult = rezHexRange(hex, 24, hex.size());
    } else if (n > 2) {
      // Later pieces are appended, so the result depends on the strict order kept above.
      f.tempEncryptDataResult += rezHexRange(hex, 4, hex.size());
    }
    return f.currSendEncryptDataIndex;
  });
  // Logging and the next send wait until the update has returned with the new index.
  if (next) {
    if (piece == 1 && n < 12) emvSystemLog("RezUzovaLog_LenErr_43_1");
    if (piece == 1 && n < 13) emvSystemLog("RezUzovaLog_LenErr_43_2");
    if (piece != 1 && n <= 2) emvSystemLog("RezUzovaLog_LenErr_43_3");
    sendCommand_encryptData(*next);
  }
  if (piece == total) {
    scheduleDeferredReport("performSelector_onReturnEncryptDataResult", 1003,
                           &RezUzova0Controller::performSelector_onReturnEncryptDataResult);
  }
}

void RezUzova0Controller::handleTerminalSetting(const std::string& receivedName, const Bytes& data) {
  updateControllerState(kStateIdle);
  // A result without its status byte counts as a failure of no known kind.
  const int code = data.empty() ? -1 : data[0];
  // The numbers do not run in step: code 0 gives status 0, code 1 gives status 2, and status 1 is
  // left for codes without a meaning here.
  int status = GlobalEmvEnum_TerminalSettingStatus_1;
  if (code == 0) status = GlobalEmvEnum_TerminalSettingStatus_0;
  if (code == 1) status = GlobalEmvEnum_TerminalSettingStatus_2;
  if (receivedName == "kCmdSet_UpdateTerminalSetting_0x47") {
    // Code 2 has its own status for an update; in the answer to a read it stays at status 1.
    if (code == 2) status = GlobalEmvEnum_TerminalSettingStatus_3;
    notifyDelegate(Callback::onRezUzova0ReturnUpdateTerminalSettingResult,
                   [status](auto& d) { d.onRezUzova0ReturnUpdateTerminalSettingResult(status); });
    return;
  }
  // An answer to a read with just the status byte is logged and still reported, with an empty
  // value.
  if (data.size() == 1) emvSystemLog("RezUzovaLog_LenErr_49_1");
  const std::string tagValue = data.size() > 1 ? rezHexOf(data, 1, data.size() - 1) : std::string();
  notifyDelegate(Callback::onRezUzova0ReturnReadTerminalSettingResult,
                 [status, tagValue](auto& d) { d.onRezUzova0ReturnReadTerminalSettingResult(status, tagValue); });
}

void RezUzova0Controller::handleExchangeApdu(const Bytes& data) {
  const std::size_t n = data.size();
  // The order matters: the length test shields the checksum and data[0]. A 0x1B answer needs its
  // two leading bytes and the check byte, or n - 3 below would wrap around.
  if (n == 0 || !GA_GenericAudioController::validateSpCrc(data) || (data[0] == 0x1B && n < 3)) {
    ResetTimerAndResetTempData();
    reportError(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 77");
    return;
  }
  updateControllerState(kStateIdle);
  if (data[0] == 0x1B) {
    // Two bytes in front and the check byte at the end are left out, so six bytes give an APDU of
    // three.
    const std::string apdu = rezHexOf(data, 2, n - 3);
    notifyDelegate(Callback::onRezUzova0ReturnVovodExchangeApduResult,
                   [apdu](auto& d) { d.onRezUzova0ReturnVovodExchangeApduResult(apdu); });
    return;
  }
  if (data[0] != 0x21) return;
  // A batch answer loses two bytes at each end: five bytes leave one. The test for n < 5 keeps n -
  // 4 from wrapping around.
  const std::string answer = n < 5 ? std::string() : rezHexOf(data, 2, n - 4);
  // Counting, filing and comparing with the total are one update, and the answers are copied out
  // in it when the last one is in.
  const std::optional<platform::Value> finished = record_->update([&](RezUzova0CmdFields& f) -> std::optional<platform::Value> {
    ++f.currNumOfReceicedBatch;
    f.batchResponseResultDict[platform::textOf(f.currKeyOfSentBatch)] = answer;
    if (f.currNumOfReceicedBatch != f.totalNumberOfBatch) return std::nullopt;
    return f.batchResponseResultDict;
  });
  if (!finished) {
    // The next entry goes out only after this answer has been filed, so one exchange runs at a
    // time and the kept key belongs to the answer.
    sendOneCommandFromBatch(rz::kExchangeApdu);
    return;
  }
  // The batch state is cleared before the report, so a batch started from the callback is not
  // wiped. The answers are already in the copy.
  record_->clearBatchDataTempValue();
  const platform::Value answers = *finished;
  notifyDelegate(Callback::onRezUzova0ReturnVovodBatchExchangeApduResult,
                 [answers](auto& d) { d.onRezUzova0ReturnVovodBatchExchangeApduResult(answers); });
}
