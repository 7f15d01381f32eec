#include "readers/first_vendor/emv/rez_uzova_controller.h"

#include <functional>
#include <map>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/integrated_api_configuration.h"
#include "readers/first_vendor/emv/public_controller_support.h"

namespace {

using RezPublicCb = RezUzovaControllerDelegate::Callback;
using RezCall = std::function<void(RezUzovaControllerDelegate&, const EmvWrapper&)>;

struct RezRow {
  RezPublicCb callback;
  RezCall call;
};

std::optional<int> rezMapped(int v) {
  if (v >= 27 && v <= 29) return v - 27;
  if (v >= 31 && v <= 32) return v - 31;
  if (v >= 33 && v <= 34) return v - 33;
  if (v >= 35 && v <= 44) return v - 35;
  if (v >= 45 && v <= 50) return v - 45;
  switch (v) {
    case 57:
      return 6;
    case 54:
      return 7;
    case 56:
      return 8;
    case 59:
      return 9;
    case 53:
    case 68:
      return 10;
    case 52:
    case 62:
      return 11;
    case 55:
    case 58:
      return 12;
    case 69:
      return 13;
    case 67:
      return 14;
    case 70:
      return 15;
    default:
      break;
  }
  if (v >= 71 && v <= 76) return v - 71;
  if (v >= 81 && v <= 83) return v - 75;
  if (v == 80) return 9;
  if (v >= 84 && v <= 86) return v - 74;
  if (v == 79) return 13;
  if (v == 87) return 14;
  if (v >= 88 && v <= 94) return v - 88;
  if (v >= 95 && v <= 96) return v - 95;
  if (v >= 97 && v <= 124) return v - 97;
  if (v >= 175 && v <= 178) return v - 175;
  if (v >= 188 && v <= 190) return v - 188;
  return std::nullopt;
}

int rezEnum(const EmvWrapper& d, const char* key) {
  return RezUzovaController::convertGlobalEnumToRezUzovaEnum(getDictData_GlobalEmvEnum(d, key));
}
std::string rezText(const EmvWrapper& d, const char* key) { return getDictData_StringData(d, key); }

// The delegate call of each callback name the controller passes on.
const std::map<std::string, RezRow, std::less<>>& rezRows() {
  using D = RezUzovaControllerDelegate;
  using W = EmvWrapper;
  using emv_public::rawFlag;
  using emv_public::rawNumber;
  static const std::map<std::string, RezRow, std::less<>> rows{
      {"onBatteryLow", {RezPublicCb::onBatteryLow, [](D& g, const W& w) { g.onBatteryLow(rezEnum(w, kKey_Wrapper_EnumValue1)); }}},
      {"onWaitingForCard", {RezPublicCb::onWaitingForCard, [](D& g, const W&) { g.onWaitingForCard(); }}},
      {"onReturnCheckCardResult",
       {RezPublicCb::onReturnCheckCardResult,
        [](D& g, const W& w) { g.onReturnCheckCardResult(rezEnum(w, kKey_Wrapper_EnumValue1), getDictData_DictData(w)); }}},
      {"onReturnCancelCheckCardResult",
       {RezPublicCb::onReturnCancelCheckCardResult,
        [](D& g, const W& w) { g.onReturnCancelCheckCardResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}},
      {"onReturnBatchData",
       {RezPublicCb::onReturnBatchData, [](D& g, const W& w) { g.onReturnBatchData(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onReturnTransactionResult",
       {RezPublicCb::onReturnTransactionResult,
        [](D& g, const W& w) {
          g.onReturnTransactionResult(
              RezUzovaController::convertGlobalTransactionResult(getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1)),
              getDictData_DictData(w));
        }}},
      {"onReturnDeviceInfo", {RezPublicCb::onReturnDeviceInfo, [](D& g, const W& w) { g.onReturnDeviceInfo(getDictData_DictData(w)); }}},
      {"onReturnReversalData",
       {RezPublicCb::onReturnReversalData, [](D& g, const W& w) { g.onReturnReversalData(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onReturnKsn", {RezPublicCb::onReturnKsn, [](D& g, const W& w) { g.onReturnKsn(getDictData_DictData(w)); }}},
      {"onRequestSelectApplication",
       {RezPublicCb::onRequestSelectApplication, [](D& g, const W& w) { g.onRequestSelectApplication(getDictData_ArrayData(w)); }}},
      {"onRequestSetAmount", {RezPublicCb::onRequestSetAmount, [](D& g, const W&) { g.onRequestSetAmount(); }}},
      {"onRequestCheckServerConnectivity",
       {RezPublicCb::onRequestCheckServerConnectivity, [](D& g, const W&) { g.onRequestCheckServerConnectivity(); }}},
      {"onRequestOnlineProcess",
       {RezPublicCb::onRequestOnlineProcess, [](D& g, const W& w) { g.onRequestOnlineProcess(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onRequestTerminalTime", {RezPublicCb::onRequestTerminalTime, [](D& g, const W&) { g.onRequestTerminalTime(); }}},
      {"onRequestFinalConfirm", {RezPublicCb::onRequestFinalConfirm, [](D& g, const W&) { g.onRequestFinalConfirm(); }}},
      {"onRequestDisplayText",
       {RezPublicCb::onRequestDisplayText, [](D& g, const W& w) { g.onRequestDisplayText(rezEnum(w, kKey_Wrapper_EnumValue1)); }}},
      {"onRequestClearDisplay", {RezPublicCb::onRequestClearDisplay, [](D& g, const W&) { g.onRequestClearDisplay(); }}},
      {"onRequestPinEntry", {RezPublicCb::onRequestPinEntry, [](D& g, const W&) { g.onRequestPinEntry(); }}},
      {"onError",
       {RezPublicCb::onError,
        [](D& g, const W& w) {
          g.onError(rezEnum(w, kKey_Wrapper_EnumValue1),
                    RezUzovaController::rewriteErrorMessage(rezText(w, kKey_Wrapper_StringData1)));
        }}},
      {"onAudioInterrupted", {RezPublicCb::onInterrupted, [](D& g, const W&) { g.onInterrupted(); }}},
      {"onAudioNoDeviceDetected", {RezPublicCb::onNoDeviceDetected, [](D& g, const W&) { g.onNoDeviceDetected(); }}},
      {"onAudioPlugged", {RezPublicCb::onDevicePlugged, [](D& g, const W&) { g.onDevicePlugged(); }}},
      {"onAudioUnplugged", {RezPublicCb::onDeviceUnplugged, [](D& g, const W&) { g.onDeviceUnplugged(); }}},
      {"onReturnPowerOnIccResult",
       {RezPublicCb::onReturnPowerOnIccResult,
        [](D& g, const W& w) {
          g.onReturnPowerOnIccResult(rawFlag(w, kKey_Wrapper_BoolStatus1), rezText(w, kKey_Wrapper_StringData1),
                                     rezText(w, kKey_Wrapper_StringData2),
                                     static_cast<int>(rawNumber(w, kKey_Wrapper_IntValue1)));
        }}},
      {"onReturnPowerOffIccResult",
       {RezPublicCb::onReturnPowerOffIccResult,
        [](D& g, const W& w) { g.onReturnPowerOffIccResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}},
      {"onReturnVovodExchangeApduResult",
       {RezPublicCb::onReturnVovodExchangeApduResult,
        [](D& g, const W& w) { g.onReturnVovodExchangeApduResult(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onReturnVovodBatchExchangeApduResult",
       {RezPublicCb::onReturnVovodBatchExchangeApduResult,
        [](D& g, const W& w) { g.onReturnVovodBatchExchangeApduResult(getDictData_DictData(w)); }}},
      {"onReturnEncryptPinResult",
       {RezPublicCb::onReturnEncryptPinResult,
        [](D& g, const W& w) {
          g.onReturnEncryptPinResult(rezText(w, kKey_Wrapper_StringData1), rezText(w, kKey_Wrapper_StringData2));
        }}},
      {"onReturnEncryptDataResult",
       {RezPublicCb::onReturnEncryptDataResult,
        [](D& g, const W& w) {
          g.onReturnEncryptDataResult(rezText(w, kKey_Wrapper_StringData1), rezText(w, kKey_Wrapper_StringData2));
        }}},
      {"onReturnPowerOnNfcResult",
       {RezPublicCb::onReturnPowerOnNfcResult,
        [](D& g, const W& w) {
          g.onReturnPowerOnNfcResult(rawFlag(w, kKey_Wrapper_BoolStatus1), rezText(w, kKey_Wrapper_StringData1),
                                     static_cast<int>(rawNumber(w, kKey_Wrapper_IntValue1)));
        }}},
      {"onReturnPowerOffNfcResult",
       {RezPublicCb::onReturnPowerOffNfcResult,
        [](D& g, const W& w) { g.onReturnPowerOffNfcResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}},
      {"onReturnNfcDataResult",
       {RezPublicCb::onReturnNfcDataResult,
        [](D& g, const W& w) {
          g.onReturnNfcDataResult(rezEnum(w, kKey_Wrapper_EnumValue2), rezText(w, kKey_Wrapper_StringData1),
                                  static_cast<int>(rawNumber(w, kKey_Wrapper_IntValue1)));
        }}},
      {"onReturnNfcFelicaDataResult",
       {RezPublicCb::onReturnFelicaCardDataResult,
        [](D& g, const W& w) {
          g.onReturnFelicaCardDataResult(static_cast<int>(rawNumber(w, kKey_Wrapper_EnumValue1)),
                                         rezText(w, kKey_Wrapper_StringData1));
        }}},
      {"onReturnEmvCardDataResult",
       {RezPublicCb::onReturnEmvCardDataResult,
        [](D& g, const W& w) { g.onReturnEmvCardDataResult(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onReturnEmvCardNumber",
       {RezPublicCb::onReturnEmvCardNumber, [](D& g, const W& w) { g.onReturnEmvCardNumber(rezText(w, kKey_Wrapper_StringData1)); }}},
      {"onReturnDeviceHere",
       {RezPublicCb::onDeviceHere, [](D& g, const W& w) { g.onDeviceHere(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}},
      {"onReturnReadTerminalSettingResult",
       {RezPublicCb::onReturnReadTerminalSettingResult,
        [](D& g, const W& w) {
          g.onReturnReadTerminalSettingResult(rezEnum(w, kKey_Wrapper_EnumValue1), rezText(w, kKey_Wrapper_StringData1));
        }}},
      {"onReturnUpdateTerminalSettingResult",
       {RezPublicCb::onReturnUpdateTerminalSettingResult,
        [](D& g, const W& w) { g.onReturnUpdateTerminalSettingResult(rezEnum(w, kKey_Wrapper_EnumValue1)); }}},
      {"onRequestVerifyID",
       {RezPublicCb::onRequestVerifyID, [](D& g, const W& w) { g.onRequestVerifyID(rezText(w, kKey_Wrapper_StringData1)); }}},
  };
  return rows;
}

}  // namespace

std::shared_ptr<RezUzovaController> RezUzovaController::sharedController() {
  static platform::Singleton<RezUzovaController> s;
  return s.get([] { return std::shared_ptr<RezUzovaController>(new RezUzovaController()); });
}

std::string RezUzovaController::getApiBuildNumber() const { return "W108." + unified()->getApiBuildNumber(); }

platform::Value RezUzovaController::getIntegratedApiVersion() { return IntegratedAPI_Configuration::getIntegratedApiVersion(); }

platform::Value RezUzovaController::getIntegratedApiBuildNumber() {
  return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

void RezUzovaController::setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) {
  const bool none = delegate.expired();
  {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  emv_public::attach(*unified(), shared_from_this(), !none);
}

std::shared_ptr<RezUzovaControllerDelegate> RezUzovaController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

int RezUzovaController::getRezUzovaControllerState() { return emv_public::controllerState(*unified(), "getRezUzovaControllerState"); }

void RezUzovaController::setDetectDeviceChange(bool detect) { unified()->setDetectDeviceChange(detect); }

bool RezUzovaController::detectDeviceChange() const { return unified()->detectDeviceChange(); }

bool RezUzovaController::setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                                   const std::optional<std::string>& currencyCode, int transactionType) {
  platform::Value dict = platform::Value::object();
  if (amount) dict["amount"] = *amount;
  if (cashbackAmount) dict["cashbackAmount"] = *cashbackAmount;
  if (currencyCode) dict["currencyCode"] = *currencyCode;
  dict["transactionType"] = transactionType >= 0 && transactionType <= 6 ? transactionType : 0;
  return unified()->setAmount(dict);
}

void RezUzovaController::checkCard() { unified()->checkCard(platform::Value{{"checkCardTimeout", 120}}); }

void RezUzovaController::startEmv(int emvOption) {
  unified()->startEmvWithData(platform::Value{{"checkCardTimeout", 120},
                                              {"setAmountTimeout", 120},
                                              {"selectApplicationTimeout", 120},
                                              {"onlineProcessTimeout", 120},
                                              {"finalConfirmTimeout", 120},
                                              {"emvOption", emvOption == 1 ? 1 : 0}});
}

void RezUzovaController::startEmv(int emvOption, const std::string& terminalTime) {
  unified()->startEmvWithData(platform::Value{{"checkCardTimeout", 120},
                                              {"setAmountTimeout", 120},
                                              {"selectApplicationTimeout", 120},
                                              {"onlineProcessTimeout", 120},
                                              {"finalConfirmTimeout", 120},
                                              {"emvOption", emvOption == 1 ? 1 : 0},
                                              {"terminalTime", terminalTime}});
}

void RezUzovaController::getEmvCardData() { unified()->getEmvCardData(platform::Value{{"autoSelectApplication", false}}); }

void RezUzovaController::getEmvCardNumber() {
  unified()->getEmvCardNumber(platform::Value{{"autoSelectApplication", false}});
}

void RezUzovaController::sendApdu(const std::string& apdu, int apduLength) {
  EmvWrapper d;
  d.set(kKey_Wrapper_FunctionName, "sendApdu")
      .set(kKey_Wrapper_StringData1, apdu)
      .set(kKey_Wrapper_EnumValue1, 1)
      .set(kKey_Wrapper_IntValue1, apduLength);
  unified()->genericEmvDeviceFunction(d);
}

void RezUzovaController::sendApduWithPkcs7Padding(const std::string& apdu) {
  EmvWrapper d;
  d.set(kKey_Wrapper_FunctionName, "sendApdu").set(kKey_Wrapper_StringData1, apdu).set(kKey_Wrapper_EnumValue1, 2);
  unified()->genericEmvDeviceFunction(d);
}

void RezUzovaController::resetRezUzovaController() { unified()->resetEmvDeviceController(); }

void RezUzovaController::releaseRezUzovaController() { unified()->releaseEmvDeviceController(); }

int RezUzovaController::getEnumByPsDataDict(const EmvWrapper& d, std::string_view keyName) const {
  return convertGlobalEnumToRezUzovaEnum(getDictData_GlobalEmvEnum(d, keyName));
}

int RezUzovaController::convertGlobalEnumToRezUzovaEnum(int value) {
  if (auto mapped = rezMapped(value)) return *mapped;
  emvSystemLog("ERROR - API Enum Mapping Error C05 (" + std::to_string(value) + ")");
  return 0;
}

int RezUzovaController::convertGlobalTransactionResult(int value) {
  if (auto mapped = rezMapped(value)) return *mapped;
  emvSystemLog("ERROR - API Enum Mapping Error C05 (" + std::to_string(value) + ")");
  return GlobalEmvEnum_TransactionResult_Terminated - GlobalEmvEnum_TransactionResult_Approved;
}

std::string RezUzovaController::rewriteErrorMessage(const std::string& message) {
  std::string text = emv_public::replaceAll(message, "GlobalEmvEnum_", "");
  text = emv_public::replaceAll(text, "EmvDevice", "RezUzova");
  return emv_public::replaceAll(text, "RezUzovaErrorType", "ErrorType");
}

void RezUzovaController::onEmvDeviceGenericCallback(const EmvWrapper& d) {
  const std::string name = emv_public::callbackNameOf(d);
  RezRow row;
  if (name == "onReturnApduResult") {
    // The padded exchange has a method of its own, without a length.
    if (emv_public::rawNumber(d, kKey_Wrapper_EnumValue1) == 2) {
      row = {RezPublicCb::onReturnApduResultWithPkcs7Padding, [](RezUzovaControllerDelegate& g, const EmvWrapper& w) {
               g.onReturnApduResultWithPkcs7Padding(emv_public::rawFlag(w, kKey_Wrapper_BoolStatus1),
                                                    getDictData_StringData(w, kKey_Wrapper_StringData1));
             }};
    } else {
      row = {RezPublicCb::onReturnApduResult, [](RezUzovaControllerDelegate& g, const EmvWrapper& w) {
               g.onReturnApduResult(emv_public::rawFlag(w, kKey_Wrapper_BoolStatus1),
                                    getDictData_StringData(w, kKey_Wrapper_StringData1),
                                    static_cast<int>(emv_public::rawNumber(w, kKey_Wrapper_IntValue1)));
             }};
    }
  } else {
    if (name == "onReturnNfcDataResult" && emv_public::rawNumber(d, kKey_Wrapper_EnumValue1) == 2) return;
    const auto& rows = rezRows();
    auto it = rows.find(name);
    if (it == rows.end()) return;
    row = it->second;
  }
  std::weak_ptr<RezUzovaController> weak = weak_from_this();
  platform::performOnMain([weak, row = std::move(row), d] {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate();
    if (delegate && delegate->implements(row.callback)) row.call(*delegate, d);
  });
}
