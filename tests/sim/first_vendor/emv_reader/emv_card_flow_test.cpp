// What the simulated EMV readers play for the reader consoles, heard by the
// real unified controller: the amount typed on the PIN pad's keypad, a
// swiped card's service code, the PIN of a swiped card taken on the pad,
// and the audio reader's chip transaction ending as the online result says.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"

namespace {

// Runs the clocks until `done` holds or `seconds` of virtual time pass.
bool runUntil(platform::TestEnvironment& env, const std::function<bool()>& done, double seconds) {
  // The tasks already due run before each look at `done`, so a condition that holds at the start
  // costs no virtual time. A limit of 3 seconds gives about sixty looks, one every 0.05 seconds.
  for (double t = 0; t < seconds; t += 0.05) {
    env.runUntilIdle();
    if (done()) return true;
    env.advance(0.05);
  }
  env.runUntilIdle();
  // The last step of the clock may have released the awaited event, so the condition is tested
  // once more after the loop.
  return done();
}

// The generic callbacks of that name ("PS_onReturnAmount:") the delegate got.
std::vector<EmvWrapper> genericNamed(const EmvRecordingDelegate& delegate, const std::string& name) {
  // The callbacks are copied out in the order they came, so front() is the earliest one since the
  // delegate's list was last cleared. An entry with no name, or with one that is not a string, is
  // passed over.
  std::vector<EmvWrapper> out;
  for (const auto& d : delegate.generic) {
    const platform::Value* callback = d.find(kKey_Wrapper_CallbackName);
    if (callback && callback->is_string() && callback->get<std::string>() == name) out.push_back(d);
  }
  return out;
}

// The PIN pad in range, connected to the controller.
class PadPlaysTest : public EmvControllerTest {
 protected:
  // Powers the pad, finds it by name and connects, waiting in virtual time after each request. A
  // failed ASSERT here leaves SetUp early and the test body does not run, so the tests can count
  // on a connected pad.
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->switchOn();
    env.runUntilIdle();
    controller->scanBTv4({"DireRuz"});
    // This must stop the setup on failure, because front() below needs at least one found
    // peripheral.
    ASSERT_TRUE(runUntil(env, [&] { return !delegate->foundPeripherals.empty(); }, 3));
    controller->connectBTv4(delegate->foundPeripherals.front());
    ASSERT_TRUE(runUntil(env, [&] { return called("btv4ConnectedWith"); }, 5))
        << ::testing::PrintToString(delegate->calls);
    // The link settles.
    runUntil(env, [] { return false; }, 0.5);
    // The callbacks of scanning and connecting are dropped, so that a test sees only what it
    // caused itself.
    delegate->calls.clear();
    delegate->generic.clear();
  }
  void TearDown() override {
    pad->switchOff();
    EmvControllerTest::TearDown();
  }
  // Compares the whole recorded text, arguments included: "amount 123.45 840" does not match the
  // same amount with another currency.
  bool called(const std::string& call) const {
    return std::find(delegate->calls.begin(), delegate->calls.end(), call) != delegate->calls.end();
  }
  // The card data of the check-card result that a swipe of `card` brings.
  platform::Value swipedCardData(const sim::EmvTestCard& card) {
    // Results of an earlier swipe must go first, or the wait below would end at once and return
    // the previous card's data.
    delegate->generic.clear();
    controller->checkCard(platform::Value{{"checkCardMode", 0}});
    // The request has to reach the pad before the swipe. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(runUntil(env, [&] { return pad->cards().waitsForCard(); }, 3));
    pad->cards().swipe(card);
    EXPECT_TRUE(runUntil(env, [&] { return !genericNamed(*delegate, "PS_onReturnCheckCardResult:").empty(); }, 3));
    const auto results = genericNamed(*delegate, "PS_onReturnCheckCardResult:");
    return results.empty() ? platform::Value() : getDictData_DictData(results.front());
  }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
};

