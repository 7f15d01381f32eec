// The list chooser of the withdrawal-card form: one list screen in four
// modes (0 provinces "选择开户行省份", 1 cities "选择开户行城市", 2 banks
// "选择开户行", 3 branches "选择开户行支行"; another mode has no title and
// empty rows). Modes 0 and 1 show the rows the opener hands it; modes 2 and
// 3 post the opener's request when the view loads and show its answer. A
// tapped row goes to the `delegate` with the mode, then the screen pops.
#pragma once

#include <memory>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class WDCityViewController : public OrinViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
 public:
  WDCityViewController();

  std::weak_ptr<WDCitySelectDelegate> delegate;
  int type = 0;
  // The rows (modes 0 and 1; modes 2 and 3: the answer's).
  platform::Value data = platform::Value::array();
  // Modes 2 and 3: the whole parameter dictionary of the request
  // ("GetBankHeadQuarter" or "GetBankBranch" with its loading text).
  platform::Value postData;
  std::shared_ptr<ui::TableView> listview;

  void viewDidLoad() override;
  void viewDidUnload() override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The branch and the bank answers, read alike.
  void handleSubBank(const platform::Value& answer);
  void handleBank(const platform::Value& answer);

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  void takeRows(const platform::Value& answer);
};
