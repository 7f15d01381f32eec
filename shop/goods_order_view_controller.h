// The order confirmation "订单商品": the goods selection with quantities and
// the total. "下单" places the goods order with the seller
// ("QKCommodityOrderAdd"); accepted, it fills the goods payment order,
// starts the checkout and empties the shop search's selection at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "shop/goods_record.h"

class GoodsOrderViewController : public OrinViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public GoodsSelectionReceiver {
 public:
  GoodsOrderViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<GoodsSelection> selectDic;
  std::string sellerPhone;

  void setSelectDic(std::shared_ptr<GoodsSelection> selection) override {
    selectDic = std::move(selection);
  }
  void setSellerPhone(const std::string& phone) { sellerPhone = phone; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The sum of the quantities.
  int commoditycount() const;
  // The sum of quantity times unit price, in fen.
  std::int64_t commoditypriceamount() const;
  // The order lines as pretty-printed JSON.
  std::string commoditylist() const;
  // One line per selection entry: the goods' id, name, type, description
  // and price, and the quantity as `count`. A member the record lacks is
  // left out of its line.
  platform::Value orderLines() const;
  // Pretty-printed JSON of an array; "" when it cannot be written.
  static std::string JSONString(const platform::Value& array);

  void rightAction();
  void submitAction();

  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return false;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath& indexPath) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
};
