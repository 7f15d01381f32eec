// The micro-shop as a seller and a buyer meet it: screens opened by class
// name over the checkout's starting screen, against the stand-in payment
// server, with the seller or the buyer signed in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "shop/goods_list_view_controller.h"
#include "shop/shop_screens.h"
#include "tests/checkout/order_entry_test_support.h"

namespace shop_test {

// The seller is the member the checkout tests sign in.
inline constexpr const char* kSeller = checkout_test::kMember;
inline constexpr const char* kBuyer = "13912345678";

class ShopTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    order_entry_test::OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerShopScreens();
    addUser({{"mobileNo", kBuyer}, {"password", "buy123"}, {"balance", 0}});
    signInAs(kSeller);
  }

  // The user is signed in, on the server and in the application.
  void signInAs(const std::string& mobile) {
    auto token = server.control({{"signIn", mobile}});
    ASSERT_TRUE(platform::boolOf(token, "ok")) << token.dump();
    ModelUserInfo::setUserInfoDic({{"mobileNo", mobile},
                                   {"token", platform::stringOf(token, "token")},
                                   {"realName", mobile == kSeller ? "张三" : "李四"},
                                   {"authenFlag", "3"}});
  }

  // Goods put straight into the user's shop; their id.
  std::string addGoods(const std::string& mobile, const std::string& name, const std::string& type,
                       const std::string& fen) {
    auto added = server.control({{"goods",
                                  {{"commodityname", name},
                                   {"commoditytype", type},
                                   {"commodityprice", fen},
                                   {"commoditydescri", name + "的描述"}}},
                                 {"mobile", mobile}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "id");
  }

  // The buyer's shop search, with the seller's number searched when given.
  std::shared_ptr<GoodsListViewController> openSearch(const std::string& number = {}) {
    signInAs(kBuyer);
    auto search = open<GoodsListViewController>("GoodsListViewController");
    if (search && !number.empty()) searchFor(*search, number);
    return search;
  }

  void searchFor(GoodsListViewController& search, const std::string& number) {
    search.searchBar_->setText("");
    driver.type("@searchBar_", number);
    driver.pressReturn("@searchBar_");
  }

  platform::Value shopOf(const std::string& mobile) {
    return server.control({{"get", "shop"}, {"mobile", mobile}})["shop"];
  }
  platform::Value goodsOrders() { return server.control({{"get", "goodsOrders"}})["goodsOrders"]; }

  // The texts of every row of a section, one joined line per row.
  static std::vector<std::string> rowTexts(ui::TableView& table, int section = 0) {
    std::vector<std::string> out;
    const int rows = table.numberOfRowsInSection(section);
    for (int row = 0; row < rows; ++row) {
      auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
      std::string line;
      if (cell) {
        for (const auto& text : cell->visibleTexts()) line += (line.empty() ? "" : "|") + text;
      }
      out.push_back(line);
    }
    return out;
  }

  // "title|message" of the alert a person sees now, or "".
  static std::string alertText() {
    auto alert = shownAlert();
    return alert ? alert->title() + "|" + alert->message() : std::string();
  }

  // The fields of the last request of an action.
  platform::Value lastFields(const std::string& action) {
    auto sent = requestsOf(action);
    return sent.empty() ? platform::Value() : sent.back()["fields"];
  }
};

}  // namespace shop_test
