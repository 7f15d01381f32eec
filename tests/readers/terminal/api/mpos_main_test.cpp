/*
 * Drives the terminal API through its link to a simulated terminal, checking return codes, the
 * device state, the requests that reach the terminal and the lines the listener records. Most
 * tests connect first, run a command to its result, then compare those traces. The state decides
 * what may run: a command can be refused, hold the terminal busy until its flow ends, or lose the
 * link midway. Answers can be forced, dropped or cut off to reach the failure paths. What the API
 * has read from a terminal stays with it, so a test that needs a fresh read releases the device
 * and connects again.
 */
#include "readers/terminal/api/mpos_main.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "readers/terminal/api/data_transmit_imp.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/flog_card_impl.h"
#include "tests/readers/terminal/api/terminal_link_fixture.h"
#include "tests/sim/zf200/zf200_test_cards.h"

namespace {

// The same line is expected whether the terminal is unconnected or busy, so the listener cannot
// tell the two apart.
constexpr const char* kBusyText = "error -1 设备未连接或者设备处于操作中";

using MposMainTest = TerminalLinkTest;

// The commands that refuse to run unless the terminal is ready.
std::vector<std::pair<std::string, std::function<std::int32_t(MposMain&)>>> guardedCommands() {
  // The arguments are ones other tests here run successfully for startPos and finishInitDevice, so
  // a -1 from those comes from the device state and not from the input. Each entry takes the API
  // object as a parameter, so the list can be built before any connection.
  return {
      {"getTextPan", [](MposMain& m) { return m.getTextPan(); }},
      {"startPos", [](MposMain& m) { return m.startPos("ORD1", "000123", "20.50", 2); }},
      {"finishInitDevice",
       [](MposMain& m) { return m.finishInitDevice("C4100846213937129520", "7732871531308124", "welcome"); }},
      {"sendPayResult", [](MposMain& m) { return m.sendPayResult(true, "交易成功", {}, 0); }},
  };
}

TEST_F(MposMainTest, CommandsAreRefusedWhileNotConnectedOrBusy) {
  for (const auto& [name, command] : guardedCommands()) {
    SCOPED_TRACE(name + " not connected");
    listener->clear();
    // The init-capture is needed because C++17 does not let a lambda capture a structured binding
    // by its plain name.
    EXPECT_EQ(run([&, &command = command] { return command(*api); }), -1);
    auto events = listener->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), kBusyText);
  }
  // Refused in the same two states but with a wording of its own, which is why it is checked apart
  // from the list.
  EXPECT_EQ(run([&] { return api->sendNullContent(1); }), -1);
  EXPECT_EQ(listener->events().back(),
            "error -1 device status errr  device not onconection or is buy");

  connect();
  terminal()->prepareEmvKernel();
  // A card flow waiting for the card keeps the terminal busy.
  ASSERT_EQ(run([&] { return api->startPos("ORD1", "000123", "20.50", 2); }), 1);
  // startPos has already returned 1 here: that result means the flow has started, not that a card
  // was read. The state stays busy after the call has returned.
  ASSERT_EQ(api->deviceStatus(), MposMain::kBusy);
  for (const auto& [name, command] : guardedCommands()) {
    SCOPED_TRACE(name + " busy");
    listener->clear();
    EXPECT_EQ(run([&, &command = command] { return command(*api); }), -1);
    EXPECT_EQ(listener->events().front(), kBusyText);
  }
  listener->clear();
  EXPECT_EQ(run([&] { return api->sendNullContent(1); }), -1);
  EXPECT_EQ(listener->events(),
            (std::vector<std::string>{"error -1 device status errr  device not onconection or is buy"}));
  // A refused command must leave the state as it found it. If a refusal set it back to ready, a
  // second command could run into the card flow still in progress.
  EXPECT_EQ(api->deviceStatus(), MposMain::kBusy);
}

