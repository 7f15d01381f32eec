// The account tab: the user's mobile number and two balances in a header,
// the menu of "PersonalItemList" (key "ItemList") below, a logout header
// under every further section. A row runs the operation its `sel` names;
// most open another screen, pushed on the tab's stack with the tab bar
// hidden. Each appearance with a session refreshes the balances and the
// session on a new background thread (which only starts the two requests;
// every view change is made on the main thread); each load brings the help
// texts up to date. Without a session the tab asks for sign-in. The header
// shows one user at a time: signing out empties it, and when another user
// is signed in at the next appearance it starts empty for them, so that
// nobody sees the number or the balances of the one before.
#pragma once

#include <memory>
#include <string>

#include "account/centre/selector_menu.h"
#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "server/models/user_bound_requests.h"

namespace platform {
class Thread;
}
namespace ui {
class Button;
class Label;
}  // namespace ui

class PersonalViewController : public OrinViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate {
 public:
  // Built from the interface file "PersonalViewController".
  PersonalViewController();
  ~PersonalViewController() override;

  // The menu: sections of selector rows, read once per load.
  platform::Value listArray = platform::Value::array();

  std::shared_ptr<ui::TableView> tableView;
  // The header of the first section.
  std::shared_ptr<ui::View> userInfoView;
  // The header of every further section.
  std::shared_ptr<ui::View> logOutView;
  std::shared_ptr<ui::Label> userPhoneLabel;
  // The available balance, "￥%.2f".
  std::shared_ptr<ui::Label> userTotleAmtLabel;
  // The withdrawable balance, "￥%.2f".
  std::shared_ptr<ui::Label> userCashLabel;
  std::shared_ptr<ui::Button> shopCenterBtn;
  std::shared_ptr<ui::Button> logoutBtn;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- The menu's operations ----
  // The mall's member pages, signed in with the user's identity.
  void showShopMemberVC();
  void showMoreVC();
  void showApplications();
  // Only for a verified user (real-name status 3 or 6).
  void showMyShop();
  void showMyPoints();
  // Only for a verified user (real-name status 3 or 6).
  void withdrawal();
  void showTradeList();
  // The wealth-management partner's account page.
  void showDiRarIrod();
  void showMessageView();
  void showPrepaidCardView();
  void showSwipeCards();
  void posDeviceCheck();
  void securityCenter();
  // Asks "确定要退出当前账户"; "确定" signs out and selects the first tab.
  void logout();

  // ---- The refresh and the help texts ----
  // On a new background thread: the balance enquiry and the session
  // refresh; the enquiry's loading view covers the screen until its answer.
  void upDateUserInfo();
  // Sends "TivoxAcctEnquiry" (from any thread).
  void requestAcctEnquiry();
  // Sends "GetUserInstruction" for the help texts after the stored version.
  void updateHelpInfo();

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleIAcctBalanceEnquiry(const platform::Value& answer);
  void handleGetUserInstruction(const platform::Value& answer);
  // An alert "提示" with the message and the button "知道了".
  void alertMsg(const std::string& message);

  // The mall's member login address for the signed-in user: the first mall
  // page's scheme and authority, "/index.php?app=app-qkpay&act=login", the
  // user identity percent-escaped as `info`, and as `key` the lower-case
  // hexadecimal MD5 of the identity followed by the mall signing key.
  static std::string shopMemberAddress();
  // "￥%.2f" of an amount in fen.
  static std::string yuanText(std::int64_t fen);

  // ---- Table ----
  int numberOfSectionsInTableView(ui::TableView& table) override;
  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  // Whether the session's real-name status opens the shop and the
  // withdrawal; otherwise says "请先完成实名认证".
  bool verifiedOrSay();
  // The header belongs to the user of this number ("" for nobody): when
  // that is someone else than before, it shows the number and no balances.
  void showUser(const std::string& mobileNo);

  static const SelectorTable<PersonalViewController>& operations();

  std::unique_ptr<platform::Thread> refreshThread_;
  std::weak_ptr<ui::AlertView> logoutAlert_;
  // The user whose number and balances the header shows.
  std::string shownMobile_;
  // Whose balance each enquiry asked for: an answer that comes after
  // another user signed in is not theirs.
  UserBoundRequests enquiries_;
};
