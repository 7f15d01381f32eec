// The hub's interface helpers: the hint bar, the label factory, the hotel
// partner's source text and the application's delegate.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "server/global_info.h"
#include "tests/support/orin_test.h"

namespace {

// host starts with first at index 0 and second at index 1, both direct subviews, so the index a
// bar lands on tells where it was inserted: 0 is under first, 1 is between the two, 2 is on top.
class HintBarTest : public OrinTest {
 protected:
  std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
  std::shared_ptr<ui::View> first = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
  std::shared_ptr<ui::View> second = std::make_shared<ui::View>(ui::Rect(0, 44, 320, 400));
  // The bar is 30 high and rests at y 64, so a bar that has slid out ends at 64 - 30 = 34.
  const ui::Rect frame{0, 64, 320, 30};

  void SetUp() override {
    host->addSubview(first);
    host->addSubview(second);
  }

  // Looks only at the direct subviews of host and finds the bar by its tag. Null means the bar has
  // been removed, which the tests use as the sign that it is gone.
  std::shared_ptr<ui::View> bar() {
    for (const auto& v : host->subviews())
      if (v->tag() == GlobalInfo::kHintBarTag) return v;
    return nullptr;
  }
  // A view that is not in host, null included, gives the number of subviews and not -1, because
  // std::find then returns end().
  long indexOf(const std::shared_ptr<ui::View>& v) {
    const auto& all = host->subviews();
    return std::find(all.begin(), all.end(), v) - all.begin();
  }
  // Both a missing bar and a tagged view that is not a Label yield "(none)", so comparing with an
  // expected text never dereferences null.
  std::string message() {
    auto b = bar();
    auto label = b ? std::dynamic_pointer_cast<ui::Label>(b->viewWithTag(GlobalInfo::kHintLabelTag)) : nullptr;
    return label ? label->text() : "(none)";
  }
};

TEST_F(HintBarTest, SlidesInShowsItsMessageAndLeavesThreeSecondsLater) {
  GlobalInfo::showHintMessage("已复制到剪贴板", frame, host, second);
  // Holding the pointer keeps the view alive after host drops it, so its frame and superview can
  // still be read at the end.
  auto shown = bar();
  ASSERT_TRUE(shown);
  EXPECT_EQ(indexOf(shown), 1) << "below the given subview";
  EXPECT_EQ(shown->frame().origin.y, 64);
  EXPECT_EQ(shown->backgroundColor(), ui::Color::white(2.0 / 3));
  auto label = std::dynamic_pointer_cast<ui::Label>(shown->viewWithTag(GlobalInfo::kHintLabelTag));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "已复制到剪贴板");
  EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
  EXPECT_EQ(label->font(), ui::Font::system(14));
  EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
  ASSERT_FALSE(ui::Animations::recorded().empty());
  EXPECT_EQ(ui::Animations::recorded().back().duration, 0.3);

  // Slide in takes 0.3 s and the rest 3 s, so the slide out is due at 3.3 s. This stops at 3.25 s,
  // just short of it, and the next step reaches 3.35 s.
  env.advance(0.3 + 2.95);
  EXPECT_TRUE(bar());
  env.advance(0.1);
  EXPECT_EQ(ui::Animations::recorded().size(), 2u) << "the slide out";
  // The frame already has its final value when the animation starts, while the view stays in host
  // until the animation ends, at about 3.6 s.
  EXPECT_EQ(shown->frame().origin.y, 64 - 30);
  EXPECT_EQ(indexOf(shown), 1) << "still there while it slides out";
  env.advance(0.3);
  EXPECT_FALSE(shown->superview());
}

