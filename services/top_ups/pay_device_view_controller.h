// The reader fee "终端收款": the attached reader's PSAM number read through
// the reader facade, what the payment server says the reader owes
// ("QKGetPsamStatus": its source and the amount in fen), and "确 定" pays
// it, by card or from the balance. A failed read or a refused status
// ends in an alert, and the screen closes with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "services/order_registration.h"

class PayDeviceViewController : public OrinViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::AlertViewDelegate {
 public:
  static constexpr const char* kAction = "QKGetPsamStatus";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kMerchantName = "终端收款";
  // The PSAM numbers the rows are shown for.
  static constexpr std::size_t kPsamLength = 16;
  // "确 定" on a status whose fee is no whole positive number of fen.
  static constexpr const char* kBadFee = "应付金额有误，无法付款";

  PayDeviceViewController();

  // The rows {title, content}: "设备号", "设备来源", "应付金额" (fen).
  platform::Value listArray = platform::Value::array();
  // The reader's kind from the status: 1 or 3; 0 before a status that owes.
  std::int64_t flag = 0;
  // The seller's phone of the status; the order's description.
  std::string posPhone;
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;
  void viewDidUnload() override;

  static platform::Value mutableDictionary(const std::string& title, const std::string& content);

  // "付款": reads the PSAM number again and asks for its status.
  void refreshAction();
  void requestPSAMCheck();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleQKGetPsamStatus(const platform::Value& answer);
  // The order of the fee, once a status said what is owed; nothing while
  // the order of an earlier tap is being registered.
  void submitAction();
  // The merchant of the reader's kind: "0009000001" for 1, else "0011000001".
  std::string merchantId() const;

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

  // Any alert of this screen closes it.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  std::string content(std::size_t row) const;
  void setContent(std::size_t row, const std::string& text);
  // The fee in fen of the status: a whole positive number, else nothing.
  std::optional<std::int64_t> fee() const;
  void alertAndClose(const std::string& message);

  OrderRegistration registration_;
};
