// "我的刷卡器": the card readers the payment server has bound to the
// signed-in user and, under each, the bank cards bound to it. It only
// shows them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

class UserSwipeCardController : public OrinViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr const char* kDefaultBankLogo = "bank_default.jpg";

  UserSwipeCardController();

  std::shared_ptr<ui::TableView> swipeTableView;
  // One list per reader: {"terminalId"} first, then its cards.
  platform::Value swipeCardList = platform::Value::array();

  // The logo of a bank: "bank_<id>.jpg" for an id of ASCII letters and
  // digits whose picture exists, else the default.
  static std::string bankLogoName(const std::string& bankId);

  void viewDidLoad() override;
  void viewDidUnload() override;
  // Asks the server for the readers and cards.
  void queryBoundReaders();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  int numberOfSectionsInTableView(ui::TableView&) override;
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
};
