// The seller's shop "我的店铺": the shop's name, the number it is found
// under and its goods. The seller renames the shop (one-text entry),
// removes goods by swiping and adds goods (GoodAddViewController). Every
// appearance queries the shop again.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "travel/common/text_edit_view_controller.h"

namespace ui {
class Label;
}

class QKEMBViewController : public OrinViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::SearchBarDelegate,
                            public TextEditViewControllerDelegate {
 public:
  QKEMBViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Label> shopNameLabel;
  std::shared_ptr<ui::Label> phoneLabel;
  std::shared_ptr<ui::Button> addBtn;
  std::shared_ptr<ui::SearchBar> searchBar;
  // The goods records of the last accepted query.
  platform::Value goodsList = platform::Value::array();
  // The last answer's shopid, handed to the add-goods screen.
  std::string shopId;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void requestShopData();
  void deleteGoodsAtIndex(int row);
  void modifyShopNameAction(ui::Control& sender);
  void addGoodsAction();

  void textEditViewController(TextEditViewController& entry, const std::string& text) override;
  void textEditViewControllerDidCancel(TextEditViewController& entry) override;
  bool respondsToTextEditViewControllerDidCancel() const override { return true; }

  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath&) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return true;
  }
  void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&,
                                                    ui::TableViewCellEditingStyle style,
                                                    const ui::IndexPath& indexPath) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

 private:
  void handleQuery(const platform::Value& answer);
  void handleChange(const platform::Value& answer);
};