TEST_F(MposMainTest, TheDeviceRecordIsReadOnceAndThenHeldInAnyState) {
  connect();
  auto record = run([&] { return api->getDeviceInfo(); });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->psam, "1234567890123456");
  EXPECT_EQ(record->termid, "00000001");
  EXPECT_EQ(record->mySoftVersion, "01050C");
  EXPECT_EQ(record->hardVersion, "0200");
  EXPECT_EQ(record->screenLight, "03");
  EXPECT_EQ(record->myAppVersion, "ZF200_V1.5.12\r\n");
  // Version 1.5.12 needs no update while 1.5.3, in the next test, does. Compared as text, 1.5.12
  // sorts before 1.5.3, so the parts of the version have to be compared as numbers.
  EXPECT_EQ(record->needUpdate, 0);
  EXPECT_EQ(api->deviceStatus(), MposMain::kReady);

  const auto requests = terminal()->requests().size();
  // The simulated terminal now holds another number, and the state is made busy. An equal record
  // and an unchanged request count then show that the answer came from memory.
  terminal()->systemInfo()[6] = platform::bytes::fromString("6543210987654321");
  api->reSetDeviceState(MposMain::kBusy, false);
  EXPECT_EQ(run([&] { return api->getDeviceInfo(); }), record);
  EXPECT_EQ(terminal()->requests().size(), requests);
  // The terminal id followed by the PSAM number: 00000001 and 1234567890123456. It still carries
  // the number read first, so it too comes from the held record.
  EXPECT_EQ(run([&] { return api->getFlotDeviceInfo(); }), "000000011234567890123456");
}

TEST_F(MposMainTest, AnOldApplicationVersionAsksForAnUpdateAndAFailedReadReportsItsCode) {
  connect();
  const std::string old = "ZF200_V1.5.3\r\n";
  // The version answer is one length byte, here 14, followed by the text including its line end.
  platform::bytes::Bytes answer{static_cast<std::uint8_t>(old.size())};
  answer.insert(answer.end(), old.begin(), old.end());
  terminal()->forceResponseTo(0x0B, 0x0B, 0, answer);
  auto record = run([&] { return api->getDeviceInfo(); });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->needUpdate, 1);

  // The record just read would answer the next call without a request, so the forced refusal would
  // never be met. Releasing the device and taking the API object again makes the read go out.
  api->releaseDevice();
  env.runUntilIdle();
  api = MposMain::getMposMain(listener);
  connect();
  terminal()->forceResponseTo(0x0B, 0x08, 0x0B04);  // system information refused
  EXPECT_EQ(run([&] { return api->getDeviceInfo(); }), nullptr);
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"error 3 设备初始化失败=-3"}))
      << "the code is the negated result";
  EXPECT_EQ(api->deviceStatus(), MposMain::kReady);
}

TEST_F(MposMainTest, TheEmvConfigurationIsLoadedOnlyWhenTheKernelLacksIt) {
  connect();
  // The kernel refuses its initialisation: 1 + 10 + 23 records are loaded.
  EXPECT_EQ(run([&] { return api->finishInitDevice("C4100846213937129520", "7732871531308124", "welcome"); }), 1);
  int records = 0;
  for (const auto& r : terminal()->requests()) records += r.type == 0xE1;
  // The terminal configuration, ten records and twenty-three more make 34 requests of type 0xE1.
  EXPECT_EQ(records, 1 + 10 + 23);
  EXPECT_TRUE(terminal()->emvReady());
  // Now it accepts it, and nothing more is loaded.
  const auto before = terminal()->requests().size();
  EXPECT_EQ(run([&] { return api->finishInitDevice("C4100846213937129520", "7732871531308124", "welcome"); }), 1);
  // The single new request is the kernel's initialisation. It is tried first on every call, and
  // its refusal is what triggers the loading.
  EXPECT_EQ(terminal()->requests().size(), before + 1);
  // The refused initialisation of the first call is an expected step, so it must not reach the
  // listener as an error.
  EXPECT_TRUE(listener->events().empty());
  EXPECT_EQ(api->deviceStatus(), MposMain::kReady);
}

TEST_F(MposMainTest, ARefusedConfigurationReportsItsFailureOnly) {
  struct Case {
    int refusedRecord;  // 0 the terminal configuration, 3 the third application
    std::vector<std::string> events;
    std::int32_t result;
  };
  // The two failures are reported differently: a refused terminal configuration adds a closing
  // line after the error, a refused application does not. The second case can only reach its
  // record if the failed first load left the kernel still asking for its configuration.
  const std::vector<Case> cases = {
      {0, {"error -5 初始化EMV配置错误-5", "init complete NO"}, -5},
      {3, {"error -7 aid配置失败错误-7"}, -7},
  };
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusedRecord);
    listener->clear();
    if (c.refusedRecord == 0) {
      terminal()->forceResponseTo(0xE1, 0x01, 0x0001);
    } else {
      // The last argument is how many matching requests pass before the refusal: 3 - 1 = 2 are
      // accepted and the third is refused.
      terminal()->forceResponseTo(0xE1, 0x03, 0x0001, {}, c.refusedRecord - 1);
    }
    EXPECT_EQ(run([&] { return api->finishInitDevice("C4100846213937129520", "7732871531308124", "welcome"); }),
              c.result);
    EXPECT_EQ(listener->events(), c.events);
    EXPECT_EQ(api->deviceStatus(), MposMain::kReady);
  }
}

