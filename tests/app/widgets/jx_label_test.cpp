/*
 * Checks that the label has lilac text on a clear background however it is made: without
 * arguments, with a frame, or by class name from an interface description. For the last way the
 * view kinds are registered first, so that the loader can find the class.
 */
#include "app/widgets/jx_label.h"

#include <gtest/gtest.h>

#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"
#include "tests/support/orin_test.h"

namespace {

class JXLabelTest : public OrinTest {};

const ui::Color kLabelLilac = ui::Color::rgb255(0xdd, 0xcc, 0xff);

TEST_F(JXLabelTest, EveryWayOfMakingItGivesTheLook) {
  JXLabel plain;
  JXLabel framed(ui::Rect{10, 20, 100, 21});
  for (const ui::Label* label : {static_cast<const ui::Label*>(&plain), static_cast<const ui::Label*>(&framed)}) {
    EXPECT_EQ(label->textColor(), kLabelLilac);
    EXPECT_TRUE(label->backgroundColor().isClear());
  }
  EXPECT_EQ(framed.frame(), (ui::Rect{10, 20, 100, 21}));
}

TEST_F(JXLabelTest, AnInterfaceFileMakesItByClassName) {
  registerInterfaceKitViewKinds();
  auto owner = std::make_shared<ui::ViewController>();
  auto document = platform::parseJson(R"({"view": {"kind": "view", "subviews": [
      {"kind": "JXLabel", "name": "amountTitle", "text": "提现金额", "frame": [15, 10, 80, 21]}]}})");
  ASSERT_TRUE(document);
  auto root = ui::loadInterface(*document, *owner);
  // The cast gives null if the loader made an ordinary label, so this checks the class as well as
  // the name.
  auto label = std::dynamic_pointer_cast<JXLabel>(root->viewNamed("amountTitle"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "提现金额");
  EXPECT_EQ(label->textColor(), kLabelLilac);
  EXPECT_TRUE(label->backgroundColor().isClear());
}

}  // namespace
