// "更多": the secondary functions of the application from the menu list
// "MoreItemList" (key "ItemList"): sharing the application, the
// suggestion mail, the about page, the business hotline (the list's fourth
// row, left out when the edition has no hotline), the version check, the
// contact page and the feedback page. A row runs the operation its `sel`
// names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/centre/selector_menu.h"
#include "app/screens/orin_view_controller.h"
#include "platform/device/composers.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

class MoreViewController : public OrinViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::ActionSheetDelegate,
                           public device::MailComposeViewControllerDelegate,
                           public device::MessageComposeViewControllerDelegate {
 public:
  // The index of the business hotline's row in the menu list.
  static constexpr std::size_t kBusinessHotlineRow = 3;

  // Built from the interface file "MoreViewController".
  MoreViewController();

  std::shared_ptr<ui::TableView> tableView_;
  // The rows {logo, title, sel}, read at load.
  platform::Value listArray = platform::Value::array();

  void viewDidLoad() override;

  // ---- The menu's operations ----
  // The system share sheet for an edition whose messaging-app id is
  // shorter than 7 characters, else the choice "分享" of the messaging
  // app's chat and friends' feed, mail and text message.
  void shareAction();
  // A mail "<name>反馈" to the edition's address, with the icon.
  void sendSuggestion();
  void showAboutViewController();
  // The version check, with its messages.
  void checkVersion();
  // The contact page.
  void callService();
  // The system's prompt to call the business hotline.
  void callBusinessService();
  void feedBackAction();

  // ---- From the share choice ----
  // A mail "<name>分享" with the icon and the share text, no recipients.
  void emailShare();
  // The text-message composer with the body and the recipients, when the
  // device can send text messages.
  void smsShare(const std::string& body, const std::vector<std::string>& recipientList);

  // "我正在使用<name>移动支付，…，下载地址：<download_url>".
  static std::string shareText();

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                        const ui::IndexPath& indexPath) override;

  void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;
  // Composers close when they finish, whatever the result, and nothing is said.
  void mailComposeControllerDidFinishWithResult(device::MailComposeViewController& controller,
                                                device::MailComposeResult result,
                                                const std::string& error) override;
  void messageComposeViewControllerDidFinishWithResult(
      device::MessageComposeViewController& controller,
      device::MessageComposeResult result) override;

 private:
  static const SelectorTable<MoreViewController>& operations();
  // A mail composer with the subject and the icon attached; nothing (after
  // "请设置邮箱!") when the device has no mail account.
  std::shared_ptr<device::MailComposeViewController> mailWithIcon(const std::string& subject);
  // Presents over the window's root screen.
  static void presentOverRoot(const std::shared_ptr<ui::ViewController>& screen);
};
