/*
 * Makes the label in three ways, from an interface document, with a frame and with no arguments,
 * and expects the same text colour from each, so none of them may skip setting it.
 */
#include "app/widgets/zs_label.h"

#include <gtest/gtest.h>

#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"
#include "tests/support/orin_test.h"

namespace {

class ZSLabelTest : public OrinTest {};

TEST_F(ZSLabelTest, ShowsTheBalanceColourHoweverItIsMade) {
  // Comes before loadInterface, which has to make a ZSLabel from the kind named in the document.
  registerInterfaceKitViewKinds();
  auto owner = std::make_shared<ui::ViewController>();
  auto document = platform::parseJson(R"({"view": {"kind": "ZSLabel", "text": "¥ 128.50"}})");
  ASSERT_TRUE(document);
  auto loaded = std::dynamic_pointer_cast<ZSLabel>(ui::loadInterface(*document, *owner));
  ASSERT_TRUE(loaded);
  ZSLabel inCode(ui::Rect{0, 0, 120, 30});

  const ui::Color brown = ui::Color::rgb255(0x83, 0x3b, 0x17);
  EXPECT_EQ(loaded->textColor(), brown);
  EXPECT_EQ(inCode.textColor(), brown);
  EXPECT_EQ(ZSLabel().textColor(), brown);
}

}  // namespace
