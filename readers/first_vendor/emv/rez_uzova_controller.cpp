/*
 * Carries requests to the shared unified controller and carries its generic callbacks back to the
 * delegate. A request goes out either unchanged or as a dictionary built here from fixed timeouts
 * and options. An answer enters through onEmvDeviceGenericCallback, which picks the delegate call
 * by callback name, and for APDU answers by exchange type, then queues it for the main queue;
 * numbers and error texts are converted when that queued call runs. Setting a delegate is what
 * attaches this object to the unified controller, so it has to come before any request whose
 * answer matters.
 */
#include "readers/first_vendor/emv/rez_uzova_controller.h"

#include <functional>
#include <map>

#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/integrated_api_configuration.h"
#include "readers/first_vendor/emv/public_controller_support.h"

namespace {

using RezPublicCb = RezUzovaControllerDelegate::Callback;
using RezRow = emv_public::CallForm<RezUzovaControllerDelegate>;

// The audio reader's numbers of the global values.
constexpr emv_public::EnumRun kRezRuns[] = {
    {27, 29, 0},  {31, 32, 0},  {33, 34, 0},  {35, 44, 0},   {45, 50, 0},  {57, 57, 6},
    {54, 54, 7},  {56, 56, 8},  {59, 59, 9},  {53, 53, 10},  {68, 68, 10}, {52, 52, 11},
    {62, 62, 11}, {55, 55, 12}, {58, 58, 12}, {69, 69, 13},  {67, 67, 14}, {70, 70, 15},
    {71, 76, 0},  {81, 83, 6},  {80, 80, 9},  {84, 86, 10},  {79, 79, 13}, {87, 87, 14},
    {88, 94, 0},  {95, 96, 0},  {97, 124, 0}, {175, 178, 0}, {188, 190, 0}};
// Keeps the global value in the line, since the number handed to the delegate no longer shows it:
// 51, which lies in no run, logs "ERROR - API Enum Mapping Error C05 (51)".
std::string rezUnmappedLine(int value) {
  return "ERROR - API Enum Mapping Error C05 (" + std::to_string(value) + ")";
}
// The runs do not overlap, so their order does not affect a result, but a new run must keep it so
// because the first match wins. Several global values may share one number (53 and 68 both give
// 10), so the numbering cannot be turned back into global values.
constexpr emv_public::EnumNumbering kRezNumbering{kRezRuns, rezUnmappedLine};

// Used by the rows below for values that the delegate expects in this controller's numbering; a
// value without a run is logged here and reaches the delegate as 0.
int rezEnum(const EmvWrapper& d, std::string_view key) {
  return RezUzovaController::convertGlobalEnumToRezUzovaEnum(getDictData_GlobalEmvEnum(d, key));
}
std::string rezText(const EmvWrapper& d, const char* key) { return getDictData_StringData(d, key); }

// The delegate call of each callback name the controller passes on.
const std::map<std::string, RezRow, std::less<>>& rezRows() {
  using D = RezUzovaControllerDelegate;
  using W = EmvWrapper;
  using emv_public::rawFlag;
  using emv_public::rawNumber;
  // Built once, on first use, and not changed afterwards. A key must be the name as callbackNameOf
  // leaves it, without "PS_" and without the colon part, or the row is not found. The Callback
  // value in a row must belong to the same method that its lambda calls, because implements() is
  // asked about that value just before the lambda runs.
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
          // Uses the transaction conversion instead of rezEnum, whose fallback of 0 would tell the
          // delegate that an unknown result was approved.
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
          // The number and the text are converted separately, so an error without a run still
          // arrives with its own text beside the number 0.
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
          // A flag or number that is absent or of another type reads as false or 0, so an
          // incomplete dictionary shows up as a failed power-on and not as a dropped callback.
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
          // The status is taken from EnumValue2 because EnumValue1 holds the kind of exchange,
          // which onEmvDeviceGenericCallback has already checked before choosing this row.
          g.onReturnNfcDataResult(rezEnum(w, kKey_Wrapper_EnumValue2), rezText(w, kKey_Wrapper_StringData1),
                                  static_cast<int>(rawNumber(w, kKey_Wrapper_IntValue1)));
        }}},
      {"onReturnNfcFelicaDataResult",
       {RezPublicCb::onReturnFelicaCardDataResult,
        [](D& g, const W& w) {
          // This status is passed on as the raw number, without the run table, so it is neither
          // renumbered nor logged when unknown; an absent one gives 0.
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
  // The constructor is private, so the object is made by new inside this member's lambda;
  // std::make_shared could not reach it. It must be owned by a shared_ptr, because setDelegate
  // calls shared_from_this and callbacks use weak_from_this.
  static platform::Singleton<RezUzovaController> s;
  return s.get([] { return std::shared_ptr<RezUzovaController>(new RezUzovaController()); });
}

std::string RezUzovaController::getApiBuildNumber() const { return "W108." + unified()->getApiBuildNumber(); }

// The dictionary includes this controller's own entry, which is read through getApiVersion, so the
// call does not come back to this method.
platform::Value RezUzovaController::getIntegratedApiVersion() { return IntegratedAPI_Configuration::getIntegratedApiVersion(); }

platform::Value RezUzovaController::getIntegratedApiBuildNumber() {
  return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

void RezUzovaController::setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) {
  // The lock covers just the storing of the pointer and is released before the unified controller
  // is called, so a call back into delegate() from there cannot block on this mutex. The pointer
  // is weak, so the caller must keep the delegate alive. An empty or expired one leaves the
  // unified controller with no delegate, whoever held that place before.
  emv_public::setDelegate(*this, mutex_, delegate_, std::move(delegate));
}

std::shared_ptr<RezUzovaControllerDelegate> RezUzovaController::delegate() const {
  // The result is null once the delegate has gone; otherwise the returned pointer keeps it alive
  // while the caller uses it.
  return emv_public::lockedDelegate(mutex_, delegate_);
}

// Sends just the function name and counts the answer from the stopped state, so a state two above
// it gives 2.
int RezUzovaController::getRezUzovaControllerState() { return emv_public::controllerState(*unified(), "getRezUzovaControllerState"); }

void RezUzovaController::setDetectDeviceChange(bool detect) { unified()->setDetectDeviceChange(detect); }

bool RezUzovaController::detectDeviceChange() const { return unified()->detectDeviceChange(); }

bool RezUzovaController::setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                                   const std::optional<std::string>& currencyCode, int transactionType) {
  // For example, amount "10.00" with no cashback, no currency and type 7 gives {"amount": "10.00",
  // "transactionType": 0}. An empty text still counts as given and is sent. The texts are not
  // checked here; the result is the unified controller's.
  return unified()->setAmount(emv_public::amountDict(amount, cashbackAmount, currencyCode, transactionType));
}

void RezUzovaController::checkCard() { unified()->checkCard(platform::Value{{"checkCardTimeout", 120}}); }

// The same 120 s fills the five step timeouts, and an option such as 2 is sent as 0.
void RezUzovaController::startEmv(int emvOption) { unified()->startEmvWithData(emv_public::startEmvDict(120, emvOption)); }

void RezUzovaController::startEmv(int emvOption, const std::string& terminalTime) {
  platform::Value start = emv_public::startEmvDict(120, emvOption);
  // Added on top of the same start dictionary, so both overloads keep equal timeouts and options;
  // the time text goes on unchecked.
  start["terminalTime"] = terminalTime;
  unified()->startEmvWithData(start);
}

void RezUzovaController::getEmvCardData() { unified()->getEmvCardData(platform::Value{{"autoSelectApplication", false}}); }

void RezUzovaController::getEmvCardNumber() {
  unified()->getEmvCardNumber(platform::Value{{"autoSelectApplication", false}});
}

void RezUzovaController::sendApdu(const std::string& apdu, int apduLength) {
  // Sent as exchange type 1. The type matters again on the way back, where it decides which
  // delegate method receives the answer.
  emv_public::sendApdu(*unified(), apdu, apduLength);
}

void RezUzovaController::sendApduWithPkcs7Padding(const std::string& apdu) {
  // Sent as exchange type 2 and without a length; an answer marked with type 2 goes to
  // onReturnApduResultWithPkcs7Padding.
  emv_public::sendApduWithPkcs7Padding(*unified(), apdu);
}

// Acts on the one shared unified controller, not on state of this object; the delegate kept here
// stays set.
void RezUzovaController::resetRezUzovaController() { unified()->resetEmvDeviceController(); }

void RezUzovaController::releaseRezUzovaController() { unified()->releaseEmvDeviceController(); }

int RezUzovaController::getEnumByPsDataDict(const EmvWrapper& d, std::string_view keyName) const {
  return rezEnum(d, keyName);
}

// For example, 82 lies in the run from 81 to 83 numbered from 6, so it gives 6 + (82 - 81) = 7.
int RezUzovaController::convertGlobalEnumToRezUzovaEnum(int value) { return kRezNumbering.numberOf(value, 0); }

int RezUzovaController::convertGlobalTransactionResult(int value) {
  // The fallback is the distance from approved to terminated, which matches the numbering because
  // that family counts from approved as 0. If the global order changes, this and the family's run
  // must still agree.
  return kRezNumbering.numberOf(value, GlobalEmvEnum_TransactionResult_Terminated - GlobalEmvEnum_TransactionResult_Approved);
}

std::string RezUzovaController::rewriteErrorMessage(const std::string& message) {
  // The order matters: "GlobalEmvEnum_EmvDeviceErrorType_X" first becomes "RezUzovaErrorType_X",
  // and only then can the last replacement match and leave "ErrorType_X". Other uses of
  // "EmvDevice" keep the "RezUzova" name.
  return emv_public::replaceAll(emv_public::errorTextOf(message, "RezUzova"), "RezUzovaErrorType", "ErrorType");
}

void RezUzovaController::onEmvDeviceGenericCallback(const EmvWrapper& d) {
  const std::string name = emv_public::callbackNameOf(d);
  RezRow row;
  // Handled outside the table because one callback name leads to two delegate methods, while the
  // table holds one call per name.
  if (name == "onReturnApduResult") {
    // The padded exchange has a method of its own, without a length.
    if (emv_public::rawNumber(d, kKey_Wrapper_EnumValue1) == 2) {
      row = {RezPublicCb::onReturnApduResultWithPkcs7Padding, [](RezUzovaControllerDelegate& g, const EmvWrapper& w) {
               g.onReturnApduResultWithPkcs7Padding(emv_public::rawFlag(w, kKey_Wrapper_BoolStatus1),
                                                    getDictData_StringData(w, kKey_Wrapper_StringData1));
             }};
    } else {
      // Every type other than 2 comes here, including an absent one, which reads as 0.
      row = {RezPublicCb::onReturnApduResult, [](RezUzovaControllerDelegate& g, const EmvWrapper& w) {
               g.onReturnApduResult(emv_public::rawFlag(w, kKey_Wrapper_BoolStatus1),
                                    getDictData_StringData(w, kKey_Wrapper_StringData1),
                                    static_cast<int>(emv_public::rawNumber(w, kKey_Wrapper_IntValue1)));
             }};
    }
  } else {
    // This must come before the lookup, since the table has a row for this name and would pass the
    // type 2 answer on as ordinary NFC data.
    if (name == "onReturnNfcDataResult" && emv_public::rawNumber(d, kKey_Wrapper_EnumValue1) == 2) return;
    const auto& rows = rezRows();
    auto it = rows.find(name);
    // A name without a row, including the empty name of a dictionary that lacks one, is dropped
    // without a log line.
    if (it == rows.end()) return;
    // Copied, because the table is shared and constant while the row is moved into the queued call
    // below.
    row = it->second;
  }
  // The queued call holds a weak reference, so it does not keep the controller alive, and a copy
  // of the dictionary. The delegate is looked up when the call runs, so one replaced in the
  // meantime does not receive it; its successor does, if it implements the method.
  emv_public::callOnMain(weak_from_this(), std::move(row), d);
}
