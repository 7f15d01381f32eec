// The controller's operations against the simulated reader: the TLV body
// each sends, the refusals that send nothing, the operations handed to the
// old readers' cores and the re-entry by name after Init.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "readers/first_vendor/legacy/legacy_core.h"
#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

using Op = std::function<void(EmvDeviceController&)>;

class EmvOperationsTest : public EmvReaderTest {
 protected:
  void SetUp() override {
    EmvReaderTest::SetUp();
    // Every command is taken: the reader acknowledges with an empty result.
    for (const char* id : {"8100", "8200", "8114", "8214", "8254", "8108", "8206", "8218", "820C", "8238", "8000",
                           "8010", "8250", "8260", "8264", "8236", "8306", "8270", "8272", "823A", "8202", "822E",
                           "822A", "822C", "8104", "8234", "810E"}) {
      reader->firmware().replyTo(id, {{0x0001, 0, {}}});
    }
  }
  // The body the operation sends to a reader of that product.
  std::string bodyOf(const Op& op, const std::string& id) {
    const std::size_t before = heardCount(id);
    op(*controller);
    waitFor([&] { return heardCount(id) > before; }, 3);
    return sentBody(id);
  }
  // Runs the operation; whether the reader heard anything new.
  bool sendsNothing(const Op& op) {
    const std::size_t before = reader->firmware().heard().size();
    op(*controller);
    env.advance(1);
    env.runUntilIdle();
    return reader->firmware().heard().size() == before;
  }
  void readerOffers(int applications) {
    record->update([&](EmvDeviceCmdFields& f) { f.numOfApplicationList = applications; });
  }
};

TEST_F(EmvOperationsTest, CommandBodies) {
  identify();
  const struct {
    const char* what;
    Op op;
    const char* id;
    std::string body;
  } cases[] = {
      {"check card, nothing given", [](auto& c) { c.checkCard(platform::Value::object()); }, "8100",
       "DF390203E8DF0E0103DF60020120"},
      {"check card, mode 0", [](auto& c) { c.checkCard({{"checkCardMode", 0}}); }, "8100",
       "DF390203E8DF0E0103DF60020120"},
      {"check card, all of it",
       [](auto& c) {
         c.checkCard({{"checkCardMode", 1}, {"checkCardTimeout", 15}, {"orderID", "3031"}, {"randomNumber", "000001"},
                      {"pinEntryTimeout", 30}, {"requirePinEntry", false}});
       },
       "8100", "DF390203E8DF0E0101DF60020015DF21023031CA03000001DF61020030DF020100"},
      {"start forced online", [](auto& c) { c.startEmv({{"emvOption", 1}}); }, "8200", "DF390203E8DF200101"},
      {"start with the terminal time", [](auto& c) { c.startEmv({{"terminalTime", "150601123059"}}); }, "8200",
       "DF390203E8DF04060F06010C1E3B"},
      {"start, an unknown type", [](auto& c) { c.startEmv({{"transactionType", 7}}); }, "8200",
       "DF390203E89C0104"},
      {"terminal time", [](auto& c) { c.sendTerminalTime("150601123059"); }, "8114", "DF0406150601123059"},
      {"PIN bypassed", [](auto& c) { c.bypassPinEntry(); }, "8214", "DF2800"},
      {"PIN digits", [](auto& c) { c.sendPinEntryResult("1234"); }, "8214", "DF280401020304"},
      {"APDU padded", [](auto& c) { c.sendApdu({{kKey_Wrapper_EnumValue1, 2}, {kKey_Wrapper_StringData1, "00A4040000"}}); },
       "8254", "DF440101DF140500A4040000"},
      {"APDU with its length",
       [](auto& c) {
         c.sendApdu({{kKey_Wrapper_EnumValue1, 1}, {kKey_Wrapper_StringData1, "00A4040000"}, {kKey_Wrapper_IntValue1, 5}});
       },
       "8254", "DF440100DF43020005DF140500A4040000"},
      {"printing", [](auto& c) { c.startPrinting(2, 30, 60); }, "8108", "DF19020002DF6202001EDF6302003C"},
      {"online result", [](auto& c) { c.sendOnlineProcessResult("8A023035"); }, "8218", "DF3B048A023035"},
      {"key serial numbers", [](auto& c) { c.getKsn(); }, "8238", "DF0A0BDF05DF06DF07DF08DF31D8"},
      {"contactless on", [](auto& c) { c.powerOnNfc(""); }, "8260", "DF3300DF390203E8"},
      {"session key",
       [](auto& c) { c.injectSessionKey({{"encSK", std::string(32, 'A')}, {"kcv", "123456"}, {"index", 3}}); }, "8306",
       "DF470103DF4A10" + std::string(32, 'A') + "DF4B03123456"},
      {"PIN encrypted", [](auto& c) { c.encryptPin("1 2 3 4", "62 17"); }, "8236", "DF280401020304DF030436323137"},
      {"phone number", [](auto& c) { c.startGetPhoneNumber(); }, "823A", "DF66020120"},
      {"final confirmation refused", [](auto& c) { c.sendFinalConfirmResult(false); }, "822A", "DE0101"},
      {"card data", [](auto& c) { c.getEmvCardData({{"autoSelectApplication", true}, {"checkCardTimeout", 30}}); },
       "822E", "DF230101DF60020030"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bodyOf(c.op, c.id), c.body) << c.what;
    env.advance(0.3);
  }
}

