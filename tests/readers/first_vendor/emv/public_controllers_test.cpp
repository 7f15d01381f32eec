// The public controllers of the audio EMV reader and of the PIN pad: what
// they hand the unified controller, and how its generic callbacks reach
// their delegates with their own enumerations and error texts.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// The system log lines written while it lives.
class PublicLogLines {
 public:
  // The observer keeps a pointer to this object, which must therefore stay in place until the
  // destructor has removed it.
  PublicLogLines() {
    setEmvSystemLogObserver([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~PublicLogLines() { setEmvSystemLogObserver(nullptr); }
  // Returns a copy made under the lock, so the caller can compare it while further lines arrive.
  Calls lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Guards lines_, because a log line may be written on another thread than the test's.
  std::mutex mutex_;
  Calls lines_;
};

// Records what the audio reader's delegate hears, as one line per call. Enum results are written
// as numbers in that controller's own numbering, which is what the tests compare with the global
// values they sent.
class RezRecorder : public RezUzovaControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
  void onReturnCheckCardResult(int r, const platform::Value&) override { calls.push_back("checkCard " + std::to_string(r)); }
  void onReturnTransactionResult(int r, const platform::Value&) override {
    calls.push_back("transaction " + std::to_string(r));
  }
  void onError(int e, const std::string& m) override { calls.push_back("error " + std::to_string(e) + " " + m); }
  void onReturnApduResult(bool, const std::string& a, int n) override { calls.push_back("apdu " + a + " " + std::to_string(n)); }
  // Has a prefix of its own, which shows that the padded form was chosen; this callback carries no
  // length.
  void onReturnApduResultWithPkcs7Padding(bool, const std::string& a) override { calls.push_back("apduPadded " + a); }
  void onReturnNfcDataResult(int, const std::string&, int) override { calls.push_back("nfc"); }
  void onReturnKsn(const platform::Value& k) override { calls.push_back("ksn " + k.dump()); }
  Calls calls;
};

// Does the same for the PIN pad's delegate. Calls that exist in two forms get different prefixes,
// so a test sees that both arrived and in which order.
class DireRecorder : public DireRuzControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
  void onDireRuzWaitingForCard() override { calls.push_back("waiting"); }
  void onDireRuzRequestInsertCard() override { calls.push_back("insertCard"); }
  void onDireRuzReturnCheckCardResult(int r, const platform::Value&) override {
    calls.push_back("checkCard " + std::to_string(r));
  }
  void onDireRuzReturnTransactionResult(int r, const platform::Value&) override {
    calls.push_back("transaction " + std::to_string(r));
  }
  void onDireRuzError(int e, const std::string& m) override { calls.push_back("error " + std::to_string(e) + " " + m); }
  void onDireRuzReturnAmount(const std::string& a, const std::string& c) override { calls.push_back("amount " + a + " " + c); }
  void onDireRuzReturnAmount(const platform::Value& d) override { calls.push_back("amountDict " + d.dump()); }
  void onDireRuzBTv4Connected() override { calls.push_back("connected"); }
  void onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>&) override { calls.push_back("connectedWith"); }
  Calls calls;
};

// The tests call the unified controller's PS_ methods directly, as if a reader had caused them,
// and look at what comes out at the public delegates.
class PublicControllersTest : public EmvControllerTest {
 protected:
  static EmvWrapper withEnum(int value) {
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, value);
    return d;
  }
  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
};

