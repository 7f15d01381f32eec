/*
 * Checks how the controller's PS_ methods turn an EmvWrapper of keyed values into calls on the
 * delegate. A test fills a wrapper or passes an empty one, calls the PS_ method, then compares the
 * recorded call texts with the expected ones. Delivery is queued, so nothing is recorded until the
 * queue runs, which lets several events be raised first and compared as one list. The callback
 * type decides whether the delegate gets the generic form alone or the generic form followed by
 * the typed one. That type, the card number flag and the remaining tries live in the shared
 * EmvDevice_CmdTempData record, which some tests write directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using EmvCallbackTest = EmvControllerTest;

TEST_F(EmvCallbackTest, GenericTypeGivesOneGenericCallbackOnly) {
  controller->setCallbackType("Generic");
  controller->PS_onError(errorWrapper(54, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"));
  // Delivered on the main queue, not inside the call.
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_EQ(deliveredCalls(), Calls{"generic PS_onError:"});
  ASSERT_EQ(delegate->generic.size(), 1u);
  EXPECT_EQ(getDictData_StringData(delegate->generic[0], kKey_Wrapper_StringData1),
            "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
  // The generic form keeps the wrapper's own number, 54. The next test shows the typed form
  // renumbering it.
  EXPECT_EQ(getDictData_GlobalEmvEnum(delegate->generic[0], kKey_Wrapper_EnumValue1), 54);
}

TEST_F(EmvCallbackTest, EmvDeviceTypeAddsTheTypedCallAfterTheGenericOne) {
  // No callback type is set here, so this is how the fixture's controller starts out: both forms.
  // The typed text has also lost the GlobalEmvEnum_ prefix that the generic wrapper keeps.
  controller->PS_onError(errorWrapper(54, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"));
  // 54 is the typed error 8 (52 to 70 start at 6).
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 8 ErrorType_CommError - DeviceNoRespond"}));
}

TEST_F(EmvCallbackTest, CallbackTypeTexts) {
  // The order of the rows matters, because an unknown type leaves the format as it was: "Foo"
  // reads 0 after "Generic" and 1 after "EmvDevice". "RezUzova" then brings the 1 back to 0.
  const struct {
    const char* type;
    int format;
  } cases[] = {{"Generic", 0}, {"Foo", 0}, {"EmvDevice", 1}, {"Foo", 1}, {"RezUzova", 0}, {"DireRuz", 0}};
  for (const auto& c : cases) {
    controller->setCallbackType(c.type);
    EXPECT_EQ(controller->getApiCallbackFormat(), c.format) << c.type;
  }
}

TEST_F(EmvCallbackTest, UnsetCallbackTypeDeliversBothForms) {
  // The value is written past setCallbackType, which ignores texts it does not know and so could
  // not bring back the unset state.
  EmvDevice_CmdTempData::sharedInstance()->update([](EmvDeviceCmdFields& f) { f.callbackType = -1; });
  EXPECT_EQ(controller->getApiCallbackFormat(), 1);
  // The callback is reported as PS_onRequestClearDisplay:, without the "Text" of the method that
  // raises it.
  controller->PS_onRequestClearDisplayText({});
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onRequestClearDisplay:", "clearDisplay"}));
}

TEST_F(EmvCallbackTest, UnimplementedMethodsAreSkipped) {
  // A delegate without the generic method must still get the typed call, so each form is checked
  // for on its own.
  delegate->ignored = {EmvDeviceControllerDelegate::Callback::onEmvDeviceGenericCallback};
  controller->PS_onError(errorWrapper(51, "ErrorType_UnknownCommandStatus DF2A(0E)"));
  // 51 has no typed value: it reads as 0.
  EXPECT_EQ(deliveredCalls(), Calls{"error 0 ErrorType_UnknownCommandStatus DF2A(0E)"});
}

TEST_F(EmvCallbackTest, CheckCardResultWhileReadingTheStripeNumber) {
  // The masked number wins when it is there and not empty, then the plain PAN, then an empty
  // string. The second row has an empty maskedPAN and therefore falls through to the PAN.
  const struct {
    platform::Value card;
    const char* number;
  } cases[] = {
      {{{"maskedPAN", "622202******0123"}, {"PAN", "6222021234560123"}}, "622202******0123"},
      {{{"maskedPAN", ""}, {"PAN", "6222021234560123"}}, "6222021234560123"},
      {{{"PAN", "6222021234560123"}}, "6222021234560123"},
      {platform::Value::object(), ""},
  };
  auto record = EmvDevice_CmdTempData::sharedInstance();
  for (const auto& c : cases) {
    delegate->calls.clear();
    // The flag has to be set again in each round, because handling the result turns it back to
    // false. A later card result would otherwise still be taken for a stripe number.
    record->update([](EmvDeviceCmdFields& f) {
      f.allCommandDataDict[kKey_AllCommandData_IsGetMagStripeCardNumber] = true;
    });
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_CheckCardResult_SwipedCard).set(kKey_Wrapper_DictData, c.card);
    controller->PS_onReturnCheckCardResult(std::move(d));
    EXPECT_EQ(deliveredCalls(),
              (Calls{"generic PS_onReturnMagStripeCardNumber:", std::string("magStripe 4 ") + c.number}));
    // Only the call texts are cleared between rounds, not the generic wrappers, so the newest one
    // is at the back.
    EXPECT_EQ(getDictData_StringData(delegate->generic.back(), kKey_Wrapper_StringData1), c.number);
    EXPECT_EQ(record->allCommandDataDict()[kKey_AllCommandData_IsGetMagStripeCardNumber], false);
  }
  // Without the flag it is a check-card result, its card dictionary as given.
  delegate->calls.clear();
  EmvWrapper d;
  // No dictionary is put in, and the typed call shows that as null, not as an empty object.
  d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_CheckCardResult_InsertedCard);
  controller->PS_onReturnCheckCardResult(std::move(d));
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onReturnCheckCardResult:", "checkCard 1 null"}));
}

TEST_F(EmvCallbackTest, TypedArgumentsBuiltFromTheWrapper) {
  EmvWrapper transaction;
  transaction.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_TransactionResult_Declined)
      .set(kKey_Wrapper_DictData, {{"tlv", "9F2701"}});
  controller->PS_onReturnTransactionResult(std::move(transaction));

  // This wrapper and the next both carry the length 2 and differ in the enumeration value. With 2
  // the typed dictionary leaves apduLength out, with 1 it has it.
  EmvWrapper padded;
  padded.set(kKey_Wrapper_EnumValue1, 2).set(kKey_Wrapper_BoolStatus1, true).set(kKey_Wrapper_StringData1, "9000")
      .set(kKey_Wrapper_IntValue1, 2);
  controller->PS_onReturnApduResult(std::move(padded));
  EmvWrapper withLength;
  withLength.set(kKey_Wrapper_EnumValue1, 1).set(kKey_Wrapper_BoolStatus1, true).set(kKey_Wrapper_StringData1, "9000")
      .set(kKey_Wrapper_IntValue1, 2);
  controller->PS_onReturnApduResult(std::move(withLength));

  EmvWrapper icc;
  icc.set(kKey_Wrapper_BoolStatus1, true).set(kKey_Wrapper_StringData1, "K").set(kKey_Wrapper_StringData2, "A")
      .set(kKey_Wrapper_IntValue1, 4);
  controller->PS_onReturnPowerOnIccResult(std::move(icc));

  // One amount makes two typed calls after the generic one: one with separate texts and one with a
  // dictionary, where the cashback that was never set becomes an empty text.
  EmvWrapper amount;
  amount.set(kKey_Wrapper_StringData1, "25.50").set(kKey_Wrapper_StringData2, "156");
  controller->PS_onReturnAmount(std::move(amount));

  // Five events were raised before the queue ran. They arrive in the order raised, each generic
  // call directly before its own typed calls.
  EXPECT_EQ(deliveredCalls(), (Calls{
                                  "generic PS_onReturnTransactionResult:",
                                  "transaction 2 {}",
                                  "generic PS_onReturnApduResult:",
                                  R"(apdu {"isSuccess":true,"apdu":"9000"})",
                                  "generic PS_onReturnApduResult:",
                                  R"(apdu {"isSuccess":true,"apdu":"9000","apduLength":2})",
                                  "generic PS_onReturnPowerOnIccResult:",
                                  R"(powerOnIcc {"isSuccess":true,"ksn":"K","atr":"A","atrLength":4})",
                                  "generic PS_onReturnAmount:",
                                  "amount 25.50 156",
                                  R"(amountDict {"amount":"25.50","currencyCode":"156","cashback":""})",
                              }));
}

TEST_F(EmvCallbackTest, BatteryLowWaitsForAKnownProduct) {
  EmvWrapper low;
  low.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_BatteryStatus_LowBattery);
  // Passed by copy, since the same wrapper is raised again below. The event is dropped while the
  // product is unknown and not kept for later: after knowProduct() the list holds one pair of
  // calls, not two.
  controller->PS_onBatteryLow(low);
  EXPECT_TRUE(deliveredCalls().empty());
  knowProduct();
  controller->PS_onBatteryLow(low);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onBatteryLow:", "batteryLow 0"}));
}

TEST_F(EmvCallbackTest, PlugEventResetsInAudioModeEvenWhenNotReported) {
  controller->setCommMode(EmvDeviceController::kModeAudio);
  knowProduct();
  // Switching detection off silences the report only. The plug event still makes the controller
  // forget the product, since another reader may be on the plug now.
  controller->setDetectDeviceChange(false);
  controller->PS_onAudioPlugged({});
  EXPECT_TRUE(deliveredCalls().empty());
  EXPECT_TRUE(controller->isUnknownProduct());

  controller->setDetectDeviceChange(true);
  controller->PS_onAudioPlugged({});
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onAudioPlugged:", "plugged"}));
}

TEST_F(EmvCallbackTest, AudioInterruptionResetsOnlyInTheTypedForm) {
  auto record = EmvDevice_CmdTempData::sharedInstance();
  // Three tries left serve as a mark: a reset brings them to 0, so the value tells whether one
  // took place. Setting it once is enough, because the generic interruption leaves it at 3.
  auto pendingTries = [&] {
    record->update([](EmvDeviceCmdFields& f) { f.sendTryLeft = 3; });
  };
  controller->setCallbackType("Generic");
  pendingTries();
  controller->PS_onAudioInterrupted({});
  EXPECT_EQ(record->snapshot().sendTryLeft, 3);
  controller->setCallbackType("EmvDevice");
  controller->PS_onAudioInterrupted({});
  EXPECT_EQ(record->snapshot().sendTryLeft, 0);
  EXPECT_EQ(deliveredCalls(),
            (Calls{"generic PS_onAudioInterrupted:", "generic PS_onAudioInterrupted:", "interrupted"}));
}

// A type known to this test alone. The wrapper carries the object through a shared pointer, and
// reading it back needs the same type again.
struct EmvTestPeripheralObject {
  std::string identifier;
};

TEST_F(EmvCallbackTest, BluetoothConnectedCarriesThePeripheral) {
  auto peripheral = std::make_shared<EmvTestPeripheralObject>(EmvTestPeripheralObject{"A1B2"});
  EmvWrapper d;
  d.setObject(peripheral);
  // The controller is put into the waiting state so that the check for idle means something. That
  // check comes before the queue runs: the state changes inside the PS_ call, not with the
  // delivery.
  controller->updateControllerState(EmvDeviceController::kStateWaitingForResponse);
  controller->PS_onBTv4Connected(std::move(d));
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onBTv4Connected:", "btv4Connected", "btv4ConnectedWith"}));
  // The generic form keeps the object too.
  EXPECT_EQ(delegate->generic[0].object<EmvTestPeripheralObject>(), peripheral);
  // Given a pointer, any_cast returns null on another type instead of throwing, so the assertion
  // must come before the pointer is used.
  const auto* held = std::any_cast<std::shared_ptr<EmvTestPeripheralObject>>(&delegate->connectedPeripheral);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, peripheral);
}

TEST_F(EmvCallbackTest, QueuedCallbacksReachTheDelegateOfTheMomentTheyRun) {
  // The delegate is looked up when the queued call runs, not when it is queued. An event raised
  // just before a change of delegate therefore goes to the new one, and the old one hears nothing.
  controller->PS_onRequestClearDisplayText({});
  auto later = std::make_shared<EmvRecordingDelegate>();
  controller->setDelegate(later);
  env.runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_EQ(later->calls, (Calls{"generic PS_onRequestClearDisplay:", "clearDisplay"}));
}

}  // namespace
