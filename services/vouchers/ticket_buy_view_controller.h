// The e-voucher purchase "购物卡" and its siblings: the products of one
// voucher type (the menu item's `type`: 1 "JD", 2 "TC", 3 "YHD", 4
// "CTRIP") asked of the payment server ("quqigetproductno") and listed
// with their unit price; a tapped product is ordered, one voucher, paid by
// card or from the balance. "订单" opens the vouchers bought of the type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "services/order_registration.h"

class TicketBuyViewController : public OrinViewController,
                                public MenuItemReceiver,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr const char* kMerchantId = "0007000001";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kAction = "quqigetproductno";
  static constexpr const char* kGate = "quqigetproductno.Req_1111111111_1111111111";
  // A product whose unit price is no amount of yuan with at most two
  // decimals is not ordered.
  static constexpr const char* kBadPrice = "商品价格有误";

  TicketBuyViewController();

  // The voucher type of the menu item: 1 to 4; anything else is none.
  std::int64_t ticketTypeNumber = 0;
  // The product records of the last accepted answer.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<ui::TableView> tableView;

  // The item's `type` and its title.
  void setMenuItem(const platform::Value& item) override;
  // The product type code of the voucher type ("" for none).
  std::string ticketType() const;
  // The help key of the voucher type ("" for type 3 and for none).
  std::string helpKeyOfType() const;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Asks for the products; without a type says "参数有误" and leaves.
  void requestTickets();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleQuqigetproductno(const platform::Value& answer);
  // Pushes the vouchers bought of the type.
  void rightAction();
  // Pushes the help text of the type.
  void helpAction();

  // ---- The table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return 44;
  }
  // Orders one voucher of the row's product; nothing while the order of
  // an earlier tap is being registered.
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

 private:
  OrderRegistration registration_;
};