// The keys give the amount in the currency's smallest unit, and the currency code sets the
// decimals. With 840, 12345 becomes 123.45; with 156, a single 5 is filled up to 0.05; with 392,
// which has no decimals, 500 stays 500.
TEST_F(PadPlaysTest, TheAmountTypedOnTheKeypadIsReportedWithTheCurrencyThePhoneGave) {
  const struct {
    const char* currencyCode;
    const char* typed;
    const char* reported;  // the controller's amount callback
    const char* shown;     // the pad's display afterwards
  } cases[] = {
      {"840", "12345", "amount 123.45 840", "金额: S? 123.45"},
      {"156", "5", "amount 0.05 156", "金额: S? 0.05"},
      {"392", "500", "amount 500 392", "金额: S? 500"},
  };
  for (const auto& c : cases) {
    delegate->calls.clear();
    delegate->generic.clear();
    // The PIN-pad console's currency characters: S, a currency sign and a blank.
    controller->enableInputAmount(c.currencyCode, platform::Value::array({18, 37, 26}));
    const auto enabledYet = [&] { return !genericNamed(*delegate, "PS_onReturnEnableInputAmountResult:").empty(); };
    ASSERT_TRUE(runUntil(env, enabledYet, 3))
        << c.currencyCode << "\n" << ::testing::PrintToString(delegate->calls);
    // The phone has been told that entry is enabled, and the pad itself must now be in that state,
    // with its prompt and an amount line still without digits.
    EXPECT_TRUE(pad->cards().takesAmount());
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"请输入金额", "S? "}));
    const auto enabled = genericNamed(*delegate, "PS_onReturnEnableInputAmountResult:");
    ASSERT_EQ(enabled.size(), 1u) << ::testing::PrintToString(delegate->calls);
    EXPECT_TRUE(getDictData_BoolValue(enabled.front()));

    pad->cards().padTypeAmount(c.typed);
    EXPECT_TRUE(runUntil(env, [&] { return called(c.reported); }, 3))
        << c.typed << "\n" << ::testing::PrintToString(delegate->calls);
    // One typed amount ends the entry, which is why every case enables it again.
    EXPECT_FALSE(pad->cards().takesAmount());
    EXPECT_EQ(pad->cards().display(), std::vector<std::string>{c.shown});
  }
}

// Nothing clears the recorded callbacks within this test, so the single check for an empty list
// covers both the keys typed before entry was enabled and the refused ones after it.
TEST_F(PadPlaysTest, KeysThatAreNoAmountOrComeUnaskedReportNothing) {
  pad->cards().padTypeAmount("12345");
  controller->enableInputAmount("840", platform::Value::array({18, 37, 26}));
  ASSERT_TRUE(runUntil(env, [&] { return pad->cards().takesAmount(); }, 3));
  for (const char* typed : {"", "12.50", "1234567890123"}) pad->cards().padTypeAmount(typed);
  // A condition that never holds turns runUntil() into a plain wait, giving a wrong report one
  // virtual second to arrive.
  runUntil(env, [] { return false; }, 1);
  EXPECT_TRUE(genericNamed(*delegate, "PS_onReturnAmount:").empty()) << ::testing::PrintToString(delegate->calls);
  EXPECT_TRUE(pad->cards().takesAmount()) << "still waits for an amount";

  // The phone takes amount entry back.
  controller->disableInputAmount();
  // The request has to travel to the pad first, so its state is polled, not read at once.
  EXPECT_TRUE(runUntil(env, [&] { return !pad->cards().takesAmount(); }, 3));
  EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"}));
}

// The code is reported as the stripe holds it: the two-digit 22 is neither padded nor rejected.
// The masked number keeps its first six and last four digits whatever the service code is.
TEST_F(PadPlaysTest, ASwipedCardReportsItsServiceCode) {
  const struct {
    const char* serviceCode;
    const char* reported;
  } cases[] = {{"220", "220"}, {"201", "201"}, {"22", "22"}, {"", ""}};
  for (const auto& c : cases) {
    // Each case starts from a fresh stripe card, so only the service code differs.
    sim::EmvTestCard card = sim::emvStripeCard();
    card.serviceCode = c.serviceCode;
    const platform::Value data = swipedCardData(card);
    EXPECT_EQ(platform::stringOf(data, "serviceCode"), c.reported) << data.dump();
    EXPECT_EQ(platform::stringOf(data, "maskedPAN"), "622202XXXXXXXXX0123") << data.dump();
  }
  EXPECT_EQ(sim::EmvTestCard{}.serviceCode, "201") << "a card's service code unless told otherwise";
}

