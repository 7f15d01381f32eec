// The shop search "店铺查询": the buyer types a seller's mobile number and
// sees the seller's shop; each tap on goods puts one more of them into the
// goods selection, whose count and amount show below. The cart, the
// order confirmation and the goods orders open from here.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "shop/goods_record.h"

namespace ui {
class Label;
}

class GoodsListViewController : public OrinViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
 public:
  static constexpr double kHeaderHeight = 80;

  GoodsListViewController();

  std::shared_ptr<ui::SearchBar> searchBar_;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Label> shopNameLabel;
  std::shared_ptr<ui::Label> phoneLabel;
  std::shared_ptr<ui::View> headerView;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Label> goodsCountLabel;

  // The goods of the shop found last, in the server's order.
  platform::Value goodsList = platform::Value::array();
  // Owned here; the cart and the confirmation change the same object.
  std::shared_ptr<GoodsSelection> selectDic = std::make_shared<GoodsSelection>();
  // The number searched last.
  std::string sellerPhone;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void rightAction();
  void editGoodsList(ui::Control& sender);
  void submitAction(ui::Control& sender);
  void requestShopData();
  // One more of the goods in the row.
  void updateSelectDictionary(int row);
  void updatePriceLabel();
  // Empties the selection (after an order was placed, and by every search).
  void resetSelectDictionary();

  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return false;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

 private:
  void setShopTitle(const std::string& title);
};
