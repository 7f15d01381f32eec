// The fourteen deferred reports: the decoder stores a message's values in
// the record and schedules one of these on its own thread; each settles
// the state and posts the delegate call to the main queue, where the values
// are read, delivered when the delegate implements the call, and cleared
// whether or not it did.
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"

namespace {

using RezCb = RezUzova0ControllerDelegate::Callback;

}  // namespace

// The state is set to idle before the notification is handed on. The argument is the constant
// true: this report is made only for a reader that answered.
void RezUzova0Controller::performSelector_onDeviceHere() {
  silentBackgroundStopLater();
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0DeviceHere, [](auto& d) { d.onRezUzova0DeviceHere(true); });
}

// Common path for the results kept in tempCmdResultDict. The caller supplies which delegate method
// must be implemented and how to call it; the stop of the silent background, the idle state, the
// read and the clearing are the same for each.
void RezUzova0Controller::reportTempCmdResult(
    Callback callback, std::function<void(RezUzova0ControllerDelegate&, const platform::Value&)> call) {
  silentBackgroundStopLater();
  updateControllerState(kStateIdle);
  auto rec = record_;
  // The posted block holds the controller weakly, so a waiting report does not keep it alive. If
  // it is gone by then, the block returns before it reads or clears anything.
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec, callback, call = std::move(call)] {
    auto self = weak.lock();
    if (!self) return;
    // The value is read when the block runs, not when it was posted, so a result stored in between
    // is the one delivered. It is a copy, which stays intact for the delegate during the call.
    const platform::Value result = rec->get(&RezUzova0CmdFields::tempCmdResultDict);
    auto d = self->delegate();
    if (d && d->implements(callback)) call(*d, result);
    // Reset to an empty object rather than null, so the field keeps its type for the next result.
    rec->set(&RezUzova0CmdFields::tempCmdResultDict, platform::Value::object());
  });
}

void RezUzova0Controller::performSelector_onReturnKsn() {
  reportTempCmdResult(RezCb::onRezUzova0ReturnKsn, [](auto& d, const platform::Value& ksn) { d.onRezUzova0ReturnKsn(ksn); });
}

void RezUzova0Controller::performSelector_onReturnDeviceInfo() {
  reportTempCmdResult(RezCb::onRezUzova0ReturnDeviceInfo,
                      [](auto& d, const platform::Value& info) { d.onRezUzova0ReturnDeviceInfo(info); });
}

// A request from the reader leaves the silent background running: unlike the key serial number and
// device information reports, it schedules no stop, since the exchange goes on with the answer.
void RezUzova0Controller::performSelector_onRequestSetAmount() {
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestSetAmount, [](auto& d) { d.onRezUzova0RequestSetAmount(); });
}

void RezUzova0Controller::performSelector_onRequestTerminalTime() {
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestTerminalTime, [](auto& d) { d.onRezUzova0RequestTerminalTime(); });
}

// The delegate gets the names in the order in which they were stored. That order matters, because
// selectApplication takes a position in this list, counted from 0, and sends it to the reader
// counted from 1.
void RezUzova0Controller::performSelector_onRequestSelectApplication() {
  updateControllerState(kStateIdle);
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec] {
    auto self = weak.lock();
    if (!self) return;
    const std::vector<std::string> names = rec->get(&RezUzova0CmdFields::selectApplicationArray);
    auto d = self->delegate();
    if (d && d->implements(RezCb::onRezUzova0RequestSelectApplication)) {
      platform::Value list = platform::Value::array();
      for (const auto& name : names) list.push_back(name);
      d->onRezUzova0RequestSelectApplication(list);
    }
    // Only the names are dropped. The count in numOfApplicationList stays, because
    // selectApplication still needs it to check the delegate's choice.
    rec->set(&RezUzova0CmdFields::selectApplicationArray, std::vector<std::string>());
  });
}

void RezUzova0Controller::performSelector_onRequestPinEntry() {
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestPinEntry, [](auto& d) { d.onRezUzova0RequestPinEntry(); });
}

void RezUzova0Controller::performSelector_onRequestCheckServerConnectivity() {
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestCheckServerConnectivity,
                 [](auto& d) { d.onRezUzova0RequestCheckServerConnectivity(); });
}

