// Chip payments on the EMV audio reader as scripts, three hosts at once:
// each script goes from one step to the next on the host's own idle wait,
// with no `wait`, and every run is paid. CI runs one round of three; a
// longer trial sets ORIN_HOST_SIDE_BY_SIDE_RUNS (50 of them on two cores:
// taskset -c 0,1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kPinOnThePhone;
using host_reader_test::kSignature;

constexpr int kAtOnce = 3;

int runsAsked() {
  const char* asked = std::getenv("ORIN_HOST_SIDE_BY_SIDE_RUNS");
  const int runs = asked ? std::atoi(asked) : kAtOnce;
  return runs > 0 ? runs : kAtOnce;
}

class EmvSideBySideTest : public host_reader_test::HostReaderTest {
 protected:
  // The member of host `slot`, who pays to the demo member's phone.
  static std::string member(int slot) { return "1380013810" + std::to_string(slot); }

  static std::string script(int slot) {
    return "sign-in " + member(slot) + " demo123\n"
           "reader plug emv\n" +
           kPhonePaymentUpToTheChooser +
           "reader card insert 6217001234567890\n" + kPinOnThePhone + kSignature + "quit\n";
  }
};

TEST_F(EmvSideBySideTest, ChipPaymentsThreeAtOnceAreEachPaidWithoutAWait) {
  for (int slot = 0; slot < kAtOnce; ++slot) {
    platform::Value user = {{"mobileNo", member(slot)}, {"password", "demo123"}, {"balance", 100000}};
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
    ASSERT_EQ(script(slot).find("\nwait "), std::string::npos) << "the script waits for nothing by itself";
  }
  const int runs = runsAsked();
  int paid = 0;
  for (int first = 0; first < runs; first += kAtOnce) {
    std::vector<std::unique_ptr<ChildProcess>> hosts;
    for (int slot = 0; slot < kAtOnce && first + slot < runs; ++slot) {
      // A data folder of its own for each run: every run meets the reader
      // as a phone that never met one.
      const std::string data = env.dataRoot() + "/run-" + std::to_string(first + slot);
      const std::string file = data + ".txt";
      std::ofstream(file) << script(slot);
      hosts.push_back(std::make_unique<ChildProcess>(std::string(ORIN_HOST_PATH) + " --data " + data +
                                                     " --config " + config + " --script " + file));
    }
    for (std::size_t slot = 0; slot < hosts.size(); ++slot) {
      const int status = hosts[slot]->finish();
      const std::string& out = hosts[slot]->output;
      // Paid, and never a command that ran on because the host gave up
      // waiting ("busy: ... after 30 s").
      const bool ok = status == 0 && out.find("alert \"交易成功\"") != std::string::npos &&
                      out.find("\nbusy: ") == std::string::npos;
      EXPECT_TRUE(ok) << "run " << first + static_cast<int>(slot) << " was not paid:\n" << out;
      paid += ok ? 1 : 0;
    }
  }
  EXPECT_EQ(paid, runs);
  int answered = 0;
  for (const auto& payment : cardPayments()) answered += platform::stringOf(payment, "respCode") == "0000" ? 1 : 0;
  EXPECT_EQ(answered, runs) << "one card payment a run, each answered 0000";
  std::printf("side by side: %d of %d runs paid, %d at once\n", paid, runs, kAtOnce);
}

}  // namespace
