/*
 * Checks the card prompt screen from three sides: the picture and title it takes from the saved
 * reader type, the animations themselves, and its Cancel button during a read. The picture tests
 * save a type, start the shared facade, push the screen and compare its frames with those decoded
 * from the bundled gif. The cancel tests put a fake reader adapter behind the same facade, and
 * states travel from the adapter through the facade into the fixture's list. The fixture pushes
 * the prompt itself when state 1 arrives, so the prompt's closing is left to it as well.
 */
#include "checkout/swipe_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/widgets/sv_gif_view.h"
#include "platform/audio/audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image.h"
#include "readers/facade/qk_pos_manager.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace {

// One reader type with the title and the gif resource, named without its extension, that the
// prompt must show for it.
struct PromptCase {
  int type;
  const char* title;
  const char* animation;
};

class SwipePictureTest : public ReaderScreensTest,
                         public ::testing::WithParamInterface<PromptCase> {};

// The facade starts from the saved reader type, which picks the picture.
TEST_P(SwipePictureTest, PictureAndTitleFollowTheReaderType) {
  const PromptCase& c = GetParam();
  // Saving has to come before the facade is asked for, or it would start with another type; the
  // assertion below ends the test in that case.
  QKPOSManager::setUserPOSType(c.type);
  ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), c.type);

  auto screen =
      std::dynamic_pointer_cast<SwipeViewController>(ui::createScreen("SwipeViewController"));
  ASSERT_TRUE(screen);
  nav->pushViewController(screen, false);
  env.runUntilIdle();

  EXPECT_EQ(screen->title(), c.title);
  auto gif = screen->gifView();
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->superview(), screen->view());
  EXPECT_EQ(gif->center(), screen->view()->center());
  EXPECT_TRUE(gif->animationForKey("gifAnimation")) << "the animation plays";

  // The frames are those of the expected resource.
  auto path = platform::Bundle::main()->pathForResource(c.animation, "gif");
  ASSERT_TRUE(path) << c.animation;
  std::vector<std::shared_ptr<const ui::Image>> frames;
  std::vector<double> delays;
  getFrameInfo(*path, frames, delays);
  ASSERT_FALSE(frames.empty()) << c.animation;
  // The sizes must agree before the loop, which reads both lists with the same index. The delays
  // are decoded too but take no part in the comparison.
  ASSERT_EQ(gif->frames().size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(gif->frames()[i]->pixels(), frames[i]->pixels()) << c.animation << " frame " << i;
  }
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->label(), "Cancel");
}

// Types 1 to 4 expect the swipe-only title; 21, 23 and 24 share one picture, and 6 and 0 another,
// under the title that also offers inserting the card.
INSTANTIATE_TEST_SUITE_P(ReaderTypes, SwipePictureTest,
                         ::testing::Values(PromptCase{1, "请刷卡", "cardSwipe@2x"},
                                           PromptCase{2, "请刷卡", "cardSwipe@2x"},
                                           PromptCase{3, "请刷卡", "cardSwipe@2x"},
                                           PromptCase{4, "请刷卡", "cardSwipe@2x"},
                                           PromptCase{21, "请刷卡或插卡", "cardR360"},
                                           PromptCase{23, "请刷卡或插卡", "cardR360"},
                                           PromptCase{24, "请刷卡或插卡", "cardR360"},
                                           PromptCase{6, "请刷卡或插卡", "cardIc"},
                                           PromptCase{0, "请刷卡或插卡", "cardIc"}));

using SwipeAnimationsTest = OrinTest;