// Ends in one of two delegate calls: the online request with the checked text, or a communication
// error when validateFormat61 returned its invalid marker.
void RezUzova0Controller::performSelector_onRequestOnlineProcess() {
  updateControllerState(kStateIdle);
  // The request's data is fixed now, on this thread.
  const std::string text = validateFormat61(record_->get(&RezUzova0CmdFields::tlvHexString));
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  // The text travels inside the block, so a later change of tlvHexString can't alter what the
  // delegate is asked to send online.
  platform::performOnMain([weak, rec, text] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    if (text == kInvalidFID61) {
      // A damaged card record is no request to put online.
      if (d && d->implements(RezCb::onRezUzova0Error)) {
        // The error goes straight to the delegate, as this block already runs on the main queue.
        d->onRezUzova0Error(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Invalid FID 61 checksum");
      }
    } else if (d && d->implements(RezCb::onRezUzova0RequestOnlineProcess)) {
      d->onRezUzova0RequestOnlineProcess(text);
    }
    // Runs on both branches, so a damaged text does not stay behind for the ID check, which reads
    // the same field.
    rec->set(&RezUzova0CmdFields::tlvHexString, std::string());
  });
}

void RezUzova0Controller::performSelector_onRequestFinalConfirm() {
  updateControllerState(kStateIdle);
  notifyDelegate(Callback::onRezUzova0RequestFinalConfirm, [](auto& d) { d.onRezUzova0RequestFinalConfirm(); });
}

// Uses the same text field as the online request, but passes it on without the checksum test and
// reads it only when the block runs.
void RezUzova0Controller::performSelector_onRequestVerifyID() {
  updateControllerState(kStateIdle);
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec] {
    auto self = weak.lock();
    if (!self) return;
    const std::string text = rec->get(&RezUzova0CmdFields::tlvHexString);
    auto d = self->delegate();
    if (d && d->implements(RezCb::onRezUzova0RequestVerifyID)) d->onRezUzova0RequestVerifyID(text);
    rec->set(&RezUzova0CmdFields::tlvHexString, std::string());
  });
}

void RezUzova0Controller::performSelector_onReturnCheckCardResult() {
  // Without a card the silent background can stop. Any other result means that more may follow, so
  // the audio is handled by the variant called with 10.0 instead.
  if (record_->get(&RezUzova0CmdFields::checkCardResult) == GlobalEmvEnum_CheckCardResult_NoCard) {
    silentBackgroundStopLater();
  } else {
    performSelector_stopAudioAfterPressedHome(10.0);
  }
  updateControllerState(kStateIdle);
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec] {
    auto self = weak.lock();
    if (!self) return;
    // Result and card data are taken in one update so that they belong to the same check.
    // Afterwards only the card data is cleared; the result code stays in the record.
    const auto [result, card] =
        rec->update([](RezUzova0CmdFields& f) { return std::pair{f.checkCardResult, f.cardDataDict}; });
    auto d = self->delegate();
    if (d && d->implements(RezCb::onRezUzova0ReturnCheckCardResult)) d->onRezUzova0ReturnCheckCardResult(result, card);
    rec->set(&RezUzova0CmdFields::cardDataDict, platform::Value::object());
  });
}

// Ends the transaction: timers and temporary data are reset and the preset amount is dropped, so
// it can't slip into the next start of EMV.
void RezUzova0Controller::performSelector_onReturnTransactionResult() {
  ResetTimerAndResetTempData();
  // Done before the delegate call is posted. An amount that the delegate presets from inside its
  // callback is therefore kept.
  record_->clearPresetAmountData();
  silentBackgroundStopLater();
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec] {
    auto self = weak.lock();
    if (!self) return;
    // Read on the main queue, after the reset above has run, so that reset must leave
    // tempTransactionResultData in place. The second argument of the delegate call is an empty
    // object.
    const int result =
        platform::intOf(rec->get(&RezUzova0CmdFields::tempTransactionResultData), "TransactionResult");
    auto d = self->delegate();
    if (d && d->implements(RezCb::onRezUzova0ReturnTransactionResult)) {
      d->onRezUzova0ReturnTransactionResult(result, platform::Value::object());
    }
  });
}

void RezUzova0Controller::performSelector_onReturnEncryptDataResult() {
  updateControllerState(kStateIdle);
  auto rec = record_;
  std::weak_ptr<RezUzova0Controller> weak = weak_from_this();
  platform::performOnMain([weak, rec] {
    auto self = weak.lock();
    if (!self) return;
    // The encrypted data and its key serial number are useful only as a pair, so one update reads
    // both. Neither is cleared here.
    const auto [data, ksn] =
        rec->update([](RezUzova0CmdFields& f) { return std::pair{f.tempEncryptDataResult, f.tempEncryptDataKsn}; });
    auto d = self->delegate();
    if (d && d->implements(RezCb::onRezUzova0ReturnEncryptDataResult)) d->onRezUzova0ReturnEncryptDataResult(data, ksn);
  });
}