TEST_F(HintBarTest, PlacedBySiblingAndOnTopWithoutOne) {
  // A null sibling, or one that is not in host, puts the bar on top at index 2. The bar of the
  // previous case is still up when the next one is shown, so the count of 3 also proves it was
  // replaced.
  struct Case {
    std::shared_ptr<ui::View> sibling;
    bool above;
    long index;
  } cases[] = {{first, true, 1}, {first, false, 0}, {second, true, 2}, {nullptr, false, 2},
               {std::make_shared<ui::View>(), false, 2}};
  for (const auto& c : cases) {
    GlobalInfo::showHintMessage("提示", frame, host, c.sibling, c.above);
    EXPECT_EQ(indexOf(bar()), c.index);
    EXPECT_EQ(host->subviews().size(), 3u) << "one bar at a time";
  }
}

TEST_F(HintBarTest, ANewMessageReplacesTheBarAndKeepsItsFullTime) {
  GlobalInfo::showHintMessage("第一条", frame, host, nullptr);
  env.advance(2);
  GlobalInfo::showHintMessage("第二条", frame, host, nullptr);
  EXPECT_EQ(host->subviews().size(), 3u);
  EXPECT_EQ(message(), "第二条");
  env.advance(2);  // the first bar would have left by now
  EXPECT_EQ(message(), "第二条");
  // Together with the 2 s above this makes 3.6 s since the second message: 0.3 in, 3 at rest, 0.3
  // out.
  env.advance(1.3 + 0.3);
  EXPECT_FALSE(bar());
  EXPECT_EQ(host->subviews().size(), 2u);

  // Hidden at once when asked, and nothing left to fire later.
  GlobalInfo::showHintMessage("第三条", frame, host, nullptr);
  env.advance(0.3);
  GlobalInfo::hideHintMessageView(host);
  env.advance(0.3);
  EXPECT_EQ(host->subviews().size(), 2u);
  GlobalInfo::showHintMessage("第四条", frame, host, nullptr);
  // The third bar's own exit would have come 3.3 s after it was shown, and this point is 0.3 + 0.3
  // + 2.9 = 3.5 s after. A timer left over from it would have acted by now, while the fourth bar
  // is still within its time.
  env.advance(2.9);
  EXPECT_EQ(message(), "第四条");
}

using GlobalInfoInterfaceTest = OrinTest;

class LaunchedDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunching(ui::Application&, const platform::Value&) override { return true; }
};

TEST_F(GlobalInfoInterfaceTest, LabelsFromTheFactory) {
  for (bool shadow : {false, true}) {
    auto label = GlobalInfo::newLabelWithFrame({10, 20, 100, 21}, "余额", ui::Color::rgb255(230, 66, 57),
                                               ui::Font::boldSystem(15), 42, shadow);
    EXPECT_EQ(label->frame(), ui::Rect(10, 20, 100, 21));
    EXPECT_EQ(label->text(), "余额");
    EXPECT_EQ(label->textColor(), ui::Color::rgb255(230, 66, 57));
    EXPECT_EQ(label->font(), ui::Font::boldSystem(15));
    EXPECT_EQ(label->tag(), 42);
    EXPECT_TRUE(label->backgroundColor().isClear());
    // An untouched label supplies the expected shadow values, so the test holds whatever the
    // defaults of Label are.
    const ui::Label plain;
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(label->shadowOffset(), (shadow ? ui::Size{0, 1} : plain.shadowOffset()));
    EXPECT_EQ(label->shadowColor(), shadow ? ui::Color::white(0, 0.5) : plain.shadowColor());
  }
}

TEST_F(GlobalInfoInterfaceTest, HotelSourceAndTheApplicationsDelegate) {
  EXPECT_EQ(GlobalInfo::gethotelSource(), "iphone_hotel_APP Store_320");
  // Holds only while nothing has been launched, so this check has to come before launch().
  EXPECT_EQ(GlobalInfo::delegate(), nullptr);
  auto delegate = std::make_shared<LaunchedDelegate>();
  ui::Application::shared()->launch(delegate);
  EXPECT_EQ(GlobalInfo::delegate(), delegate);
}

}  // namespace