// Backs up the picture tests: if two of the resources held the same frames, a wrong choice between
// them would go unnoticed there. More than one frame is what makes a picture a moving one.
TEST_F(SwipeAnimationsTest, TheThreeAnimationsAreDifferentMovingPictures) {
  std::vector<std::vector<std::shared_ptr<const ui::Image>>> all;
  for (const char* name : {"cardSwipe@2x", "cardR360", "cardIc"}) {
    auto path = platform::Bundle::main()->pathForResource(name, "gif");
    ASSERT_TRUE(path) << name;
    std::vector<std::shared_ptr<const ui::Image>> frames;
    std::vector<double> delays;
    getFrameInfo(*path, frames, delays);
    ASSERT_GT(frames.size(), 1u) << name;
    all.push_back(std::move(frames));
  }
  EXPECT_NE(all[0][0]->pixels(), all[1][0]->pixels());
  EXPECT_NE(all[1].back()->pixels(), all[2].back()->pixels());
}

// A card read on an audio swiper, with the caller's part played by the test:
// it pushes the prompt on state 1 and records the states.
class SwipeCancelTest : public ReaderScreensTest {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    // The scripted answers and the saved type are set before the facade starts, because it finds
    // the swiper and asks for its number while starting. The single getKsn counted below shows
    // that this has happened.
    reader->onGetKsn([](FakeReaderAdapter& a) { a.reportKsn("0123456789ABCDEF"); });
    reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
    QKPOSManager::setUserPOSType(4);
    // A swiper already in the jack when the facade starts: it detects it.
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
    facade = QKPOSManager::sharedQKPOSManager();
    env.runUntilIdle();
    ASSERT_EQ(reader->count("getKsn"), 1);
    ASSERT_EQ(facade->currentPOSType(), 4);
  }

  // A card read whose state callback pushes the prompt on state 1; the
  // prompt shown, or nothing.
  std::shared_ptr<SwipeViewController> startRead() {
    facade->getCardData(
        [this](const std::string& message, int state) {
          // The states and the navigation stack are touched in a block for the main thread, which
          // holds its own copies of message and state. Running the loop until idle lets the push
          // happen before the top screen is read.
          platform::performOnMain([this, message, state] {
            states.emplace_back(message, state);
            if (state == 1) nav->pushViewController(ui::createScreen("SwipeViewController"), true);
          });
        },
        [](const std::string&, const std::optional<std::string>&, bool) {});
    env.runUntilIdle();
    return std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen());
  }

  // A member initialiser runs before SetUp(), so the fake for type 4 is installed before the
  // facade is created.
  std::shared_ptr<FakeReaderAdapter> reader = FakeReaderAdapter::install(4);
  std::shared_ptr<QKPOSManager> facade;
  std::vector<std::pair<std::string, int>> states;
};

TEST_F(SwipeCancelTest, CancelStopsTheReadAndLeavesClosingToTheCaller) {
  auto prompt = startRead();
  ASSERT_TRUE(prompt) << driver.screen();
  EXPECT_EQ(prompt->title(), "请刷卡");

  driver.tapBarItem("Cancel");
  EXPECT_EQ(reader->count("stopSwipe"), 1);
  std::vector<std::pair<std::string, int>> expected{{"请刷卡", 1}, {"已取消", 2}};
  // State 2 reaches the same callback as state 1 did, but the fixture pushes only on state 1, so
  // the cancel leaves the stack as it was.
  EXPECT_EQ(states, expected);
  EXPECT_EQ(driver.topScreen(), prompt) << "the prompt does not close itself";
}

TEST_F(SwipeCancelTest, AnAlertOfThePromptGoingAwayLeavesTheReadRunning) {
  auto prompt = startRead();
  ASSERT_TRUE(prompt) << driver.screen();
  // The prompt is the alert's delegate, so it can be told when the alert closes. That must not
  // count as a cancel: no stopSwipe and no state 2 may follow.
  std::make_shared<ui::AlertView>("提示", "请将卡片靠近读卡器",
                                  std::weak_ptr<ui::AlertViewDelegate>(prompt), "确定")
      ->show();
  driver.alert("确定");
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(reader->count("stopSwipe"), 0);
  EXPECT_EQ(driver.topScreen(), prompt);
  EXPECT_EQ(states, (std::vector<std::pair<std::string, int>>{{"请刷卡", 1}}));
}

}  // namespace
