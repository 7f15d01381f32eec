/*
 * Runs a menu whose rows come from a property list and whose actions are found by name in a table
 * of member functions. Edition texts supply the product name, download address, mail address and
 * hotline that the actions use. Sharing branches on the messaging-app id: either the system share
 * sheet opens directly, or an action sheet leads to the messaging app, mail or text message. This
 * object is the delegate of those sheets and composers, so their results come back here.
 */
#include "account/centre/more_view_controller.h"

#include "account/account_navigation.h"
#include "app/device/engine_wei_xin.h"
#include "app/shell/nv_version_check.h"
#include "app/shell/oem.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/plist_reader.h"
#include "platform/device/share_sheet.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

using platform::Value;

namespace {

// Serves both as the picture of the shared link and as the attachment of each mail.
constexpr const char* kShareIcon = "icon@2x.png";
// Messaging-app ids shorter than this mean the system share sheet.
constexpr std::size_t kMessagingAppIdLength = 7;

// An edition text; absent reads as none.
std::optional<std::string> editionText(const char* key) {
  Value value = OEM::valueFor(key);
  if (value.is_null()) return std::nullopt;
  return platform::asString(value);
}

}  // namespace

MoreViewController::MoreViewController() : OrinViewController("MoreViewController") {
  declareOutlet("tableView_", tableView_);
}

// The table is built on the first call and shared by all instances. The strings are matched
// against row data at run time, so renaming a method does not rename its key, and a new action
// needs an entry here.
const SelectorTable<MoreViewController>& MoreViewController::operations() {
  static const SelectorTable<MoreViewController> table = {
      {"shareAction", &MoreViewController::shareAction},
      {"sendSuggestion", &MoreViewController::sendSuggestion},
      {"showAboutViewController", &MoreViewController::showAboutViewController},
      {"checkVersion", &MoreViewController::checkVersion},
      {"callService", &MoreViewController::callService},
      {"callBusinessService", &MoreViewController::callBusinessService},
      {"feedBackAction", &MoreViewController::feedBackAction},
  };
  return table;
}

void MoreViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("更多");
  // Starting from an empty array means a missing or malformed property list gives a menu without
  // rows.
  listArray = Value::array();
  if (auto rows = PlistReader::getDictionary("MoreItemList", "ItemList");
      rows && rows->is_array()) {
    for (const auto& row : *rows) {
      // Entries that are not objects are dropped before the hotline row is looked up, so its index
      // counts only the rows kept.
      if (row.is_object()) listArray.push_back(row);
    }
  }
  // The fourth row is the business hotline's, whatever its title.
  const std::string hotline = editionText("business_hotline").value_or("");
  // The size check keeps the erase in range: with three rows or fewer there is no fourth to
  // remove. This must come before reloadData, which shows the list as it then stands.
  if (hotline.empty() && listArray.size() > kBusinessHotlineRow)
    listArray.erase(listArray.begin() + static_cast<std::ptrdiff_t>(kBusinessHotlineRow));
  EngineWeiXin::registerApp(false);
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView_->setTableFooterView(footer);
  tableView_->reloadData();
}

std::string MoreViewController::shareText() {
  return platform::format("我正在使用%@移动支付，随时随地刷卡缴费还款支付，下载地址：%@",
                          editionText("name"), editionText("download_url"));
}

// Presents from the window's root controller, not from this screen. If the delegate, the window or
// the root is missing, nothing is shown.
void MoreViewController::presentOverRoot(const std::shared_ptr<ui::ViewController>& screen) {
  auto app = OrinAppDelegate::defaultDelegate();
  auto window = app ? app->window() : nullptr;
  if (auto root = window ? window->rootViewController() : nullptr)
    root->presentViewController(screen, true);
}

// ---- Sharing ----

void MoreViewController::shareAction() {
  const std::string appId = editionText("sns_wx").value_or("");
  // The length is counted in UTF-16 units. An absent id counts as 0 and takes the share sheet, as
  // does one of 6 units; one of 7 gets the menu below.
  if (platform::text::utf16Length(appId) < kMessagingAppIdLength) {
    if (!device::ActivityViewController::isAvailable()) {
      showInfo("当前系统版本分享功能不可用");
      return;
    }
    presentOverRoot(
        std::make_shared<device::ActivityViewController>(std::vector<std::string>{shareText()}));
    return;
  }
  // The cast moves from the screen's base type to its delegate interface, and shared_from_this
  // requires that the screen is owned by a shared_ptr.
  auto sheet = std::make_shared<ui::ActionSheet>(
      "分享", std::dynamic_pointer_cast<ui::ActionSheetDelegate>(shared_from_this()), "取消", "",
      std::vector<std::string>{"微信", "微信朋友圈", "邮件", "短信"});
  auto nav = navigationController();
  sheet->showInView(nav ? nav->view() : view());
}

void MoreViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet,
                                                              int buttonIndex) {
  // The choice is matched by its title, not its position, so the buttons can be reordered freely,
  // but a changed title must be changed here too. Cancel matches no branch and does nothing.
  const std::string choice = sheet.buttonTitleAtIndex(buttonIndex);
  if (choice == "微信" || choice == "微信朋友圈") {
    // The last argument tells the two messaging choices apart: 0 for "微信", 1 for "微信朋友圈".
    EngineWeiXin::sendLinkTitle(editionText("name").value_or(""), shareText(),
                                ui::Image::named(kShareIcon),
                                editionText("download_url").value_or(""), choice == "微信" ? 0 : 1);
  } else if (choice == "邮件") {
    emailShare();
  } else if (choice == "短信") {
    smsShare(shareText(), {});
  }
}

// Prepares what both mails share: delegate, subject and icon. Returns null after telling the user
// that mail is not set up, so callers must check before adding their own parts.
std::shared_ptr<device::MailComposeViewController> MoreViewController::mailWithIcon(
    const std::string& subject) {
  if (!device::MailComposeViewController::canSendMail()) {
    showErrorMsg("请设置邮箱!");
    return nullptr;
  }
  auto mail = std::make_shared<device::MailComposeViewController>();
  mail->setMailComposeDelegate(
      std::dynamic_pointer_cast<device::MailComposeViewControllerDelegate>(shared_from_this()));
  mail->setSubject(subject);
  auto icon = ui::Image::named(kShareIcon);
  // An empty byte vector takes the place of a picture that could not be loaded, so a null icon is
  // not dereferenced.
  mail->addAttachmentData(icon ? icon->pngData() : std::vector<std::uint8_t>{}, "image/png",
                          "icon.png");
  return mail;
}

void MoreViewController::emailShare() {
  auto mail = mailWithIcon(platform::format("%@分享", editionText("name")));
  if (!mail) return;
  mail->setMessageBody(shareText(), false);
  presentOverRoot(mail);
}

void MoreViewController::sendSuggestion() {
  auto mail = mailWithIcon(platform::format("%@反馈", editionText("name")));
  if (!mail) return;
  mail->setToRecipients({editionText("email").value_or("")});
  presentOverRoot(mail);
}

void MoreViewController::smsShare(const std::string& body,
                                  const std::vector<std::string>& recipientList) {
  // Unlike the mail path, this returns without a message when the device cannot send texts.
  if (!device::MessageComposeViewController::canSendText()) return;
  auto message = std::make_shared<device::MessageComposeViewController>();
  message->setMessageComposeDelegate(
      std::dynamic_pointer_cast<device::MessageComposeViewControllerDelegate>(shared_from_this()));
  message->setBody(body);
  message->setRecipients(recipientList);
  // Presented from this screen itself, while mail and the share sheet go over the window's root.
  presentViewController(message, true);
}

void MoreViewController::mailComposeControllerDidFinishWithResult(
    device::MailComposeViewController& controller, device::MailComposeResult, const std::string&) {
  // The result is ignored: sent, cancelled or failed, the composer is closed the same way.
  controller.dismissViewController(true);
}

void MoreViewController::messageComposeViewControllerDidFinishWithResult(
    device::MessageComposeViewController& controller, device::MessageComposeResult) {
  controller.dismissViewController(true);
}

// ---- The other rows ----

void MoreViewController::showAboutViewController() {
  pushAccountScreen(*this, "AboutViewController");
}

void MoreViewController::checkVersion() {
  // The checker keeps itself until its outcome is known.
  std::make_shared<NVVersionCheck>()->startCheck(true, [](const std::string&) {});
}

void MoreViewController::callService() { pushAccountScreen(*this, "ContactUsViewController"); }

void MoreViewController::callBusinessService() {
  // The "telprompt:" scheme makes the system ask the user before it dials.
  ui::Application::shared()->openURL("telprompt:" + editionText("business_hotline").value_or(""));
}

void MoreViewController::feedBackAction() { pushAccountScreen(*this, "FeedBackViewController"); }

// ---- Table ----

int MoreViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> MoreViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // A negative row turns into a huge unsigned number, so the single comparison with the size
  // rejects it too; such a row is drawn from an empty object.
  const std::size_t row = static_cast<std::size_t>(indexPath.row);
  auto cell = selectorMenuCell(table, row < listArray.size() ? listArray[row] : Value::object());
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void MoreViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& indexPath) {
  const std::size_t row = static_cast<std::size_t>(indexPath.row);
  // A row outside the list runs nothing but is still deselected below.
  if (row < listArray.size()) runSelector(*this, operations(), listArray[row]);
  table.deselectRowAtIndexPath(indexPath, true);
}
