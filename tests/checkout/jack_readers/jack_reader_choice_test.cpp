// The reader chooser over the real jack adapters and the simulated readers,
// as a person who changes readers meets it: whatever reader the phone met
// before, the reader chosen is the one detected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "checkout/select_pos_view_controller.h"
#include "platform/audio/audio_session.h"
#include "platform/ui/class_registry.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "readers/second_vendor/audio/audio_tavro.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/support/advance_until.h"

namespace {

// A reader a person puts into the jack: its row on the chooser and the
// type the phone detects it as.
struct JackReader {
  const char* name;
  const char* row;
  int type;
  std::function<std::shared_ptr<audio::JackDevice>()> make;
};

std::shared_ptr<audio::JackDevice> tavroReaderOfModel(const std::string& model) {
  sim::TavroAudioReader::Link link;
  link.model = model;
  return std::make_shared<sim::TavroAudioReader>(link);
}

// The EMV reader answers as a whole reader once its card flows are made.
std::shared_ptr<audio::JackDevice> emvReaderWithItsCards() {
  auto reader = std::make_shared<sim::EmvAudioReader>();
  reader->cards();
  return reader;
}

const JackReader kJackReaders[] = {
    {"swiper", "ZEZUD 音频磁条刷卡器", 4, [] { return std::make_shared<sim::SwiperReader>(); }},
    {"emv", "ZEZUD 音频IC卡刷卡器", 6, [] { return emvReaderWithItsCards(); }},
    {"tavro_1", "Tavro 音频刷卡器", 1, [] { return tavroReaderOfModel("1"); }},
    {"tavro_2", "Tavro 音频密码键盘刷卡器", 2, [] { return tavroReaderOfModel("2"); }},
    {"tavro_17", "Tavro 打印刷卡器", 3, [] { return tavroReaderOfModel("17"); }},
};

struct ReaderChange {
  const JackReader* before;
  const JackReader* after;
  friend void PrintTo(const ReaderChange& c, std::ostream* out) {
    *out << c.before->name << " then " << c.after->name;
  }
};

std::vector<ReaderChange> everyReaderChange() {
  std::vector<ReaderChange> out;
  for (const auto& before : kJackReaders) {
    for (const auto& after : kJackReaders) {
      if (&before != &after) out.push_back({&before, &after});
    }
  }
  return out;
}

class JackReaderChoiceTest : public ReaderScreensTest,
                             public ::testing::WithParamInterface<ReaderChange> {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    registerAudioZEZUD();
    registerAudioKWPOSIC();
    registerTavroAudioAdapter();
  }
  void TearDown() override {
    if (inTheJack) audio::AudioSession::sharedInstance()->unplug();
    env.runUntilIdle();
  }

  // The reader goes into the jack; the phone's own detection of what it
  // took the plug for has ended when the person gets to the chooser.
  void plug(const JackReader& reader) {
    inTheJack = reader.make();
    audio::AudioSession::sharedInstance()->plugIn(inTheJack);
    settle();
  }
  void settle() {
    advanceUntil(
        env, [] { return false; }, kSettle);
  }
  void unplug() {
    audio::AudioSession::sharedInstance()->unplug();
    inTheJack = nullptr;
    env.runUntilIdle();
  }

  // The chooser over the home screen, as a read without a reader opens it.
  std::shared_ptr<SelectPOSViewController> openChooser() {
    auto chooser = std::dynamic_pointer_cast<SelectPOSViewController>(
        ui::createScreen("SelectPOSViewController"));
    EXPECT_TRUE(chooser);
    if (!chooser) return nullptr;
    nav->presentViewController(NVNavigationController::withRoot(chooser), false);
    env.runUntilIdle();
    return chooser;
  }

  // The person picks the reader's row; the chooser closes once the reader
  // answered. Answers the type detected (0: it failed).
  int choose(const JackReader& reader) {
    auto chooser = openChooser();
    if (!chooser) return 0;
    driver.select(reader.row);
    const bool ended = advanceUntil(
        env, [&] { return nav->presentedViewController() == nullptr || shownAlert() != nullptr; },
        20);
    EXPECT_TRUE(ended) << "the detection ends\n" << driver.screen();
    const int detected = chooser->devieType();
    if (auto alert = shownAlert()) {
      ADD_FAILURE() << "alert: " << alert->title() << " " << alert->message();
      alert->dismissWithClickedButtonIndex(0, false);
    }
    if (nav->presentedViewController()) nav->dismissViewController(false);
    env.runUntilIdle();
    return detected;
  }

  static constexpr double kSettle = 20;
  std::shared_ptr<audio::JackDevice> inTheJack;
};

TEST_P(JackReaderChoiceTest, TheReaderChosenAfterAnotherIsTheOneDetected) {
  const ReaderChange& change = GetParam();
  QKPOSManager::sharedQKPOSManager();
  plug(*change.before);
  ASSERT_EQ(choose(*change.before), change.before->type);
  ASSERT_EQ(QKPOSManager::getUserPOSType(), change.before->type);

  // Within the run: the reader goes, the other comes.
  unplug();
  plug(*change.after);
  EXPECT_EQ(choose(*change.after), change.after->type);
  EXPECT_EQ(QKPOSManager::getUserPOSType(), change.after->type);
  EXPECT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), change.after->type);
}

TEST_P(JackReaderChoiceTest, TheReaderChosenAtALaunchAfterAnotherIsTheOneDetected) {
  const ReaderChange& change = GetParam();
  // The phone remembers the first reader; it is launched with the other in
  // the jack.
  QKPOSManager::setUserPOSType(change.before->type);
  inTheJack = change.after->make();
  audio::AudioSession::sharedInstance()->plugIn(inTheJack);
  QKPOSManager::sharedQKPOSManager();
  settle();
  EXPECT_EQ(choose(*change.after), change.after->type);
  EXPECT_EQ(QKPOSManager::getUserPOSType(), change.after->type);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, JackReaderChoiceTest, ::testing::ValuesIn(everyReaderChange()),
                         [](const ::testing::TestParamInfo<ReaderChange>& info) {
                           return std::string(info.param.before->name) + "_then_" +
                                  info.param.after->name;
                         });

// A phone that met no reader, the EMV reader in the jack before the phone
// first asks for a card: the first read waits for the detection the plug
// started and reads on the reader it finds, as the checkout's one "下一步"
// does.
class FirstReadTest : public JackReaderChoiceTest {};

TEST_F(FirstReadTest, TheFirstReadOfAFreshPhoneWithTheEmvReaderInTheJackAsksForTheCard) {
  ASSERT_EQ(QKPOSManager::getUserPOSType(), 0);
  inTheJack = emvReaderWithItsCards();
  audio::AudioSession::sharedInstance()->plugIn(inTheJack);
  std::vector<std::string> heard;
  QKPOSManager::sharedQKPOSManager()->getCardData(
      [&](const std::string& message, int state) {
        heard.push_back(std::to_string(state) + " " + message);
      },
      [&](const std::string& data, const std::optional<std::string>&, bool) {
        heard.push_back("data " + data);
      });
  ASSERT_TRUE(advanceUntil(
      env, [&] { return !heard.empty(); }, QKPOSManager::kPlugDetectionWait))
      << driver.screen();
  EXPECT_EQ(heard, std::vector<std::string>{"1 请刷卡"});
  EXPECT_FALSE(nav->presentedViewController()) << "no chooser is left\n" << driver.screen();
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 6);
  // The read ends while what it reports to is still here.
  QKPOSManager::sharedQKPOSManager()->cancelSwipeAction();
  env.runUntilIdle();
}

}  // namespace
