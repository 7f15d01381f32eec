// The send engine in virtual time against the simulated old-firmware
// reader: acknowledgements, resends with their budgets and audio restarts,
// the final time-outs, the card wait and the output frequencies.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using RezEngineTest = RezCoreTest;

// When the reader heard each command of that ID.
std::vector<double> heardTimes(const sim::OldAudioFirmware& firmware, int id) {
  // Resends are listed too, in the order heard, so the gaps between neighbours show the engine's
  // waits.
  std::vector<double> times;
  for (const auto& h : firmware.heardCommands()) {
    if (h.id == id) times.push_back(h.at);
  }
  return times;
}

TEST_F(RezEngineTest, KsnIsAskedAndReported) {
  Bytes ksn(52);
  // Each byte holds its own index, so a reported field shows where it was cut from: the csn below,
  // 2A to 33, is bytes 42 to 51, the last ten.
  for (std::size_t i = 0; i < ksn.size(); ++i) ksn[i] = static_cast<std::uint8_t>(i);
  firmware().replyTo(0x2A, {{0x2B, ksn}});
  core->getKsn();
  EXPECT_EQ(callsAfter(1), (Calls{"ksn"}));
  EXPECT_EQ(heardIDs(), (std::vector<int>{0x2A}));
  EXPECT_EQ(lastHeard(0x2A), Bytes{0x10});
  // The reader's result was acknowledged with its own ID.
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 2B 00"}));
  EXPECT_EQ(platform::stringOf(delegate->lastDict, "csn"), "2A2B2C2D2E2F30313233");
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

// Two resends follow the first transmission, and the check after the last one reports the error.
TEST_F(RezEngineTest, UnansweredKsnGoesThreeTimesThenTheReaderDoesNotRespond) {
  leaveUnanswered(10);
  core->getKsn();
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }, 5));
  EXPECT_EQ(delegate->calls, (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));
  const std::vector<double> sent = heardTimes(firmware(), 0x2A);
  ASSERT_EQ(sent.size(), 3u);
  // Each check comes s + 0.4 s after the first transmission began; a
  // resend leaves 0.12 s after its check.
  const double wait = hub()->getSignalPlayingTime() + 0.4;
  EXPECT_NEAR(sent[1] - sent[0], wait + 0.12, 0.03);
  // Both of these are resends and left equally late after their checks, so the 0.12 s cancels out
  // and the plain wait remains.
  EXPECT_NEAR(sent[2] - sent[1], wait, 0.03);
  EXPECT_GT(delegate->at[0] - sent[2], 0);
  // The final check is one wait after the previous check, but the last resend left 0.12 s after
  // that one, so the error follows it by slightly less than a full wait.
  EXPECT_LT(delegate->at[0] - sent[2], wait);
  EXPECT_EQ(firmware().heardCommands()[1].flag, 0x01) << "a resend says so in its flag byte";
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "") << "the command is forgotten";
}

// Six resends plus the first transmission make seven. The wait for this command is 0.9 s on top of
// the playing time, not the 0.4 s of the serial number command.
TEST_F(RezEngineTest, BudgetOfSixGivesSevenTransmissions) {
  leaveUnanswered(100);
  core->powerOffIcc();
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }, 20));
  EXPECT_EQ(delegate->calls, (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));
  const std::vector<double> sent = heardTimes(firmware(), 0x28);
  ASSERT_EQ(sent.size(), 7u);
  const double wait = hub()->getSignalPlayingTime() + 0.9;
  // The loop starts at the second resend because the gap before the first one is longer by the
  // 0.12 s delay.
  for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_NEAR(sent[i] - sent[i - 1], wait, 0.03) << i;
}

TEST_F(RezEngineTest, AudioIsRestartedBeforeTheFourthResend) {
  leaveUnanswered(100);
  core->powerOffIcc();
  ASSERT_TRUE(waitForCommand(0x28));
  const double first = heardTimes(firmware(), 0x28)[0];
  const double wait = hub()->getSignalPlayingTime() + 0.9;
  // The audio path dies after the first transmission: the reader hears
  // nothing more until the restart at the fourth check.
  hub()->objAudioPlayerAndRecorder()->stopPlayerAndRecorderAndReset();
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }, 20));
  const std::vector<double> sent = heardTimes(firmware(), 0x28);
  // Resends one to three are lost on the dead path; the first transmission and resends four to six
  // are heard, which makes four.
  ASSERT_GE(sent.size(), 4u);
  // The second command heard is really the fourth resend, so it comes about four waits after the
  // first; the 0.1 s is tolerance.
  EXPECT_GT(sent[1] - first, 4 * wait - 0.1);
  EXPECT_EQ(delegate->calls, (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));

}

