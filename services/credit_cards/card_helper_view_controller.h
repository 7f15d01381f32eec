// The credit-card helper "信用卡助手": the banks of "BankList.plist"; a
// tapped bank offers the services its bank file describes (after asking
// whether its text-message service is opened, when the bank wants that),
// each a text message to the bank made at once, or completed on the
// message form, or a call to open the service. No server is asked.
//
// A bank file is {functions: [bank function], prompt: the menu's title,
// open (optional): {prompt, hasOpen, notOpen, selectPrompt, message: a
// bank function, phone: {name, phone}}}; a bank function {name, phone,
// parts} may instead list one per mobile carrier under `carrier`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "services/credit_cards/message_send_view_controller.h"

namespace ui {
class ImageView;
}

class CardHelperViewController : public MessageSendViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::ActionSheetDelegate,
                                 public ui::AlertViewDelegate {
 public:
  // The alerts, told apart by their tags.
  enum AlertTag : int {
    kCallOnlyTag = 1,      // not opened yet: "否" or the call way
    kMessageOnlyTag = 2,   // not opened yet: "否" or the message way
    kBothWaysTag = 3,      // not opened yet: the message way or the call way
    kOpenedTag = 4,        // opened already, or not
    kDialTag = 5,          // "取消" or "拨打" the number of the title
    kCarrierTag = 6,       // the carrier of a bank function
  };
  // The number every function goes to on a SIM of this network code.
  static constexpr const char* kRedirectedNetworkCode = "01";
  static constexpr const char* kRedirectedPhone = "95555";

  CardHelperViewController();

  // The rows of "BankList.plist": {name, plist}.
  platform::Value data = platform::Value::array();
  // The bank file of the last tapped row.
  platform::Value selectedBank = platform::Value::object();
  // The function whose carrier choice is open.
  long selectedFunctionIndex = 0;
  std::shared_ptr<ui::TableView> listview;
  std::shared_ptr<ui::View> sectionView;
  std::shared_ptr<ui::ImageView> headerBgView;
  std::shared_ptr<ui::ImageView> bg1;
  std::shared_ptr<ui::ImageView> bg2;
  std::shared_ptr<ui::View> declare;
  std::shared_ptr<ui::View> introduceLable;
  std::shared_ptr<ui::View> headerLabel;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The bank's service menu.
  void showBankFunctions();
  // Sends a bank function: on a SIM of the redirected network the copy
  // goes to kRedirectedPhone; a single fixed part opens the composer, any
  // other message the form.
  void checkSendMessage(const platform::Value& function);
  // The number the function goes to on this phone.
  static std::string checkCarrier(const std::string& phone);

  // ---- The bank list ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 40; }
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 40; }
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return sectionView; }
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

  void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  // Composes the message of a function as it stands (no carrier rule).
  void composeOrOpenForm(const platform::Value& function);
  void showAlert(int tag, const std::string& title, const std::string& message, const std::string& first,
                 const std::string& second);
  // Asks to dial the `phone` entry {name, phone} of the opening flow.
  void askToDial();
  const platform::Value& opening() const;
};
