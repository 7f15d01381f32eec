// The phone remembers the audio reader it met: launched again over the same
// data with that reader in the jack, the first "下一步" of a card payment
// reads the card on it once the reader answers (the chooser, shown while
// it is being detected, goes away).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kSignIn;
struct Remembered {
  const char* name;
  const char* plug;     // the words after "reader plug"
  const char* chooser;  // its row on the chooser
  friend void PrintTo(const Remembered& r, std::ostream* out) { *out << r.name; }
};

// Each reader on data of its own.
class RememberedReaderHostTest : public host_reader_test::HostReaderTest,
                                 public ::testing::WithParamInterface<Remembered> {};

TEST_P(RememberedReaderHostTest, TheFirstNextAfterARestartReadsOnTheRememberedReader) {
  const Remembered& r = GetParam();
  const std::string upToTheChooser = kSignIn + "reader plug " + r.plug + "\n" + kPhonePaymentUpToTheChooser;
  std::string first;
  runHostScript(upToTheChooser + "select \"" + r.chooser + "\"\nbar 下一步\nquit\n", first);
  ASSERT_NE(first.find("screen SwipeViewController"), std::string::npos)
      << "the reader chosen, the card is asked for\n"
      << first;
  // The same data: the reader is remembered.
  std::string second;
  runHostScript(upToTheChooser + "quit\n", second);
  // The chooser may come while the reader is being detected; once it is
  // found, the card is asked for without a second 下一步.
  EXPECT_NE(second.find("screen SwipeViewController", second.find("> bar 下一步")), std::string::npos)
      << "the first 下一步 asks for the card\n"
      << second;
  EXPECT_EQ(host_reader_test::outputBefore(second, "quit").find("SelectPOSViewController"), std::string::npos)
      << "the chooser has gone\n"
      << second;
}

INSTANTIATE_TEST_SUITE_P(JackReaders, RememberedReaderHostTest,
                         ::testing::Values(Remembered{"swiper", "swiper", "ZEZUD 音频磁条刷卡器"},
                                           Remembered{"tavro_17", "tavro 17", "Tavro 打印刷卡器"},
                                           Remembered{"emv", "emv", "ZEZUD 音频IC卡刷卡器"}),
                         [](const ::testing::TestParamInfo<Remembered>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
