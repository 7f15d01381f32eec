// The branch chooser "选择支行": the branches of one bank in one city,
// asked of the server ("GetBankBranch") a page at a time, narrowed by the
// search field's text. A page is asked when the screen appears, on the
// search key, and when a drag ends near the end of the list; a tapped
// branch goes to the screen below (setTheBankBranch).
//
// One page is out at a time. A new search (offset 0) empties the list at
// once; when a page is out then, that page's rows are dropped on arrival
// and the new search is sent as soon as it has come back, so the list only
// ever shows rows of the search it was last asked for.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

class BankBranchSelectViewController : public OrinViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate,
                                       public ChooserScope {
 public:
  // A drag that ends closer than this to the content's end (content height
  // less the vertical offset) asks for the next page.
  static constexpr double kNextPageDistance = 500;

  BankBranchSelectViewController();

  std::weak_ptr<BankBranchSelectDelegate> delegate;
  // The head-office bank, the `provinceCode` and the `cityCode`.
  std::string bankId;
  std::string provinceId;
  std::string cityId;
  void setBankId(const std::string& id) override { bankId = id; }
  void setProvinceId(const std::string& code) override { provinceId = code; }
  void setCityId(const std::string& code) override { cityId = code; }

  std::shared_ptr<ui::SearchBar> searchBar;
  std::shared_ptr<ui::TableView> mainTable;
  // The branch rows shown, page after page.
  platform::Value tableData = platform::Value::array();
  // A page is out.
  bool isLoad = false;
  // The last page has come.
  bool pageEnd = false;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
  // Pops, animated.
  void back();
  // Asks for the page of `condition` from `offset` (0: a new search).
  void requestBankList(const std::string& condition, int offset);
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleGetBankBranch(const platform::Value& answer);
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool decelerate) override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  void sendPage(const std::string& condition, int offset);
  // The page that was out has come back (or failed): sends a search that
  // waited for it. Answers whether the page belongs to the current search.
  bool pageCameBack();

  // Each new search starts a generation; the page out belongs to one.
  unsigned generation_ = 0;
  unsigned pageGeneration_ = 0;
  // A search asked for while a page was out.
  std::optional<std::string> waitingSearch_;
  std::mutex dragMutex_;
};
