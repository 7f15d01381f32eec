// The cart "购物车": the goods selection of the shop search with its total;
// a stepper changes a quantity (to 0 removes the goods) and a swipe
// removes goods. Every change is made in the shared selection at once.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "shop/goods_record.h"

class GoodsCarListViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public GoodsSelectionReceiver {
 public:
  GoodsCarListViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<GoodsSelection> selectDic;

  void setSelectDic(std::shared_ptr<GoodsSelection> selection) override {
    selectDic = std::move(selection);
  }

  void viewDidLoad() override;
  // The stepper of a cart row (its tag is the row).
  void changeGoodsCount(ui::Control& sender);

  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath& indexPath) override;
};

// The total row of the cart and the order confirmation: "总金额：￥%0.2f元"
// in red.
std::shared_ptr<ui::TableViewCell> goodsTotalCell(const GoodsSelection& selection);
