/*
 * Sits between an app's delegate and the one unified EMV controller, translating in both
 * directions. Going down, methods build the dictionaries or defaults the unified controller
 * expects and forward the call. Coming up, a generic callback arrives as a name plus a data
 * wrapper; the name picks one or more delegate calls from a table, and each is handed on for the
 * main queue. Enum values on the way up pass through a single numbering table that turns global
 * values into the pad's own. The state held here is the weak delegate and the mutex guarding it.
 */
#include "readers/first_vendor/emv/dire_ruz_controller.h"

#include <functional>
#include <map>

#include "platform/foundation/singleton.h"
#include "readers/first_vendor/emv/integrated_api_configuration.h"
#include "readers/first_vendor/emv/public_controller_support.h"

namespace {

using DirePublicCb = DireRuzControllerDelegate::Callback;
using DireCallForm = emv_public::CallForm<DireRuzControllerDelegate>;

// The pad's numbers of the global values.
constexpr emv_public::EnumRun kDireRuns[] = {
    {27, 30, 0},   {31, 32, 0},   {33, 34, 0},   {35, 42, 0},   {45, 50, 0},   {57, 57, 6},
    {55, 55, 7},   {58, 58, 7},   {54, 54, 8},   {56, 56, 9},   {52, 52, 10},  {60, 60, 11},
    {61, 61, 12},  {63, 63, 13},  {64, 64, 14},  {53, 53, 15},  {65, 65, 16},  {62, 62, 18},
    {66, 66, 19},  {71, 79, 0},   {87, 87, 9},   {88, 94, 0},   {95, 96, 0},   {98, 103, 0},
    {105, 125, 6}, {126, 163, 0}, {164, 171, 0}, {172, 174, 0}, {175, 179, 0}, {180, 184, 0},
    {185, 187, 0}};
// The text for a global value that no run covers. It is the same for every value, so the parameter
// stays unnamed.
std::string direUnmappedLine(int /*value*/) { return "ERROR - API Enum Mapping Error 05"; }
// Joins the runs with the text for unmapped values. The fallback number is not part of it: each
// caller of numberOf passes its own, which lets transaction results fall back differently from the
// rest.
constexpr emv_public::EnumNumbering kDireNumbering{kDireRuns, direUnmappedLine};

// Reads the global value stored under the key and renumbers it. With the runs above, 27 gives 0
// and 30 gives 3. A value outside every run, such as 43, also gives 0, so a 0 from here can mean
// either the first member of a family or an unmapped value.
int direEnum(const EmvWrapper& d, std::string_view key) {
  return DireRuzController::convertGlobalEnumToDireRuzEnum(getDictData_GlobalEmvEnum(d, key));
}
// Shorthand for the rows below, which fetch their text fields by wrapper key.
std::string direText(const EmvWrapper& d, const char* key) { return getDictData_StringData(d, key); }

// The delegate calls of each callback name the controller passes on; the
// names of the second list are dropped.
const std::map<std::string, std::vector<DireCallForm>, std::less<>>& direRows() {
  using D = DireRuzControllerDelegate;
  using W = EmvWrapper;
  using emv_public::rawFlag;
  using emv_public::rawNumber;
  // Built once, on the first callback that needs it, and shared by all later ones. A row's key
  // must match the callback name exactly, and its forms are delivered in the order listed. Each
  // form pairs the delegate's callback identifier with the call itself, so the two have to be
  // changed together. The lambdas capture nothing and work only from the delegate and the wrapper
  // they are given, which lets one table serve every callback.
  static const std::map<std::string, std::vector<DireCallForm>, std::less<>> rows{
      {"onBatteryLow",
       {{DirePublicCb::onDireRuzBatteryLow, [](D& g, const W& w) { g.onDireRuzBatteryLow(direEnum(w, kKey_Wrapper_EnumValue1)); }}}},
      {"onReturnDeviceInfo",
       {{DirePublicCb::onDireRuzReturnDeviceInfo, [](D& g, const W& w) { g.onDireRuzReturnDeviceInfo(getDictData_DictData(w)); }}}},
      {"onReturnCheckCardResult",
       {{DirePublicCb::onDireRuzReturnCheckCardResult,
         [](D& g, const W& w) {
           // Only the result code is renumbered; the dictionary is passed on as the wrapper gives
           // it.
           g.onDireRuzReturnCheckCardResult(direEnum(w, kKey_Wrapper_EnumValue1), getDictData_DictData(w));
         }}}},
      {"onReturnCancelCheckCardResult",
       {{DirePublicCb::onDireRuzReturnCancelCheckCardResult,
         [](D& g, const W& w) { g.onDireRuzReturnCancelCheckCardResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}}},
      {"onReturnBatchData",
       {{DirePublicCb::onDireRuzReturnBatchData,
         [](D& g, const W& w) { g.onDireRuzReturnBatchData(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onReturnTransactionResult",
       {{DirePublicCb::onDireRuzReturnTransactionResult,
         [](D& g, const W& w) {
           // Uses the transaction conversion, not direEnum: there an unmapped value would become
           // 0, which is the number for approved.
           g.onDireRuzReturnTransactionResult(
               DireRuzController::convertGlobalTransactionResult(getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1)),
               getDictData_DictData(w));
         }}}},
      {"onReturnReversalData",
       {{DirePublicCb::onDireRuzReturnReversalData,
         [](D& g, const W& w) { g.onDireRuzReturnReversalData(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onReturnPinEntryResult",
       {{DirePublicCb::onDireRuzReturnPinEntryResult,
         [](D& g, const W& w) {
           // The two texts keep their wrapper order, StringData1 before StringData2. Both are
           // strings, so swapping them would still compile.
           g.onDireRuzReturnPinEntryResult(direEnum(w, kKey_Wrapper_EnumValue1), direText(w, kKey_Wrapper_StringData1),
                                           direText(w, kKey_Wrapper_StringData2));
         }}}},
      {"onRequestSelectApplication",
       {{DirePublicCb::onDireRuzRequestSelectApplication,
         [](D& g, const W& w) { g.onDireRuzRequestSelectApplication(getDictData_ArrayData(w)); }}}},
      {"onRequestPinEntry", {{DirePublicCb::onDireRuzRequestPinEntry, [](D& g, const W&) { g.onDireRuzRequestPinEntry(); }}}},
      {"onRequestCheckServerConnectivity",
       {{DirePublicCb::onDireRuzRequestCheckServerConnectivity,
         [](D& g, const W&) { g.onDireRuzRequestCheckServerConnectivity(); }}}},
      {"onRequestOnlineProcess",
       {{DirePublicCb::onDireRuzRequestOnlineProcess,
         [](D& g, const W& w) { g.onDireRuzRequestOnlineProcess(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onRequestFinalConfirm",
       {{DirePublicCb::onDireRuzRequestFinalConfirm, [](D& g, const W&) { g.onDireRuzRequestFinalConfirm(); }}}},
      {"onRequestDisplayText",
       {{DirePublicCb::onDireRuzRequestDisplayText,
         [](D& g, const W& w) { g.onDireRuzRequestDisplayText(direEnum(w, kKey_Wrapper_EnumValue1)); }}}},
      {"onRequestClearDisplay",
       {{DirePublicCb::onDireRuzRequestClearDisplay, [](D& g, const W&) { g.onDireRuzRequestClearDisplay(); }}}},
      {"onError",
       {{DirePublicCb::onDireRuzError,
         [](D& g, const W& w) {
           // The code is renumbered and the message reworded separately, so an unmapped code still
           // arrives with its own text.
           g.onDireRuzError(direEnum(w, kKey_Wrapper_EnumValue1),
                            DireRuzController::rewriteErrorMessage(direText(w, kKey_Wrapper_StringData1)));
         }}}},
      {"onRequestSetAmount", {{DirePublicCb::onDireRuzRequestSetAmount, [](D& g, const W&) { g.onDireRuzRequestSetAmount(); }}}},
      {"onReturnAmountConfirmResult",
       {{DirePublicCb::onDireRuzReturnAmountConfirmResult,
         [](D& g, const W& w) { g.onDireRuzReturnAmountConfirmResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}}},
      {"onReturnAmount",
       {{DirePublicCb::onDireRuzReturnAmountWithCurrencyCode,
         [](D& g, const W& w) {
           // Two forms answer this one callback. This one carries the amount and the currency code
           // and leaves the cashback out.
           g.onDireRuzReturnAmount(direText(w, kKey_Wrapper_StringData1), direText(w, kKey_Wrapper_StringData2));
         }},
        {DirePublicCb::onDireRuzReturnAmountDict,
         [](D& g, const W& w) {
           // The dictionary form adds the cashback. Note the key order: cashback is read from
           // StringData3 and the currency code from StringData2.
           g.onDireRuzReturnAmount(platform::Value{{"amount", direText(w, kKey_Wrapper_StringData1)},
                                                   {"cashback", direText(w, kKey_Wrapper_StringData3)},
                                                   {"currencyCode", direText(w, kKey_Wrapper_StringData2)}});
         }}}},
      {"onReturnEnableInputAmountResult",
       {{DirePublicCb::onDireRuzReturnEnableInputAmountResult,
         [](D& g, const W& w) { g.onDireRuzReturnEnableInputAmountResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}}},
      {"onReturnDisableInputAmountResult",
       {{DirePublicCb::onDireRuzReturnDisableInputAmountResult,
         [](D& g, const W& w) { g.onDireRuzReturnDisableInputAmountResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}}},
      {"onRequestPrinterData",
       {{DirePublicCb::onDireRuzRequestPrinterData,
         [](D& g, const W& w) {
           // The number is taken raw, not through the enum table, because it is a plain integer
           // and renumbering would change it.
           g.onDireRuzRequestPrinterData(static_cast<int>(rawNumber(w, kKey_Wrapper_IntValue1)),
                                         rawFlag(w, kKey_Wrapper_BoolStatus1));
         }}}},
      {"onReturnPrinterResult",
       {{DirePublicCb::onDireRuzReturnPrinterResult,
         [](D& g, const W& w) { g.onDireRuzReturnPrinterResult(direEnum(w, kKey_Wrapper_EnumValue1)); }}}},
      {"onPrinterOperationEnd",
       {{DirePublicCb::onDireRuzPrinterOperationEnd, [](D& g, const W&) { g.onDireRuzPrinterOperationEnd(); }}}},
      {"onReturnPhoneNumber",
       {{DirePublicCb::onDireRuzReturnPhoneNumber,
         [](D& g, const W& w) {
           // The text is passed on whatever the result code is, so the delegate has to look at the
           // code first.
           g.onDireRuzReturnPhoneNumber(direEnum(w, kKey_Wrapper_EnumValue1), direText(w, kKey_Wrapper_StringData1));
         }}}},
      {"onReturnEncryptDataResult",
       {{DirePublicCb::onDireRuzReturnEncryptDataResult,
         [](D& g, const W& w) {
           // No result code comes with this callback; the delegate gets just the two texts.
           g.onDireRuzReturnEncryptDataResult(direText(w, kKey_Wrapper_StringData1), direText(w, kKey_Wrapper_StringData2));
         }}}},
      {"onRequestVerifyID",
       {{DirePublicCb::onDireRuzRequestVerifyID,
         [](D& g, const W& w) { g.onDireRuzRequestVerifyID(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onReturnReadTerminalSettingResult",
       {{DirePublicCb::onDireRuzReturnReadTerminalSettingResult,
         [](D& g, const W& w) {
           // The code and the text are both passed on. The update callback below has only a code.
           g.onDireRuzReturnReadTerminalSettingResult(direEnum(w, kKey_Wrapper_EnumValue1),
                                                      direText(w, kKey_Wrapper_StringData1));
         }}}},
      {"onReturnUpdateTerminalSettingResult",
       {{DirePublicCb::onDireRuzReturnUpdateTerminalSettingResult,
         [](D& g, const W& w) { g.onDireRuzReturnUpdateTerminalSettingResult(direEnum(w, kKey_Wrapper_EnumValue1)); }}}},
      {"onReturnInjectSessionKeyResult",
       {{DirePublicCb::onDireRuzReturnInjectSessionKeyResult,
         [](D& g, const W& w) { g.onDireRuzReturnInjectSessionKeyResult(rawFlag(w, kKey_Wrapper_BoolStatus1)); }}}},
      {"onReturnEmvCardDataResult",
       {{DirePublicCb::onDireRuzReturnEmvCardDataResult,
         [](D& g, const W& w) { g.onDireRuzReturnEmvCardDataResult(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onReturnEmvCardNumber",
       {{DirePublicCb::onDireRuzReturnEmvCardNumber,
         [](D& g, const W& w) { g.onDireRuzReturnEmvCardNumber(direText(w, kKey_Wrapper_StringData1)); }}}},
      {"onReturnMagStripeCardNumber",
       {{DirePublicCb::onDireRuzReturnMagStripeCardNumber,
         [](D& g, const W& w) {
           // Same shape as the phone number row: a renumbered code, then the text under
           // StringData1.
           g.onDireRuzReturnMagStripeCardNumber(direEnum(w, kKey_Wrapper_EnumValue1), direText(w, kKey_Wrapper_StringData1));
         }}}},
      {"onAudioPlugged", {{DirePublicCb::onDireRuzDevicePlugged, [](D& g, const W&) { g.onDireRuzDevicePlugged(); }}}},
      {"onAudioUnplugged", {{DirePublicCb::onDireRuzDeviceUnplugged, [](D& g, const W&) { g.onDireRuzDeviceUnplugged(); }}}},
      {"onAudioInterrupted", {{DirePublicCb::onDireRuzAudioInterrupted, [](D& g, const W&) { g.onDireRuzAudioInterrupted(); }}}},
      {"onAudioNoDeviceDetected",
       {{DirePublicCb::onDireRuzNoAudioDeviceDetected, [](D& g, const W&) { g.onDireRuzNoAudioDeviceDetected(); }}}},
      {"onBTv4DeviceListRefresh",
       {{DirePublicCb::onDireRuzBTv4DeviceListRefresh,
         [](D& g, const W& w) {
           // The lookup gives a pointer that is null when the wrapper holds no such list. The
           // delegate then receives nullopt, which stays distinct from an empty list, meaning a
           // refresh that found no readers.
           const auto* found = w.objects<GA_PeripheralList>(kKey_Wrapper_ArrayData1);
           g.onDireRuzBTv4DeviceListRefresh(found ? std::optional<GA_PeripheralList>(*found) : std::nullopt);
         }}}},
      {"onBTv4Connected",
       {{DirePublicCb::onDireRuzBTv4Connected, [](D& g, const W&) { g.onDireRuzBTv4Connected(); }},
        {DirePublicCb::onDireRuzBTv4ConnectedWithPeripheral,
         [](D& g, const W& w) { g.onDireRuzBTv4Connected(w.object<ble::Peripheral>()); }}}},
      {"onBTv4Disconnected", {{DirePublicCb::onDireRuzBTv4Disconnected, [](D& g, const W&) { g.onDireRuzBTv4Disconnected(); }}}},
      {"onBTv4ScanTimeout", {{DirePublicCb::onDireRuzBTv4ScanTimeout, [](D& g, const W&) { g.onDireRuzBTv4ScanTimeout(); }}}},
      {"onBTv4ConnectTimeout",
       {{DirePublicCb::onDireRuzBTv4ConnectTimeout, [](D& g, const W&) { g.onDireRuzBTv4ConnectTimeout(); }}}},
      {"onRequestEnableBluetoothInSettings",
       {{DirePublicCb::onDireRuzRequestEnableBluetoothInSettings,
         [](D& g, const W&) { g.onDireRuzRequestEnableBluetoothInSettings(); }}}},
  };
  // Returning a reference is sound because the table is static and outlives every caller.
  return rows;
}

}  // namespace

// The single instance, owned by a shared_ptr. That ownership matters: onEmvDeviceGenericCallback
// calls weak_from_this, which gives an empty pointer for an object no shared_ptr owns.
std::shared_ptr<DireRuzController> DireRuzController::sharedController() {
  static platform::Singleton<DireRuzController> s;
  // Plain new is used because the constructor is private, which std::make_shared could not reach;
  // the lambda can, being inside a member function.
  return s.get([] { return std::shared_ptr<DireRuzController>(new DireRuzController()); });
}

std::string DireRuzController::getApiBuildNumber() const { return "W113." + unified()->getApiBuildNumber(); }

// Both integrated version calls read the configuration class directly and do not involve the
// unified controller.
platform::Value DireRuzController::getIntegratedApiVersion() const { return IntegratedAPI_Configuration::getIntegratedApiVersion(); }

platform::Value DireRuzController::getIntegratedApiBuildNumber() const {
  return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

// The helper gets this controller as well as the field, since setting a delegate also concerns who
// receives the unified controller's callbacks. Only a weak reference is kept, so the app must hold
// its delegate alive itself.
void DireRuzController::setDelegate(std::weak_ptr<DireRuzControllerDelegate> delegate) {
  emv_public::setDelegate(*this, mutex_, delegate_, std::move(delegate));
}

// Gives a strong reference taken under the mutex, so the delegate cannot disappear while the
// caller uses it. The result is null if none is set or it has been destroyed.
std::shared_ptr<DireRuzControllerDelegate> DireRuzController::delegate() const {
  return emv_public::lockedDelegate(mutex_, delegate_);
}

int DireRuzController::getDireRuzControllerState() { return emv_public::controllerState(*unified(), "getDireRuzControllerState"); }

bool DireRuzController::setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                                  const std::optional<std::string>& currencyCode, int transactionType) {
  // Passing nullopt leaves the currencyCharacters key out of the dictionary altogether.
  return setAmount(amount, cashbackAmount, currencyCode, transactionType, std::nullopt);
}

bool DireRuzController::setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                                  const std::optional<std::string>& currencyCode, int transactionType,
                                  const std::optional<std::vector<int>>& currencyCharacters) {
  platform::Value dict = emv_public::amountDict(amount, cashbackAmount, currencyCode, transactionType);
  // Absent and empty differ here: nullopt adds no key, while an empty vector adds the key with an
  // empty array. A vector of 1 and 2 becomes the array [1, 2], in the same order.
  if (currencyCharacters) {
    platform::Value characters = platform::Value::array();
    for (int c : *currencyCharacters) characters.push_back(c);
    dict["currencyCharacters"] = characters;
  }
  return unified()->setAmount(dict);
}

// Sends no checkCardMode, so the choice of mode is left to the unified controller. To choose one,
// use the overload that takes a dictionary.
void DireRuzController::checkCard() { unified()->checkCard(platform::Value{{"checkCardTimeout", 120}}); }

void DireRuzController::startSwipe() {
  unified()->checkCard(platform::Value{{"checkCardMode", 1}, {"checkCardTimeout", 120}});
}

void DireRuzController::startEmv(int emvOption) { unified()->startEmvWithData(emv_public::startEmvDict(30, emvOption)); }

// With autoSelectApplication set, the caller is not expected to answer an application request
// during the read. The card number read below sets the same flag.
void DireRuzController::getEmvCardData() { unified()->getEmvCardData(platform::Value{{"autoSelectApplication", true}}); }

void DireRuzController::getEmvCardNumber() {
  unified()->getEmvCardNumber(platform::Value{{"autoSelectApplication", true}});
}

void DireRuzController::enableInputAmount(const platform::Value& inputDict) {
  // Works on a copy, so the caller's dictionary is unchanged. Anything that is not an object, null
  // included, is replaced by an empty object, because the key is written below in every case.
  platform::Value dict = inputDict.is_object() ? inputDict : platform::Value::object();
  const platform::Value* type = platform::member(dict, "amountInputType");
  // A missing or non-numeric type becomes -1, which the range test on the next line turns into 0.
  const std::int64_t t = type && type->is_number() ? platform::asInt64(*type) : -1;
  // The range is tested on the 64-bit value before narrowing, so a huge number cannot wrap into
  // the valid range. 2 stays 2, while 3, -1 and the text "1" all become 0.
  dict["amountInputType"] = t >= 0 && t <= 2 ? static_cast<int>(t) : 0;
  unified()->enableInputAmount(dict);
}

void DireRuzController::sendApdu(const std::string& apdu, int apduLength) {
  emv_public::sendApdu(*unified(), apdu, apduLength);
}

void DireRuzController::sendApduWithPkcs7Padding(const std::string& apdu) {
  emv_public::sendApduWithPkcs7Padding(*unified(), apdu);
}

// Acts on the unified controller, which is a shared object, so the effect is not limited to this
// class. The delegate field here is left as it is; the same goes for the release below.
void DireRuzController::resetDireRuzController() { unified()->resetEmvDeviceController(); }

void DireRuzController::releaseDireRuzController() { unified()->releaseEmvDeviceController(); }

// Gives code outside this source the same lookup the rows use, with the same fallback of 0.
int DireRuzController::getEnumByPsDataDict(const EmvWrapper& d, std::string_view keyName) const {
  return direEnum(d, keyName);
}

int DireRuzController::convertGlobalEnumToDireRuzEnum(int value) { return kDireNumbering.numberOf(value, 0); }

// Uses the same runs as the general conversion and differs only in the fallback, which is the
// distance from Approved to Terminated, so 1. The subtraction relies on the pad numbering its
// results from Approved as 0.
int DireRuzController::convertGlobalTransactionResult(int value) {
  return kDireNumbering.numberOf(value, GlobalEmvEnum_TransactionResult_Terminated - GlobalEmvEnum_TransactionResult_Approved);
}

// Static so that the row for onError can call it without holding a controller.
std::string DireRuzController::rewriteErrorMessage(const std::string& message) {
  return emv_public::errorTextOf(message, "DireRuz");
}

// Entry point for everything the unified controller reports. It collects the delegate calls for
// the name first, then hands them all over in one loop at the end.
void DireRuzController::onEmvDeviceGenericCallback(const EmvWrapper& d) {
  const std::string name = emv_public::callbackNameOf(d);
  std::vector<DireCallForm> forms;
  // Handled outside the table because the choice depends on the wrapper's contents as well as on
  // the name. The comparison uses the global enum value, before any renumbering.
  if (name == "onWaitingForCard") {
    // A request to insert the card has a method of its own.
    if (getDictData_GlobalEmvEnum(d, kKey_Wrapper_EnumValue1) == GlobalEmvEnum_CheckCardMode_Insert) {
      forms.push_back({DirePublicCb::onDireRuzRequestInsertCard,
                       [](DireRuzControllerDelegate& g, const EmvWrapper&) { g.onDireRuzRequestInsertCard(); }});
    } else {
      forms.push_back({DirePublicCb::onDireRuzWaitingForCard,
                       [](DireRuzControllerDelegate& g, const EmvWrapper&) { g.onDireRuzWaitingForCard(); }});
    }
  } else {
    const auto& rows = direRows();
    auto it = rows.find(name);
    // A name without a row ends here, and the delegate hears nothing of it. A new callback
    // therefore needs a row before it can reach the app.
    if (it == rows.end()) return;
    // Copies the row, since the loop below moves each form away and the shared table must stay
    // intact for the next callback.
    forms = it->second;
  }
  // A weak reference, so a call waiting for the main queue does not keep the controller alive.
  std::weak_ptr<DireRuzController> weak = weak_from_this();
  // One hand-over for each form, in row order: onBTv4Connected gives two, first the plain call and
  // then the one with the peripheral.
  for (auto& form : forms) emv_public::callOnMain(weak, std::move(form), d);
}