TEST(MposMainCardDataTest, TheCardDataStringCarriesKindCountAndHex) {
  struct Case {
    std::size_t bytes;
    std::int32_t type;
    std::string head;
  };
  // The count is four hex digits and counts bytes, not characters: 36 bytes are 72 hex characters
  // and give 0024, 300 bytes give 012C. Type 2 gets the tag FB00 and type 1 gets FA00.
  for (const Case& c : {Case{36, 2, "FB000024"}, Case{300, 1, "FA00012C"}}) {
    const std::string hex(c.bytes * 2, 'A');
    const std::string s = MposMain::cardDataString(hex, c.type);
    EXPECT_EQ(s.substr(0, 8), c.head);
    EXPECT_EQ(s.substr(8), hex);
  }
}

TEST_F(MposMainTest, ACardNumberReadEndsTheBusyStateWithTheNumber) {
  connect();
  terminal()->prepareEmvKernel();
  ASSERT_EQ(run([&] { return api->getTextPan(); }), 1);
  EXPECT_EQ(api->deviceStatus(), MposMain::kBusy);
  // True while busy and false after a disconnection, as a later test shows: it follows the link,
  // not whether a command may start.
  EXPECT_TRUE(api->selectKeyStutus());
  env.runUntilIdle();  // the read waits for the card
  terminal()->swipe(sim::zf200StripeCard());
  // The flow frees the terminal just before it reports the number, so
  // the report is what to wait for.
  const std::string number = "card number " + sim::zf200StripeCard().pan;
  env.runUntil([&] {
    const auto events = listener->events();
    return std::find(events.begin(), events.end(), number) != events.end();
  });
  const auto events = listener->events();
  EXPECT_NE(std::find(events.begin(), events.end(), number), events.end());
  EXPECT_EQ(api->deviceStatus(), MposMain::kReady);
}

TEST_F(MposMainTest, ADisconnectionDuringACommandLeavesTheStateAtZero) {
  connect();
  peripheral->dropOnNextRequest();
  EXPECT_EQ(run([&] { return api->sendNullContent(1); }), -1);
  // The command that fails must not put the state back to ready as it ends, because the link is
  // already gone. The listener hears of the disconnection alone, with no separate error for the
  // command.
  EXPECT_EQ(api->deviceStatus(), MposMain::kNotConnected);
  EXPECT_FALSE(api->selectKeyStutus());
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"disconnected"}));
}

TEST_F(MposMainTest, ADisconnectionWakesAWaitingExchangeInEveryState) {
  connect();
  // A query that runs without a state check, with the state already 0.
  api->reSetDeviceState(MposMain::kNotConnected, false);
  // The answer is lost, so the exchange keeps waiting. It is begun with start, since run would
  // wait for a result that only the disconnection below brings.
  terminal()->injectFaults({.drop = true});
  auto pending = start([&] { return api->initDevice(); });
  env.runUntilIdle();
  ASSERT_FALSE(pending->get());
  peripheral->disconnect();
  env.runUntil([&] { return pending->get().has_value(); });
  EXPECT_EQ(pending->get(), -1);
}

TEST_F(MposMainTest, WithoutAReadyLinkAnExchangeFailsAtOnce) {
  const double before = env.now();
  EXPECT_EQ(run([] { return ArqMisc(DataTransmitImp::sharedInstance()).echoWithOutPermissionTimeout(1); }), -1);
  // The unchanged clock shows that the failure is immediate and not a time-out that ran down.
  EXPECT_EQ(env.now(), before);
  // On the main thread, which delivers answers, nothing is ever sent.
  connect();
  const std::uint8_t frame[] = {1, 2, 3};
  EXPECT_EQ(DataTransmitImp::sharedInstance()->_arq_send_frame(frame, 3), -1);
  env.runUntilIdle();
  EXPECT_TRUE(peripheral->writes().empty());
}