// Global values turn into the audio reader's own: 39 becomes check card result 4 and error 58
// becomes 12. Error texts lose the prefix of the unified controller, so both spellings of the
// communication error reach the delegate as "ErrorType_CommError - DeviceNoRespond".
TEST_F(PublicControllersTest, AudioReadersValuesAndTexts) {
  auto facade = RezUzovaController::sharedController();
  auto rez = std::make_shared<RezRecorder>();
  facade->setDelegate(rez);
  PublicLogLines log;
  controller->PS_onReturnCheckCardResult(withEnum(39));
  controller->PS_onError(errorWrapper(58, "ErrorType_DeviceBusy"));
  // The value 51 has no counterpart here, so the error arrives as 0 with its text intact, and the
  // log names the number.
  controller->PS_onError(errorWrapper(51, "ErrorType_UnknownCommandStatus DF2A(0E)"));
  // 77 has no counterpart either, but an unmapped transaction result arrives as 1, not 0.
  controller->PS_onReturnTransactionResult(withEnum(77));
  controller->PS_onError(errorWrapper(54, "EmvDeviceErrorType_CommError - DeviceNoRespond"));
  controller->PS_onError(errorWrapper(54, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"));
  // Lets queued deliveries run before the calls are compared.
  env.runUntilIdle();
  EXPECT_EQ(rez->calls, (Calls{"checkCard 4", "error 12 ErrorType_DeviceBusy", "error 0 ErrorType_UnknownCommandStatus DF2A(0E)",
                               "transaction 1", "error 7 ErrorType_CommError - DeviceNoRespond",
                               "error 7 ErrorType_CommError - DeviceNoRespond"}));
  EXPECT_EQ(log.lines(), (Calls{"ERROR - API Enum Mapping Error C05 (51)", "ERROR - API Enum Mapping Error C05 (77)"}));
  // 55 shares the value 12 with 58, so the delegate cannot tell these two errors apart by number.
  EXPECT_EQ(RezUzovaController::convertGlobalEnumToRezUzovaEnum(55), 12);
  EXPECT_EQ(RezUzovaController::convertGlobalEnumToRezUzovaEnum(87), 14);
}

// The enum value decides which APDU callback is used: 2 leads to the padded form without a length,
// 1 to the plain form with the length from the integer slot, here 2 for the two bytes 6A82.
TEST_F(PublicControllersTest, AudioReaderApduAndContactlessResults) {
  auto facade = RezUzovaController::sharedController();
  auto rez = std::make_shared<RezRecorder>();
  facade->setDelegate(rez);
  EmvWrapper padded = withEnum(2);
  padded.set(kKey_Wrapper_StringData1, "9000");
  EmvWrapper plain = withEnum(1);
  plain.set(kKey_Wrapper_StringData1, "6A82").set(kKey_Wrapper_IntValue1, 2);
  controller->PS_onReturnApduResult(padded);
  controller->PS_onReturnApduResult(plain);
  // Two contactless results go in, but a single "nfc" line is expected.
  controller->PS_onReturnNfcDataResult(withEnum(2));
  controller->PS_onReturnNfcDataResult(withEnum(1));
  EmvWrapper ksn;
  ksn.set(kKey_Wrapper_DictData, platform::Value{{"emvKsn", "01"}});
  controller->PS_onReturnKsn(ksn);
  env.runUntilIdle();
  EXPECT_EQ(rez->calls, (Calls{"apduPadded 9000", "apdu 6A82 2", "nfc", "ksn {\"emvKsn\":\"01\"}"}));
}

TEST_F(PublicControllersTest, AudioReadersCallsGiveTheControllersDictionaries) {
  auto facade = RezUzovaController::sharedController();
  facade->setDelegate(std::make_shared<RezRecorder>());
  // The calls below hand commands to the controller, so the audio side has to be running first.
  ASSERT_TRUE(controller->startAudio());
  EXPECT_TRUE(facade->setAmount("12.00", std::nullopt, "156", 9));
  EXPECT_EQ(record->snapshot().amountDataDict[kKey_AmountDataDict_PresetAmountDict],
            (platform::Value{{"amount", "12.00"}, {"currencyCode", "156"}, {"transactionType", 0}}))
      << "a type outside 0..6 is 0, a missing cashback left out";
  facade->startEmv(5);
  // The command's data waits in the product dictionary under this key until Init is done, which
  // lets the test read it without any reader answering.
  const platform::Value saved = record->deviceProductDict()[kKey_CmdDataDictAfterInitCmd];
  // The default of -1 keeps a missing entry from passing as the expected 0.
  EXPECT_EQ(platform::intOf(saved, "emvOption", -1), 0) << "an option other than 1 is 0";
  // The caller gave no timeout, so this is the value the controller filled in.
  EXPECT_EQ(platform::intOf(saved, "setAmountTimeout"), 120);
  EXPECT_EQ(facade->getApiVersion(), "2.5.0-Beta6");
  // rfind with position 0 tests for a prefix, which leaves the rest of the build number open.
  EXPECT_EQ(facade->getApiBuildNumber().rfind("W108.", 0), 0u);
  EXPECT_EQ(facade->getRezUzovaControllerState(), 0) << "the old reader's core, handed no reader, is stopped (27)";
}

TEST_F(PublicControllersTest, SettingNoDelegateLeavesTheReaderAloneAndADelegateResetsIt) {
  auto facade = DireRuzController::sharedController();
  facade->setDelegate(std::make_shared<DireRecorder>());
  // Comes after the first setDelegate, because setting a delegate makes the product unknown again.
  knowProduct();
  // An empty delegate detaches the audio controller's delegate but keeps the product that was
  // identified.
  facade->setDelegate({});
  EXPECT_FALSE(controller->isUnknownProduct());
  EXPECT_EQ(GA_GenericAudioController::sharedController()->delegate(), nullptr);
  facade->setDelegate(std::make_shared<DireRecorder>());
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(record->callbackType(), 0) << "generic callbacks only";
}

// The pad has a numbering of its own: error 55 is 7 here and 12 for the audio reader. The texts
// get the prefix DireRuzErrorType_.
TEST_F(PublicControllersTest, PadsValuesAndTexts) {
  auto facade = DireRuzController::sharedController();
  auto dire = std::make_shared<DireRecorder>();
  facade->setDelegate(dire);
  PublicLogLines log;
  // One generic callback splits into two delegate calls by its value: 187 asks for the card to be
  // inserted, 185 reports waiting.
  controller->PS_onWaitingForCard(withEnum(187));
  controller->PS_onWaitingForCard(withEnum(185));
  EmvWrapper ksn;
  ksn.set(kKey_Wrapper_DictData, platform::Value{{"emvKsn", "01"}});
  // Leaves no line among the expected calls below.
  controller->PS_onReturnKsn(ksn);
  controller->PS_onReturnCheckCardResult(withEnum(44));
  controller->PS_onReturnTransactionResult(withEnum(83));
  controller->PS_onReturnTransactionResult(withEnum(87));
  controller->PS_onError(errorWrapper(59, "x"));
  controller->PS_onError(errorWrapper(55, "y"));
  controller->PS_onError(errorWrapper(54, "EmvDeviceErrorType_CommError - DeviceNoRespond"));
  EmvWrapper amount;
  amount.set(kKey_Wrapper_StringData1, "20.50").set(kKey_Wrapper_StringData2, "156");
  // Is delivered twice, first as two strings and then as a dictionary in which the missing
  // cashback stands as an empty string.
  controller->PS_onReturnAmount(amount);
  // Even an empty wrapper leads to both connected callbacks, so the peripheral passed to the
  // second one may be null.
  controller->PS_onBTv4Connected({});
  env.runUntilIdle();
  EXPECT_EQ(dire->calls, (Calls{"insertCard", "waiting", "checkCard 0", "transaction 1", "transaction 9", "error 0 x",
                                "error 7 y", "error 8 DireRuzErrorType_CommError - DeviceNoRespond", "amount 20.50 156",
                                "amountDict {\"amount\":\"20.50\",\"cashback\":\"\",\"currencyCode\":\"156\"}",
                                "connected", "connectedWith"}));
  // The three lines come from 44, 83 and 59, which have no counterpart; they arrived as check card
  // 0, transaction 1 and error 0. This log text does not name the value.
  EXPECT_EQ(log.lines(), (Calls(3, "ERROR - API Enum Mapping Error 05")));
  // In the pad's numbering 125 has an index, whereas the unified conversion treats it as a mapping
  // error.
  EXPECT_EQ(DireRuzController::convertGlobalEnumToDireRuzEnum(125), 26);
  EXPECT_EQ(DireRuzController::convertGlobalEnumToDireRuzEnum(163), 37);
}

TEST_F(PublicControllersTest, PadsCallsGiveTheControllersDictionaries) {
  auto facade = DireRuzController::sharedController();
  facade->setDelegate(std::make_shared<DireRecorder>());
  ASSERT_TRUE(controller->startAudio());
  // An input type of 5 is out of range on purpose, to show that it is replaced before the data is
  // stored.
  facade->enableInputAmount({{"amountInputType", 5}, {"currencyCode", "156"}, {"currencyCharacters", {35}}});
  EXPECT_EQ(platform::intOf(record->deviceProductDict()[kKey_CmdDataDictAfterInitCmd], kKey_Wrapper_EnumValue1),
            GlobalEmvEnum_AmountInputType_0)
      << "an input type outside 0..2 is 0";
  // As when the amount entry has run after Init (its name used up): the
  // next request waits behind Init in its place rather than being refused.
  record->update([](EmvDeviceCmdFields& f) { f.deviceProductDict.erase(kKey_Wrapper_FunctionName); });
  facade->startEmv(1);
  const platform::Value saved = record->deviceProductDict()[kKey_CmdDataDictAfterInitCmd];
  // The option 1 is kept, unlike the 5 given to the audio reader, which became 0.
  EXPECT_EQ(platform::intOf(saved, "emvOption"), 1);
  EXPECT_EQ(platform::intOf(saved, "finalConfirmTimeout"), 30);
  EXPECT_EQ(facade->getApiBuildNumber().rfind("W113.", 0), 0u);
  // The pad's own core answers its state: idle when new, then waiting
  // while it awaits an answer. The work of the command just sent is let
  // finish first, so that none of it reaches the core (which claims the
  // hub when it is made) while the test changes the core's state.
  env.runUntilIdle();
  auto core = DireRuz0Controller::sharedController();
  // The facade does not pass on the global value but translates it: idle is 1 and waiting for a
  // response is 2.
  EXPECT_EQ(facade->getDireRuzControllerState(), 1);
  core->updateControllerState(GlobalEmvEnum_ControllerState_WaitingForResponse);
  EXPECT_EQ(facade->getDireRuzControllerState(), 2);
  // The core is shared, so it goes back to idle and the waiting state does not outlast this check.
  core->updateControllerState(GlobalEmvEnum_ControllerState_Idle);
}

}  // namespace