// Both ways out of PIN entry are played, keys and time-out. Each must bring one kind of result and
// return the pad to its idle display.
TEST_F(PadPlaysTest, TheSwipedCardsPinIsTakenOnThePadOnceThePhoneStartsPinEntry) {
  const struct {
    const char* what;
    std::function<void(sim::EmvCardFlow&)> play;
    int result;  // the controller's PIN-entry result
    const char* pinTaken;
  } cases[] = {
      {"keys", [](sim::EmvCardFlow& cards) { cards.padKeys("2468"); }, GlobalEmvEnum_PinEntryResult_PinEntered, "2468"},
      {"time-out", [](sim::EmvCardFlow& cards) { cards.timeOut(); }, GlobalEmvEnum_PinEntryResult_Timeout, ""},
  };
  for (const auto& c : cases) {
    sim::EmvTestCard card = sim::emvStripeCard();
    card.serviceCode = "220";
    // The call is made for the swipe alone and its card data is not needed: PIN entry here follows
    // a swiped card.
    swipedCardData(card);
    EXPECT_FALSE(pad->cards().takesPin()) << "a swipe alone asks for no PIN";
    delegate->generic.clear();
    controller->startPinEntry();
    // The keys or the time-out may be played only once the pad asks for the PIN.
    ASSERT_TRUE(runUntil(env, [&] { return pad->cards().takesPin(); }, 3)) << c.what;
    EXPECT_EQ(pad->cards().display(), std::vector<std::string>{"请输入密码"});

    c.play(pad->cards());
    ASSERT_TRUE(runUntil(env, [&] { return !genericNamed(*delegate, "PS_onReturnPinEntryResult:").empty(); }, 3))
        << c.what << "\n" << ::testing::PrintToString(delegate->calls);
    const EmvWrapper result = genericNamed(*delegate, "PS_onReturnPinEntryResult:").front();
    EXPECT_EQ(getDictData_GlobalEmvEnum(result, kKey_Wrapper_EnumValue1), c.result) << c.what;
    // A case that names a PIN expects a block of 16 characters and the second string with it; a
    // case without one expects both to be missing.
    const bool entered = *c.pinTaken != '\0';
    const std::string block = getDictData_StringData(result, kKey_Wrapper_StringData1);
    EXPECT_EQ(block.size(), entered ? 16u : 0u) << c.what << ": " << block;
    EXPECT_EQ(block.find("2468"), std::string::npos) << "the block hides the PIN";
    EXPECT_EQ(getDictData_StringData(result, kKey_Wrapper_StringData2), entered ? "FFFF9876543210A00001" : "");
    EXPECT_EQ(pad->cards().lastPin(), c.pinTaken);
    EXPECT_FALSE(pad->cards().takesPin()) << c.what;
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"})) << c.what;
  }
}

// The audio reader in the jack runs a chip card's transaction with the
// controller answering each of its requests.
class AudioReaderPlaysTest : public EmvReaderTest {
 protected:
  bool calledGeneric(const std::string& name) { return !genericNamed(*delegate, name).empty(); }
  // Waits for the reader's request, then answers it.
  void answer(const std::string& request, const std::function<void()>& reply) {
    // A failed ASSERT leaves only this helper: the reply is not sent, but the calling test goes on
    // to its next step.
    ASSERT_TRUE(waitFor([&] { return calledGeneric(request); }, 5))
        << request << "\n" << ::testing::PrintToString(delegate->calls);
    reply();
  }
};

// Runs two whole transactions that differ in the last byte of the online result, 30 against 35,
// and that alone changes the ending from 0 to 2.
TEST_F(AudioReaderPlaysTest, TheChipTransactionEndsAsTheOnlineResultSays) {
  identify();
  const struct {
    const char* onlineResult;
    const char* ending;  // the controller's transaction result: 0 approved, 2 declined
  } cases[] = {{"8A023030", "transaction 0 {}"}, {"8A023035", "transaction 2 {}"}};
  // The card is inserted once and stays in for both transactions.
  reader->cards().insert(sim::emvChipCard());
  for (const auto& c : cases) {
    // Without this the second transaction would find the requests of the first still recorded, and
    // answer() would reply before the reader had asked.
    delegate->calls.clear();
    delegate->generic.clear();
    controller->startEmvWithData(platform::Value{{"emvOption", 0}, {"checkCardTimeout", 30}, {"setAmountTimeout", 30},
                                                 {"selectApplicationTimeout", 30}, {"finalConfirmTimeout", 30},
                                                 {"pinEntryTimeout", 30}, {"onlineProcessTimeout", 30}});
    // The requests are answered in the order the reader makes them: amount, PIN, final
    // confirmation, online result. Each reply lets the transaction move on to the next request.
    answer("PS_onRequestSetAmount:", [&] {
      EXPECT_TRUE(controller->setAmount(platform::Value{
          {"amount", "12.50"}, {"cashbackAmount", ""}, {"currencyCode", "156"}, {"transactionType", 0}}));
    });
    answer("PS_onRequestPinEntry:", [&] { controller->sendPinEntryResult("3619"); });
    answer("PS_onRequestFinalConfirm:", [&] { controller->sendFinalConfirmResult(true); });
    answer("PS_onRequestOnlineProcess:", [&] { controller->sendOnlineProcessResult(c.onlineResult); });
    // Counting exactly one ending, where a mere search would do for presence, also turns down an
    // ending already reported twice.
    EXPECT_TRUE(waitFor([&] { return std::count(delegate->calls.begin(), delegate->calls.end(), c.ending) == 1; }, 5))
        << c.onlineResult << "\n" << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(reader->cards().lastOnlineResult(), c.onlineResult);
    EXPECT_EQ(reader->cards().lastAmount(), "12.50");
    EXPECT_FALSE(reader->cards().inTransaction());
  }
}

}  // namespace
