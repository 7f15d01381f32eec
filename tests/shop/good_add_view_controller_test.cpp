/*
 * Drives the seller's form for adding goods, from the shop's add button to the record kept at the
 * test server. Texts go in through the one-text entry and the photo through the presented picker;
 * the results are read from the form's `rows`, from the request's fields and from the server's
 * goods. Confirm looks at the picture first and then at the rows, and a refused form sends
 * nothing, so a test that expects a request has to fill in the form beforehand. Prices are typed
 * in yuan but held and sent as text in fen.
 */
#include "shop/good_add_view_controller.h"

#include <gtest/gtest.h>

#include "app/widgets/picker_shadow_view.h"
#include "platform/device/image_picker.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "shop/qkemb_view_controller.h"
#include "tests/shop/shop_test_support.h"
#include "travel/common/text_edit_view_controller.h"

namespace {

using shop_test::kSeller;

class GoodAddTest : public shop_test::ShopTest {
 protected:
  // The entry as the seller reaches it: from the own shop's add button.
  std::shared_ptr<GoodAddViewController> openEntry() {
    // `shop` is kept because the tests compare its shopId and expect this same screen on top after
    // saving. A function that returns a value cannot use a fatal assertion, so failure comes back
    // as null and the caller asserts on it.
    shop = open<QKEMBViewController>("QKEMBViewController");
    if (!shop) return nullptr;
    driver.tap("@addBtn");
    auto entry = std::dynamic_pointer_cast<GoodAddViewController>(driver.topScreen());
    EXPECT_TRUE(entry) << driver.screen();
    return entry;
  }

  // Types the text into the row's one-text entry and presses Done.
  void enter(const std::string& rowTitle, const std::string& text) {
    // The text is set whole and the Done action called directly, so limits and conversion see the
    // complete text. A failed ASSERT leaves only this helper; the test continues with its next
    // line.
    driver.select(rowTitle);
    auto entry = std::dynamic_pointer_cast<TextEditViewController>(driver.topScreen());
    ASSERT_TRUE(entry) << driver.screen();
    entry->textView->setText(text);
    entry->rightAction();
    env.runUntilIdle();
  }

  // Takes a photo with the picture button.
  void takePhoto() {
    // The button is the table's section header, which the driver does not
    // reach into: tapped directly.
    auto entry = std::dynamic_pointer_cast<GoodAddViewController>(driver.topScreen());
    ASSERT_TRUE(entry);
    entry->imageBtn->simulateTap();
    env.runUntilIdle();
    // The picker is presented over the stack, not pushed onto it, so it is fetched from `nav`.
    auto picker =
        std::dynamic_pointer_cast<device::ImagePickerController>(nav->presentedViewController());
    ASSERT_TRUE(picker) << driver.screen();
    // 640 by 480 is deliberately not square: the 200 by 200 record at the server then shows that
    // the picture was resized.
    picker->pick(ui::Image::solidColor(ui::Color::rgb255(20, 120, 200), {640, 480}));
    env.runUntilIdle();
  }

  void confirm() {
    driver.select("确 定");
    env.runUntilIdle();
  }

  // The alert's text, then the alert closed.
  std::string takeAlert() {
    // With no alert up the text is empty and no button is pressed, so a case can expect "" when
    // nothing should be said.
    std::string text = alertText();
    if (!text.empty()) driver.alert("知道了");
    return text;
  }

  std::shared_ptr<QKEMBViewController> shop;
};

// Each round supplies just what the last alert asked for, so the next alert shows which check
// follows: picture, name, price, description.
TEST_F(GoodAddTest, ConfirmChecksThePictureThenEachRowInOrder) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title(), "商品添加");
  EXPECT_EQ(entry->shopId, shop->shopId);
  confirm();
  EXPECT_EQ(takeAlert(), "提示|请上传商品图片");
  takePhoto();
  confirm();
  EXPECT_EQ(takeAlert(), "提示|请输入商品名称");
  enter("商品名称", "水杯");
  // Text without a leading number is stored as "0", which the price check then refuses like a
  // missing price.
  enter("商品价格", "abc");
  EXPECT_EQ(entry->rows[2]["content"], "0");
  confirm();
  EXPECT_EQ(takeAlert(), "提示|请输入商品价格");
  // The entry itself accepts a negative price, -5 yuan becoming -500 fen; it is confirm that stops
  // it.
  enter("商品价格", "-5");
  EXPECT_EQ(entry->rows[2]["content"], "-500");
  confirm();
  EXPECT_EQ(takeAlert(), "提示|请输入商品价格") << "a price not above 0 is refused";
  enter("商品价格", "12.5");
  // Spaces alone count as no description.
  enter("详细描述", "   ");
  confirm();
  EXPECT_EQ(takeAlert(), "提示|请输入详细描述");
  EXPECT_TRUE(requestsOf("QKCommodityAdd").empty());
}