TEST_F(MposMainTest, TheMasterKeyGoesInEncryptedUnderTheGivenTransportKey) {
  connect();
  const auto transport = platform::bytes::hexDecode("133457799BBCDFF1");
  ASSERT_TRUE(transport);
  EXPECT_EQ(run([&] { return api->resetMasterKey("0123456789ABCDEF", *transport); }), 1);
  // DES-ECB as OpenSSL computes it: FIPS 46-3 triple DES with three equal
  // keys is single DES.
  const auto plain = platform::bytes::hexDecode("0123456789ABCDEF");
  platform::bytes::Bytes tripleKey;
  // Triple DES encrypts, decrypts and encrypts again. With equal keys the first two steps cancel
  // out, leaving one encryption under the transport key.
  for (int i = 0; i < 3; ++i) tripleKey.insert(tripleKey.end(), transport->begin(), transport->end());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  platform::bytes::Bytes expected(16);
  int n = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, tripleKey.data(), nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &n, plain->data(), 8), 1);
  EVP_CIPHER_CTX_free(ctx);
  expected.resize(static_cast<std::size_t>(n));
  const platform::bytes::Bytes mainKey = terminal()->keyGroups()[std::make_pair(0, 0)].mainKey;
  EXPECT_EQ(mainKey, expected);
  EXPECT_EQ(platform::bytes::hexEncode(expected, true), "85E813540F0AB405");
  EXPECT_TRUE(api->selectKeyStutus());

  // A transport key of three bytes is rejected with -2, and the terminal is ready for the next
  // command afterwards.
  EXPECT_EQ(run([&] { return api->resetMasterKey("0123456789ABCDEF", {1, 2, 3}); }), -2);
  EXPECT_EQ(api->deviceStatus(), MposMain::kReady);
}

TEST_F(MposMainTest, TheIdleScreenOfAnOlderTerminalShowsWhatThePsamHas) {
  struct Case {
    std::string psam;
    std::string name;
  };
  // The name takes up to seven characters of the PSAM number from the ninth on: 1234567890123456
  // gives 9012345, without the final 6. Twelve characters leave only 9012, and five leave nothing,
  // which must give an empty ending and not a failure.
  const std::vector<Case> cases = {{"1234567890123456", "蓝牙名:ZF200M-9012345"},
                                   {"123456789012", "蓝牙名:ZF200M-9012"},
                                   {"12345", "蓝牙名:ZF200M-"}};
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.psam);
    // The version and PSAM number are held after the first read, so each case needs a fresh API
    // object to see its own values.
    api->releaseDevice();
    env.runUntilIdle();
    api = MposMain::getMposMain(listener);
    connect();
    terminal()->systemInfo()[6] = platform::bytes::fromString(c.psam);
    const std::string old = "ZF200_V1.5.3\r\n";
    platform::bytes::Bytes version{static_cast<std::uint8_t>(old.size())};
    version.insert(version.end(), old.begin(), old.end());
    terminal()->forceResponseTo(0x0B, 0x0B, 0, version);
    const auto from = terminal()->displayLog().size();
    run([&] { return api->showMainView(); });
    const auto& log = terminal()->displayLog();
    ASSERT_GE(log.size(), from + 3);
    EXPECT_EQ(log[from], "clear");
    EXPECT_EQ(log[from + 1], "text 0,10 欢迎使用澄石云付");
    EXPECT_EQ(log[from + 2], "text 0,27 " + c.name);
  }
}

TEST_F(MposMainTest, TheLinksEventsReachTheListener) {
  EXPECT_EQ(MposMain::getApiVersion(), "0.8");
  connect();
  peripheral->disconnect();
  env.runUntilIdle();
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"disconnected"}));
  EXPECT_EQ(api->deviceStatus(), MposMain::kNotConnected);
  EXPECT_FALSE(api->getConnectState());
  // Once down, only a connection makes the terminal ready again.
  api->reSetDeviceState(MposMain::kReady, false);
  EXPECT_EQ(api->deviceStatus(), MposMain::kNotConnected);
  // Called directly, with no link up: the error still reaches the listener, under the code -101.
  api->onBluteethError("lost");
  EXPECT_EQ(listener->events().back(), "error -101 lost");
}

}  // namespace