TEST_F(RezEngineTest, FinalTimeoutRestartsTheAudio) {
  // Exactly the seven transmissions of the first command go unanswered, so the eighth, which
  // belongs to the next command, gets its reply.
  leaveUnanswered(7);
  core->powerOffIcc();
  ASSERT_TRUE(waitForCommand(0x28, 7, 20));
  // The path dies after the last resend: the restart at the final
  // time-out brings it back for the next command.
  hub()->objAudioPlayerAndRecorder()->stopPlayerAndRecorderAndReset();
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }, 5));
  firmware().replyTo(0x28, {{0x29, {0x00}}});
  core->powerOffIcc();
  // The delegate's list is not cleared in between, so the earlier error comes before the new
  // result.
  EXPECT_EQ(callsAfter(2, 0.5, 2),
            (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond", "powerOffIcc YES"}));
  EXPECT_EQ(firmware().timesHeard(0x28), 8);
}

// The probe uses the device information command, but its silence is reported as a plain NO instead
// of a communication error.
TEST_F(RezEngineTest, PresenceProbeWithoutAnswerSaysTheReaderIsNotThere) {
  leaveUnanswered(10);
  core->isDeviceHere();
  EXPECT_EQ(callsAfter(1, 2), (Calls{"deviceHere NO"}));
  EXPECT_EQ(firmware().timesHeard(0x08), 3) << "two resends while probing";
  EXPECT_FALSE(record()->get(&RezUzova0CmdFields::isGettingProductInfo));
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

// The preset amount must not survive a cancel, even one the reader never answered, or it could be
// carried into a later transaction.
TEST_F(RezEngineTest, UnansweredCancelReportsNoAndDropsThePresetAmount) {
  const platform::Value amount{{"amount", "12.00"}, {"currencyCode", "156"}, {"transactionType", 88}};
  ASSERT_TRUE(core->setAmount(amount));
  ASSERT_EQ(core->presetAmount(), amount);
  leaveUnanswered(10);
  core->cancelCheckCard();
  // Seven transmissions with their waits have to fit in, hence the 20 s limit instead of the usual
  // 10.
  EXPECT_EQ(callsAfter(1, 0.5, 20), (Calls{"cancelCheckCard NO"}));
  EXPECT_EQ(firmware().timesHeard(0x7E), 7);
  EXPECT_EQ(core->presetAmount(), platform::Value::object());
}

TEST_F(RezEngineTest, CardWaitEndsAtTheTimeoutAndTenSecondsWithoutResend) {
  core->checkCard(platform::Value{{"checkCardTimeout", 5}});
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }));
  ASSERT_EQ(delegate->calls, (Calls{"waitingForCard"}));
  const double waiting = delegate->at[0];
  ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 2; }, 20));
  EXPECT_EQ(delegate->calls[1], "error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
  // The 5 s card timeout plus 10 s more make 15, counted from the waiting report and not from the
  // call.
  EXPECT_NEAR(delegate->at[1] - waiting, 15, 0.05);
  // The reader took the command, so the long silence afterwards must not send it again.
  EXPECT_EQ(firmware().timesHeard(0x7A), 1);
}

TEST_F(RezEngineTest, FelicaAndFastContactlessGoAtTheHighRate) {
  leaveUnanswered(10);
  core->readFelicaCardData("0102");
  ASSERT_TRUE(waitForCommand(0x3C));
  core->nfcDataExchange("0102", 2);
  ASSERT_TRUE(waitForCommand(0x3E));
  const auto rates = reader->heardRates();
  // Both rates are read before a resend is due; a later look would also find the resends.
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0], (std::pair<std::uint8_t, double>{0x3C, 11025}));
  EXPECT_EQ(rates[1], (std::pair<std::uint8_t, double>{0x3E, 11025}));
  // Their resends go at 3000 Hz.
  ASSERT_TRUE(waitForCommand(0x3E, 2, 5));
  EXPECT_EQ(reader->heardRates().back(), (std::pair<std::uint8_t, double>{0x3E, 3000}));
}

class RezHighRateEngineTest : public RezCoreTest {
 protected:
  // The base SetUp calls this when it builds the reader. That works because SetUp runs after
  // construction, when the override is in force.
  double replyBitRate() const override { return 7350; }
};

TEST_F(RezHighRateEngineTest, AfterAResendTheOutputStaysLowUntilANewTransaction) {
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  // Goes through the whole list and keeps the last match, so a resend's rate replaces that of the
  // first try; 0 means the ID was never heard.
  const auto rateOfLast = [&](int id) {
    double rate = 0;
    for (const auto& [heard, bitRate] : reader->heardRates()) {
      if (heard == id) rate = bitRate;
    }
    return rate;
  };
  core->getKsn();
  ASSERT_EQ(callsAfter(1), (Calls{"ksn"}));
  EXPECT_EQ(rateOfLast(0x2A), 3000) << "nothing came from the reader yet";
  core->getKsn();
  ASSERT_EQ(callsAfter(2), (Calls{"ksn", "ksn"}));
  EXPECT_EQ(rateOfLast(0x2A), 11025) << "the reader answers at 7350 Hz: the output goes up";
  // One command the reader misses: its resend goes at 3000 Hz ...
  leaveUnanswered(1);
  core->getKsn();
  ASSERT_EQ(callsAfter(3), (Calls{"ksn", "ksn", "ksn"}));
  // One each for the first two requests and two for the third, whose first try was missed.
  EXPECT_EQ(firmware().timesHeard(0x2A), 4);
  EXPECT_EQ(rateOfLast(0x2A), 3000);
  // ... and so do the commands after it, until a transaction starts.
  core->getKsn();
  ASSERT_EQ(callsAfter(4).size(), 4u);
  EXPECT_EQ(rateOfLast(0x2A), 3000);
  // This flag keeps the output at 3000 Hz although the reader still answers at 7350 Hz; the start
  // of a transaction below lifts it.
  EXPECT_TRUE(record()->get(&RezUzova0CmdFields::isDeviceRequireLowOutputFreq));
  core->startEmv(GlobalEmvEnum_EmvOption_Start, "240506100000");
  ASSERT_TRUE(waitForCommand(0x87));
  EXPECT_EQ(rateOfLast(0x87), 11025);
}

}  // namespace