// The cases share one form and their order matters: 20000.01 is refused, so the expected 2000000
// is what the case before it stored. The limit itself is allowed. 0.29 guards the conversion,
// since 0.29 * 100 in binary floating point falls just below 29 and cutting it off would store 28.
TEST_F(GoodAddTest, PricesAreStoredInFenUpTo20000Yuan) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(rowTexts(*entry->tableView)[2], "商品价格|￥0.00元");
  struct Case {
    const char* typed;
    const char* stored;
    const char* alert;
  } cases[] = {
      {"20000", "2000000", ""},
      {"20000.01", "2000000", "提示|商品单价不得高于20000.0元"},  // the old price stays
      {"12.5", "1250", ""},
      {"0.29", "29", ""},
      {"7.5元", "750", ""},  // the leading number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    enter("商品价格", c.typed);
    EXPECT_EQ(takeAlert(), c.alert);
    EXPECT_EQ(driver.topScreen(), entry) << "the entry closes, also after the alert";
    EXPECT_EQ(entry->rows[2]["content"], c.stored);
  }
  enter("商品价格", "12.5");
  EXPECT_EQ(rowTexts(*entry->tableView)[2], "商品价格|￥12.50元");
}

// The limit counts UTF-16 units, of which the emoji takes two. Nine characters plus the emoji make
// 11, and a cut at 10 would halve it, so 9 units remain; eight plus the emoji make exactly 10, so
// it stays and the last character goes.
TEST_F(GoodAddTest, NamesKeepTenUnitsWithoutSplittingACharacter) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"一二三四五六七八九十", "一二三四五六七八九十"},
      {"一二三四五六七八九十百", "一二三四五六七八九十"},
      {"一二三四五六七八九😀", "一二三四五六七八九"},  // the emoji would be split: 9 units kept
      {"一二三四五六七八😀十", "一二三四五六七八😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    enter("商品名称", c.typed);
    EXPECT_EQ(entry->rows[0]["content"], c.stored);
  }
}

TEST_F(GoodAddTest, TheTypeRowStartsWithDailyGoodsAndThePickerChangesIt) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->goodsType, "1");
  EXPECT_EQ(rowTexts(*entry->tableView)[1], "商品类型|日用品");
  driver.select("商品类型");
  ASSERT_TRUE(entry->pickerShadowView);
  auto panel = entry->pickerShadowView->customPickerView();
  ASSERT_TRUE(panel);
  auto wheel = panel->dataPickerView();
  ASSERT_EQ(wheel->numberOfRowsInComponent(0), 3);
  EXPECT_EQ(wheel->titleForRow(wheel->selectedRowInComponent(0), 0), "日用品")
      << "the current type is preselected";
  EXPECT_EQ(wheel->titleForRow(2, 0), "其他");
  // The test moves the wheel and reports the selection to the panel itself, then presses the right
  // item to apply it. Row 1 gives type "2": the types count from 1, the rows from 0.
  wheel->selectRow(1, 0, false);
  panel->pickerViewDidSelectRowInComponent(*wheel, 1, 0);
  panel->rightItemAction();
  env.runUntilIdle();
  EXPECT_EQ(entry->goodsType, "2");
  EXPECT_EQ(rowTexts(*entry->tableView)[1], "商品类型|大宗物品");
}

// Follows one record all the way: 12.5 typed, "1250" sent, ￥12.50元 shown in the shop's list.
TEST_F(GoodAddTest, SavedGoodsGoBackToTheShopWithA200SquareJpeg) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  takePhoto();
  enter("商品名称", "水杯");
  enter("商品价格", "12.5");
  enter("详细描述", "白色 陶瓷");
  confirm();
  auto sent = lastFields("QKCommodityAdd");
  EXPECT_EQ(sent["shopid"], shop->shopId);
  EXPECT_EQ(sent["commodityname"], "水杯");
  EXPECT_EQ(sent["commoditytype"], "1");
  EXPECT_EQ(sent["commodityprice"], "1250");
  EXPECT_EQ(sent["commoditydescri"], "白色 陶瓷");
  EXPECT_EQ(sent["mobileNo"], kSeller);
  EXPECT_TRUE(showsMessage("保存成功"));
  EXPECT_EQ(driver.topScreen(), shop);
  EXPECT_EQ(rowTexts(*shop->tableView), std::vector<std::string>{"水杯|日用品|￥12.50元"});
  auto kept = shopOf(kSeller)["goods"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["pictureWidth"], 200);
  EXPECT_EQ(kept[0]["pictureHeight"], 200);
}

TEST_F(GoodAddTest, ARefusalKeepsTheFormFilled) {
  auto entry = openEntry();
  ASSERT_TRUE(entry);
  takePhoto();
  enter("商品名称", "水杯");
  enter("商品价格", "1");
  enter("详细描述", "白色");
  // The form passes its own checks, so this refusal comes from the server's answer, and the screen
  // must stay open with its content.
  entry->shopId = "999";  // not the seller's shop
  confirm();
  EXPECT_TRUE(showsMessage("店铺不存在"));
  EXPECT_EQ(driver.topScreen(), entry);
  EXPECT_EQ(entry->rows[0]["content"], "水杯");
}

}  // namespace
