/*
 * Checks how a reader is identified and what becomes of operations asked in the meantime. An
 * operation asked while the product is unknown waits behind Init and runs once the answer has
 * settled which core serves the reader: the controller's own, or one of the two for old readers. A
 * further request asked while one waits is refused with an error that names both. Between the
 * steps the shared record holds the product, the command in flight and the name of the waiting
 * operation, and the tests read and write these directly. The Bluetooth LE cases feed the hub's
 * dictionaries to onDataReceived by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "readers/first_vendor/emv/global/request_titles.h"
#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

TEST_F(EmvReaderTest, OperationOnAFreshControllerRunsAfterTheInitResult) {
  // Set before anything is sent, because the answer to Init carries the product.
  reader->firmware().setProduct("0301", "0200");
  reader->firmware().replyTo("8238", {ksnResult()});
  getKsn(*controller);
  const Calls calls = callsAfter(1);
  EXPECT_EQ(calls, (Calls{"generic PS_onReturnKsn:"}));
  EXPECT_EQ(reader->firmware().initCount(), 1);
  // Init is counted apart by initCount(), so this list holds the operation's own command alone.
  // The history below shows the order: the Init result came before the KSN result.
  EXPECT_EQ(reader->firmware().heardCommands(), (std::vector<std::string>{"8238"}));
  EXPECT_EQ(record->commandHistoryArray_Received(),
            (platform::Value{"DeviceResult_Init_0x5001", "DeviceResult_GetKsn_0x0239"}));
  EXPECT_EQ(platform::stringOf(record->deviceProductDict(), kKey_deviceProductDict_deviceProductID), "0301");
}

// Two requests asked in one step of a known reader's controller, before
// any frame has left: the first is taken and waited for at once, the second
// is refused naming both, in the names their caller gave them, and the
// first is answered. A third asked once the answer is handed on goes.
TEST_F(EmvReaderTest, ASecondRequestBeforeTheFirstsFrameLeftIsRefusedNamingBoth) {
  reader->firmware().setProduct("0301", "0200");
  reader->firmware().replyTo("8238", {ksnResult()});
  identify();
  {
    // The name given here lasts as long as this object, so the braces keep it from covering the
    // next request too.
    const EmvRequestAskedAs named("Get KSN");
    getKsn(*controller);
  }
  // Checked without moving time on. If the state changed only when the frame left, the second
  // request below would slip through.
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateWaitingForResponse)
      << "waiting from the moment it is taken";
  {
    const EmvRequestAskedAs named("Get Device Info");
    controller->getDeviceInfo();
  }
  const auto [type, text] = lastError();
  EXPECT_EQ(type, GlobalEmvEnum_ErrorType_IllegalStateException);
  EXPECT_EQ(text, "Get Device Info is refused: Get KSN waits for the reader's answer");
  const Calls calls = callsAfter(2);
  // Searched for instead of compared, because the calls of the refusal are in the same list.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "generic PS_onReturnKsn:"), calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_EQ(reader->firmware().heardCommands(), (std::vector<std::string>{"8238"}));
  getKsn(*controller);
  EXPECT_TRUE(waitFor([&] { return heardCount("8238") == 2; }));
}

// An operation that finds its input wrong after it was let through sends
// nothing and holds nothing: the next request goes.
TEST_F(EmvReaderTest, ARequestThatSendsNothingLetsTheNextGo) {
  reader->firmware().setProduct("0301", "0200");
  reader->firmware().replyTo("8238", {ksnResult()});
  identify();
  // The text cannot be read as a time, which the operation notices only after it has been let
  // through. Both the waiting state and the hold on the reader must then be given up, or every
  // later request would be refused.
  controller->sendTerminalTime("not a time");
  env.runUntilIdle();
  EXPECT_NE(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateWaitingForResponse);
  EXPECT_FALSE(controller->holdsReader());
  getKsn(*controller);
  EXPECT_TRUE(waitFor([&] { return heardCount("8238") == 1; }));
}

// Two requests asked at once on a fresh controller: the first waits behind
// Init and is answered; the second, asked while it waits, is refused with
// an error naming it, and nothing of it is sent.
TEST_F(EmvReaderTest, SecondRequestAskedWhileOneWaitsBehindInitIsRefusedByName) {
  reader->firmware().setProduct("0301", "0200");
  reader->firmware().replyTo("8238", {ksnResult()});
  // There is no identify() here, so the first request sets off Init and waits behind it.
  getKsn(*controller);
  controller->getDeviceInfo();
  // Three calls: the KSN result in its generic form, and the refusal in the generic and the typed
  // form.
  const Calls calls = callsAfter(3);
  EXPECT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "generic PS_onReturnKsn:"), calls.end())
      << ::testing::PrintToString(calls);
  const auto [type, text] = lastError();
  EXPECT_EQ(type, GlobalEmvEnum_ErrorType_IllegalStateException);
  // Nobody has named the requests here, so the controller's own titles appear: "Device Info", not
  // "Get Device Info" as in the test above. The reason differs as well, since the first request
  // still waits for Init and not for its own answer.
  EXPECT_EQ(text, "Device Info is refused: Get KSN waits for the reader to answer Init");
  EXPECT_EQ(reader->firmware().initCount(), 1);
  EXPECT_EQ(reader->firmware().heardCommands(), (std::vector<std::string>{"8238"}));

  // The refusal leaves the controller free: a request asked next goes out.
  getKsn(*controller);
  // The result of the wait is left unchecked because the comparison below shows the actual count
  // when it fails.
  waitFor([&] { return heardCount("8238") == 2; });
  EXPECT_EQ(heardCount("8238"), 2u);
}

}  // namespace

namespace {

TEST_F(EmvReaderTest, OldAudioReaderIsHandedToItsCoreWithTheAmountGivenBefore) {
  reader->firmware().setGeneration(sim::EmvReaderFirmware::Generation::Old);
  const platform::Value preset{{"amount", "12.00"}, {"currencyCode", "156"}};
  // Stored before the reader is known. The amount has to outlast the detection and reach the core
  // that the reader turns out to need.
  record->update([&](EmvDeviceCmdFields& f) { f.amountDataDict[kKey_AmountDataDict_PresetAmountDict] = preset; });
  std::vector<platform::Value> ran;
  // Registered under the name the request is saved with, so that the test sees whether, how often
  // and with which input the operation runs after the detection.
  controller->setDeferredOperation("checkCard:", [&](EmvDeviceController&, const platform::Value& input) {
    ran.push_back(input);
  });
  const platform::Value input{{"checkCardMode", 3}};
  // False tells the caller to stop here. The call has saved the command, the operation's name and
  // its input, and has started the detection that later runs the operation.
  ASSERT_FALSE(controller->isAllowToSendCommand("HostCmd_CheckCardMode_0x8100", "checkCard:", input));
  ASSERT_TRUE(waitFor([&] { return !controller->isUnknownProduct(); }));
  // The product is known slightly before the handover is complete, so the queued rest has to run
  // before the core is looked at.
  env.advance(0.1);
  env.runUntilIdle();

  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreRezUzova0);
  EXPECT_EQ(record->currApiCore(), "RezUzova0");
  auto hub = GA_GenericAudioController::sharedController();
  EXPECT_EQ(hub->objClientCode(), RezUzova0Controller::kClientCode);
  // Handed over as every amount is: the transaction type in the core's numbering (goods).
  platform::Value handedOver = preset;
  // The preset has no transaction type. The handover adds one, so the amount in the core is the
  // preset plus this entry.
  handedOver["transactionType"] = GlobalEmvEnum_TransactionType_0;
  EXPECT_EQ(RezUzova0Controller::sharedController()->presetAmount(), handedOver);
  EXPECT_EQ(RezUzova0Controller::sharedController()->getControllerState(), RezUzova0Controller::kStateIdle);
  EXPECT_EQ(ran, (std::vector<platform::Value>{input})) << "the card check runs once, with its input";
  EXPECT_TRUE(delegate->calls.empty());
  // The saved command stays; the operation's name is used up.
  const platform::Value product = record->deviceProductDict();
  EXPECT_FALSE(product.contains(kKey_Wrapper_FunctionName));
  EXPECT_EQ(product[kKey_CmdNameAfterInitCmd], "HostCmd_CheckCardMode_0x8100");
}

TEST_F(EmvReaderTest, OldProtocolFrameWhileAnotherCommandIsInFlightIsIgnored) {
  identify();
  // An empty list of answers keeps the command in flight, which is the state this test needs.
  reader->firmware().replyTo("8238", {});
  getKsn(*controller);
  ASSERT_TRUE(waitFor([&] { return !reader->firmware().heardCommands().empty(); }));
  // During detection an old-protocol frame can lead to another core. Here the reader is already
  // identified and a command waits, so the frame must change neither the core nor the wait.
  reader->firmware().sendRaw({0x51, 0x00, 0x00, 0x00, 0x00});
  env.advance(0.5);
  env.runUntilIdle();
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreEmvDevice);
  // The timer kept running: the command is sent again.
  ASSERT_TRUE(waitFor([&] { return reader->firmware().heardCommands().size() == 2; }, 3));
}

TEST_F(EmvReaderTest, DeferredOperationWithoutARegisteredNameDoesNothing) {
  identify();
  // The name is put in by hand, as if an operation had been saved that nobody registered. It must
  // be removed all the same, or it would be tried again after the next Init.
  record->update([](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_Wrapper_FunctionName] = "noSuchOperation"; });
  controller->continuePreviousCommandAfterInit("test");
  env.advance(0.2);
  env.runUntilIdle();
  EXPECT_FALSE(record->deviceProductDict().contains(kKey_Wrapper_FunctionName));
  EXPECT_TRUE(reader->firmware().heardCommands().empty());
  EXPECT_TRUE(delegate->calls.empty());
}

// The hub's dictionaries of the Bluetooth LE start-up, fed as the hub
// would: the controller in Bluetooth LE mode with no link.
class EmvBluetoothDetectionTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    // The mode is set after the base class has made the controller. There is no link, so the tests
    // supply the reader's answers themselves.
    controller->setCommMode(EmvDeviceController::kModeBTv4);
  }
  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
};

TEST_F(EmvBluetoothDetectionTest, StartUpAnswerThenInitResultAnnouncesTheConnection) {
  controller->onDataReceived(platform::Value{{"SwitchAPI_isBT0x66StartUpResponse", true}});
  env.runUntilIdle();
  // Init is now in flight, and the flag marks it as part of the Bluetooth handshake. As long as
  // the flag stands, other requests are refused.
  platform::Value inFlight = record->allCommandDataDict();
  EXPECT_EQ(inFlight["apiCommandName"], "HostCmd_Init_0x50");
  EXPECT_EQ(inFlight[kKey_AllCommandData_IsCalledInit0x50AfterBT0x55], true);
  // Other requests wait for the end of the handshake.
  EXPECT_FALSE(controller->isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", platform::Value::object()));

  const platform::bytes::Bytes body = sim::emvReaderTlv({{"D3", {0x03, 0x01}}, {"DF3A", {0x02, 0x00}}});
  // The Init answer is handed over directly: D3 carries the product 0301 and DF3A the block size
  // 0200. It ends the handshake, so the flag goes and only now is the connection announced.
  controller->decodeTlvCommandFormat(
      platform::Value{{"apiCommandID", "5001"}, {"apiCommandData", platform::makeData(body)}});
  env.runUntilIdle();
  EXPECT_FALSE(record->allCommandDataDict().contains(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55));
  // The first two entries come from the request refused above, the other three from the
  // connection.
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"generic PS_onError:",
                                      "error 7 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed.",
                                      "generic PS_onBTv4Connected:", "btv4Connected", "btv4ConnectedWith"}));
  EXPECT_EQ(platform::stringOf(record->deviceProductDict(), kKey_deviceProductDict_FirmwareMaxReceiveBlockSize), "0200");
  EXPECT_TRUE(controller->isDireRuz()) << "product 0301";
}

TEST_F(EmvBluetoothDetectionTest, OldPinPadIsHandedToItsCore) {
  controller->onDataReceived(platform::Value{{"SwitchAPI_isBT0x66StartUpResponse", true}});
  // The notice of old firmware arrives instead of an Init answer. It ends the handshake as well,
  // but by handing over to the old core, which takes on the Bluetooth mode. The delegate hears of
  // neither a connection nor an error.
  controller->onDataReceived(platform::Value{{"SwitchAPI_isReceivedOldFirmwareCommand", true}});
  env.runUntilIdle();
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
  EXPECT_EQ(record->currApiCore(), "DireRuz0");
  EXPECT_EQ(GA_GenericAudioController::sharedController()->objClientCode(), DireRuz0Controller::kClientCode);
  auto core = DireRuz0Controller::sharedController();
  EXPECT_EQ(core->communicationMode(), EmvDeviceController::kModeBTv4);
  EXPECT_EQ(core->getControllerState(), DireRuz0Controller::kStateIdle);
  EXPECT_FALSE(record->allCommandDataDict().contains(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55));
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EmvControllerTest, ProductIdsAndCores) {
  // The core and isDireRuz() are separate questions: 0301 and 0501 count as DireRuz and still stay
  // with the controller's own core. Only the two ProductID_OldFW_ texts lead to another core,
  // while "0" and the empty text fall back to the own one.
  const struct {
    const char* id;
    int core;
    bool direRuz;
  } cases[] = {
      {"ProductID_OldFW_DireRuz", EmvDeviceController::kApiCoreDireRuz0, true},
      {"ProductID_OldFW_RezUzova", EmvDeviceController::kApiCoreRezUzova0, false},
      {"0301", EmvDeviceController::kApiCoreEmvDevice, true},
      {"0501", EmvDeviceController::kApiCoreEmvDevice, true},
      {"0401", EmvDeviceController::kApiCoreEmvDevice, false},
      {"0", EmvDeviceController::kApiCoreEmvDevice, false},
      {"", EmvDeviceController::kApiCoreEmvDevice, false},
  };
  for (const auto& c : cases) {
    knowProduct(c.id);
    EXPECT_EQ(controller->getApiCoreFormat(), c.core) << c.id;
    EXPECT_EQ(controller->isDireRuz(), c.direRuz) << c.id;
  }
}

TEST_F(EmvControllerTest, LogChannelFlagIsLostWithAReset) {
  auto record = EmvDevice_CmdTempData::sharedInstance();
  // The flag is kept in the product dictionary, which a reset empties. Whoever needs it must set
  // it again after each reset.
  controller->setLogChannelCommand(true);
  EXPECT_EQ(record->deviceProductDict()[kKey_deviceProductDict_IsLogChannelCommand], true);
  controller->resetEmvDeviceController();
  EXPECT_FALSE(record->deviceProductDict().contains(kKey_deviceProductDict_IsLogChannelCommand));
}

}  // namespace