TEST_F(EmvOperationsTest, ApplicationChoiceWithinTheListOfferedOnce) {
  identify();
  readerOffers(2);
  EXPECT_TRUE(sendsNothing([](auto& c) { c.selectApplication(2); }));
  EXPECT_EQ(lastError(), (std::pair<int, std::string>{47, "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06"}));
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  readerOffers(3);
  EXPECT_EQ(bodyOf([](auto& c) { c.selectApplication(2); }, "820C"), "DF240102");
  env.advance(0.3);
  EXPECT_TRUE(sendsNothing([](auto& c) { c.selectApplication(0); })) << "until the next list";
}

TEST_F(EmvOperationsTest, InputThatTheReaderCannotTakeIsRefusedAndNothingIsSent) {
  reader->firmware().setProduct("0201", "0200");
  identify();
  const std::string range = "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: ";
  const struct {
    const char* what;
    Op op;
    int error;
    std::string text;
  } cases[] = {
      {"PIN with a letter", [](auto& c) { c.sendPinEntryResult("12a4"); }, 46,
       "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric"},
      {"PIN of three digits", [](auto& c) { c.sendPinEntryResult("123"); }, 47,
       "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange"},
      {"terminal time of 11 digits", [](auto& c) { c.sendTerminalTime("15060112305"); }, 48,
       "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."},
      {"start with a bad terminal time", [](auto& c) { c.startEmv({{"terminalTime", "1506011230A9"}}); }, 48,
       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat"},
      {"odd online result", [](auto& c) { c.sendOnlineProcessResult("8A02303"); }, 48,
       "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format."},
      {"settings too long", [](auto& c) { c.updateTerminalSetting(std::string(241, 'A')); }, 47,
       "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes."},
      {"data not in blocks of 8", [](auto& c) { c.encryptData(std::string(24, '0')); }, 48,
       "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data must be multiple of 8."},
      {"session key of 40", [](auto& c) { c.injectSessionKey({{"encSK", std::string(40, 'A')}, {"kcv", "12"}}); }, 48,
       "ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK."},
      {"empty Vovod APDU", [](auto& c) { c.vovodExchangeApdu(""); }, 45,
       "GlobalEmvEnum_ErrorType_InvalidInput: Data cannot be empty."},
      {"Vovod entry of two texts", [](auto& c) { c.vovodBatchExchangeApdu({{"a", {"01", "20240101"}}}); }, 45,
       "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3."},
      // Values the reader's fields cannot carry.
      {"timeout 10000", [](auto& c) { c.checkCard({{"checkCardTimeout", 10000}}); }, 47,
       range + "Invalid checkCardTimeout."},
      {"timeout -1", [](auto& c) { c.startEmv({{"pinEntryTimeout", -1}}); }, 47, range + "Invalid pinEntryTimeout."},
      {"odd order identifier", [](auto& c) { c.checkCard({{"orderID", "303"}}); }, 48,
       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid orderID."},
      {"application -1", [](auto& c) { c.selectApplication(-1); }, 47,
       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06"},
      {"APDU length beyond two bytes",
       [](auto& c) { c.sendApdu({{kKey_Wrapper_StringData1, "00A4"}, {kKey_Wrapper_IntValue1, 70000}}); }, 47,
       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid APDU length."},
  };
  for (const auto& c : cases) {
    delegate->generic.clear();
    EXPECT_TRUE(sendsNothing(c.op)) << c.what;
    EXPECT_EQ(lastError(), (std::pair<int, std::string>{c.error, c.text})) << c.what;
  }
}

TEST_F(EmvOperationsTest, CancelsNameWhatTheyCancel) {
  identify();
  const struct {
    Op op;
    const char* body;
  } cases[] = {
      {[](auto& c) { c.cancelCheckCard(); }, "DF59028100"},
      {[](auto& c) { c.cancelSelectApplication(); }, "DF5902820C"},
      {[](auto& c) { c.cancelPinEntry(); }, "DF59028214"},
      {[](auto& c) { c.cancelSetAmount(); }, "DF59028206"},
      {[](auto& c) { c.disableInputAmount(); }, "DF59028202"},
      {[](auto& c) { c.cancelGetPhoneNumber(); }, "DF5902823A"},
  };
  for (const auto& c : cases) {
    const std::size_t before = heardCount("8010");
    c.op(*controller);
    ASSERT_TRUE(waitFor([&] { return heardCount("8010") > before; }, 3));
    EXPECT_EQ(sentBody("8010"), c.body);
    env.advance(0.3);
  }
  // After the PIN entry the host started itself, its own command.
  controller->startPinEntry();
  ASSERT_EQ(bodyOnceSent("8104"), "DF61020120");
  env.advance(0.3);
  controller->cancelPinEntry();
  ASSERT_TRUE(waitFor([&] { return sentBody("8010") == "DF59028104"; }, 3));
}

TEST_F(EmvOperationsTest, OperationAskedBeforeInitRunsWithItsInputAfterward) {
  controller->checkCard({{"checkCardTimeout", 25}});
  ASSERT_TRUE(waitFor([&] { return heardCount("8100") == 1; }, 5));
  EXPECT_EQ(reader->firmware().initCount(), 1);
  EXPECT_EQ(sentBody("8100"), "DF390203E8DF0E0103DF60020025");
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EmvOperationsTest, TheOldReadersCoresTakeTheOperations) {
  identify();
  for (const char* product : {"ProductID_OldFW_RezUzova", "ProductID_OldFW_DireRuz"}) {
    knowProduct(product);
    const std::size_t before = reader->firmware().heard().size();
    controller->getKsn();
    controller->checkCard(platform::Value::object());
    controller->startEmv({{"emvOption", 1}});
    controller->sendPinEntryResult("1234");
    controller->powerOnIcc();
    env.advance(1);
    EXPECT_EQ(reader->firmware().heard().size(), before) << product << ": nothing on the controller's own protocol";
    // The old audio reader's core took Get KSN, which waits for its answer:
    // the others are refused naming it.
    for (const std::string& call : delegate->calls) {
      if (call == "generic PS_onError:") continue;
      EXPECT_NE(call.find(" is refused: Get KSN waits for the reader's answer"), std::string::npos) << product << call;
    }
    delegate->calls.clear();
  }
}

TEST_F(EmvOperationsTest, AnOldReadersCoreResetsTheControllerThroughItsHook) {
  identify();
  ASSERT_FALSE(controller->isUnknownProduct());
  LegacyCoreHooks::resetUnifiedController();
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(record->currApiCore(), "EmvDevice");
}

TEST_F(EmvOperationsTest, PresenceAndDeviceInformationAskTheSameQuestion) {
  identify();
  controller->isDeviceHere();
  waitFor([&] { return !delegate->calls.empty(); }, 3);
  env.advance(0.3);
  controller->getDeviceInfo();
  waitFor([&] { return delegate->calls.size() >= 2; }, 3);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"generic PS_onReturnDeviceHere:", "generic PS_onReturnDeviceInfo:"}));
  EXPECT_EQ(sentBody("8000"), "DF0A17D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5D");
}

TEST_F(EmvOperationsTest, GenericFunction) {
  identify();
  EmvWrapper apdu;
  apdu.set(kKey_Wrapper_FunctionName, "sendApdu").set(kKey_Wrapper_StringData1, "00B0").set(kKey_Wrapper_EnumValue1, 2);
  EXPECT_TRUE(controller->genericEmvDeviceFunction(apdu).is_null());
  EXPECT_EQ(bodyOnceSent("8254"), "DF440101DF140200B0");
  EmvWrapper state;
  state.set(kKey_Wrapper_FunctionName, "getRezUzovaControllerState");
  EXPECT_TRUE(controller->genericEmvDeviceFunction(state).is_number());
  state.set(kKey_Wrapper_FunctionName, "getDireRuzControllerState");
  EXPECT_EQ(controller->genericEmvDeviceFunction(state), DireRuz0Controller::sharedController()->getDireRuzControllerState());
  state.set(kKey_Wrapper_FunctionName, "noSuchFunction");
  EXPECT_TRUE(controller->genericEmvDeviceFunction(state).is_null());
}

TEST_F(EmvOperationsTest, LargeDataGoesInBlocksOfTheReadersSize) {
  // The reader takes 40 bytes a frame: 30 of command data a block.
  reader->firmware().setProduct("0301", "0040");
  identify();
  controller->encryptData(std::string(64, '1'));
  ASSERT_TRUE(waitFor([&] { return !reader->firmware().joinedPhoneCommands().empty(); }, 5));
  const auto joined = reader->firmware().joinedPhoneCommands().back();
  EXPECT_EQ(platform::bytes::hexEncode(platform::bytes::ByteView(joined.data(), 2), true), "810E");
  // ID, status, length, DF39 (5 bytes), DF1E (3 and 32), CRC.
  EXPECT_EQ(joined.size(), 5u + 5u + 35u + 1u) << "the API command, whole";
}

TEST_F(EmvOperationsTest, SwipeNumberReadingEndsWithAnotherCardCheckAndWithAReset) {
  identify();
  const auto flag = [&] {
    return platform::boolOf(record->allCommandDataDict(), kKey_AllCommandData_IsGetMagStripeCardNumber);
  };
  controller->getMagStripeCardNumber();
  EXPECT_TRUE(flag());
  EXPECT_EQ(bodyOnceSent("8100"), "DF390203E8DF0E0101DF60020120DF020100");
  env.advance(0.5);
  controller->checkCard(platform::Value::object());
  EXPECT_FALSE(flag()) << "a card check of its own reads the card, not only its number";
  env.advance(0.5);
  controller->getMagStripeCardNumber();
  controller->resetEmvDeviceController();
  EXPECT_FALSE(flag());
}

}  // namespace
