/*
 * Runs the user centre: a header with phone number and balances, a menu of operations and the
 * sign-out. An appearance with a session sets the header through showUser, then upDateUserInfo
 * asks for balances and fresh session data from a background thread; without a session it asks for
 * sign-in. Answers arrive in requestFinished and are told apart by "application". shownMobile_
 * names the user the header stands for and, together with enquiries_, keeps a late balance from
 * showing under someone else.
 */
#include "account/centre/personal_view_controller.h"

#include <cstdio>

#include "account/account_navigation.h"
#include "app/screens/msg_help.h"
#include "app/shell/oem.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/di_rar_irod.h"
#include "app/web/nv_web_view_controller.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "app/web/shop_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "server/global_info.h"
#include "server/models/model_message.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/url_encoding_additions.h"

using platform::Value;

namespace {

constexpr const char* kHelpListKey = "HelpInfoList";
constexpr const char* kHelpVersionKey = "HelpInfoListVersion";
constexpr const char* kHelpPhoneKey = "HelpInfoListPhone";
constexpr const char* kNoHelpVersion = "0.0.0";
constexpr const char* kEnquiryLoading = "查询中,请稍等";
constexpr const char* kMessageCentreTitle = "消息中心";
constexpr const char* kLogoutQuestion = "确定要退出当前账户";
const ui::Color kLogoutButtonColor = ui::Color::rgb255(230, 66, 57);

// The two numbers are the same in every key made here, so only the action tells one gate from
// another.
std::string gateKey(const char* action) {
  return ModelTradeControl::keyFor(action, "1111111111", "1111111111");
}

// "scheme://authority" of an absolute URL as written (user information
// left out); empty for anything else.
std::string mallOriginOf(const std::string& url) {
  const auto colon = url.find("://");
  // A missing scheme, as in "://HOST", counts as no absolute address.
  if (colon == std::string::npos || colon == 0) return {};
  const auto start = colon + 3;
  // Any of the three characters ends the authority, so a query that follows the host without a
  // slash is cut off too.
  const auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return {};
  return url.substr(0, colon) + "://" + authority;
}

void askForSignIn() {
  if (auto app = OrinAppDelegate::defaultDelegate()) app->showLoginPanel();
}

}  // namespace

PersonalViewController::PersonalViewController() : OrinViewController("PersonalViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("userInfoView", userInfoView);
  declareOutlet("logOutView", logOutView);
  declareOutlet("userPhoneLabel", userPhoneLabel);
  declareOutlet("userTotleAmtLabel", userTotleAmtLabel);
  declareOutlet("userCashLabel", userCashLabel);
  declareOutlet("shopCenterBtn", shopCenterBtn);
  declareOutlet("logoutBtn", logoutBtn);
  // Every menu operation is declared as an action as well, so the interface file can bind a
  // control to the same name that a menu row uses in `sel`.
  for (const auto& [name, operation] : operations()) declareAction(name, operation);
}

// Defined here, where platform::Thread is a complete type, which the unique_ptr in refreshThread_
// needs to destroy it.
PersonalViewController::~PersonalViewController() = default;

const SelectorTable<PersonalViewController>& PersonalViewController::operations() {
  static const SelectorTable<PersonalViewController> table = {
      {"showShopMemberVC", &PersonalViewController::showShopMemberVC},
      {"showMoreVC", &PersonalViewController::showMoreVC},
      {"showApplications", &PersonalViewController::showApplications},
      {"showMyShop", &PersonalViewController::showMyShop},
      {"showMyPoints", &PersonalViewController::showMyPoints},
      {"withdrawal", &PersonalViewController::withdrawal},
      {"showTradeList", &PersonalViewController::showTradeList},
      {"showDiRarIrod", &PersonalViewController::showDiRarIrod},
      {"showMessageView", &PersonalViewController::showMessageView},
      {"showPrepaidCardView", &PersonalViewController::showPrepaidCardView},
      {"showSwipeCards", &PersonalViewController::showSwipeCards},
      {"posDeviceCheck", &PersonalViewController::posDeviceCheck},
      {"securityCenter", &PersonalViewController::securityCenter},
      {"logout", &PersonalViewController::logout},
  };
  return table;
}

void PersonalViewController::viewDidLoad() {
  setTitle("个人中心");
  OrinViewController::viewDidLoad();
  // Read before the reload at the end of this method, since the section and row counts come from
  // this list.
  listArray = readSelectorMenu("ItemList");
  // The two headers belong to the table's sections, not to the screen.
  userInfoView->removeFromSuperview();
  logOutView->removeFromSuperview();
  logOutView->setBackgroundColor(ui::Color::withPattern(ui::Image::named("logOut.png")));
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
  logoutBtn->setBackgroundImage(imageWithColor(kLogoutButtonColor));
  setCornerRadius(*logoutBtn, 2);
  // Asked for once per load of the view, unlike the balances, which are asked for at each
  // appearance.
  updateHelpInfo();
  shopCenterBtn->setHidden(false);
  // The button belongs to this screen's navigation item, so a strong capture in its handler would
  // keep the screen alive in a cycle.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "更多", ui::BarButtonItemStyle::Plain, "showMoreVC", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) static_cast<PersonalViewController&>(*self).showMoreVC();
      }));
  tableView->reloadData();
}

void PersonalViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  if (ModelUserInfo::userDidLogin()) {
    // Must come before the refresh: an answer is shown only when its number equals shownMobile_,
    // so with the header still on the former user the new user's balance would be dropped.
    showUser(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""));
    upDateUserInfo();
    return;
  }
  // Not while the tab is still coming on screen: once it is up.
  platform::RunLoop::main()->perform(askForSignIn);
}

// ---- Refresh ----

void PersonalViewController::upDateUserInfo() {
  // What the background thread must not do: the gate's alert and the
  // loading view are the main thread's.
  const bool enquire = !ModelTradeControl::skipByRequest(gateKey("TivoxAcctEnquiry"));
  // The gate is asked once and its answer is carried into the thread. When it says to skip, no
  // loading view appears and no balance is asked for, but the session data is still refreshed.
  if (enquire) {
    if (auto loading = getLoaddingView(kEnquiryLoading)) view()->addSubview(loading);
  }
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  refreshThread_ = std::make_unique<platform::Thread>("PersonalRefresh");
  refreshThread_->start();
  refreshThread_->perform([weak, enquire] {
    // The screen may have gone before the thread gets here, in which case nothing is sent.
    // Otherwise this strong reference keeps it alive while the work below runs.
    auto self = std::static_pointer_cast<PersonalViewController>(weak.lock());
    if (!self) return;
    if (enquire) self->requestAcctEnquiry();
    // The callback gets the weak pointer instead of self, so waiting for the session data doesn't
    // hold the screen.
    ModelUserInfo::newUserInfo([weak](const Value& session) {
      // On the main thread.
      auto screen = std::static_pointer_cast<PersonalViewController>(weak.lock());
      // The labels and the table come from the layout and can be used only once the view is
      // loaded.
      if (!screen || !screen->isViewLoaded()) return;
      screen->userPhoneLabel->setText(platform::stringOf(session, "mobileNo"));
      screen->tableView->reloadData();
    });
    // The screen is let go on the main thread, never on this one.
    platform::performOnMain([keep = std::move(self)] {});
  });
}

// Called on the refresh thread, so it must not touch views; the gate and the loading view were
// dealt with before, on the main thread.
void PersonalViewController::requestAcctEnquiry() {
  const std::string mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  Value params = {{"application", "TivoxAcctEnquiry"},
                  {"mobileNo", mobileNo},
                  {"acctType", "00"},
                  {"obj_loading", kEnquiryLoading}};
  auto self = std::static_pointer_cast<PersonalViewController>(shared_from_this());
  // The number goes in beside the function that makes the request, so that requestFinished can get
  // back from the request whom it was sent for, even if the session has changed by then.
  enquiries_.send(mobileNo, [&] { return PyConn::AsyncRequest(self, PyConn::baseUrl(), params); });
}

void PersonalViewController::updateHelpInfo() {
  // When the gate says to skip, the help texts stored earlier stay in use.
  if (ModelTradeControl::skipByRequest(gateKey("GetUserInstruction"))) return;
  std::string version =
      platform::UserDefaults::standard()->stringForKey(kHelpVersionKey).value_or("");
  // The version stored with the last answer is sent along; with none stored, as on a first start,
  // it is "0.0.0".
  Value params = {{"application", "GetUserInstruction"},
                  {"instrVersion", version.empty() ? kNoHelpVersion : version}};
  PyConn::AsyncRequest(std::static_pointer_cast<PersonalViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

void PersonalViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // An unreadable answer changes neither the balances nor the stored help texts.
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // Both requests made by this screen end here. A balance whose number differs from the header's
  // is dropped without a message, and an answer naming neither request shows its description.
  const std::string action = platform::stringOf(*answer, "application");
  if (action == "TivoxAcctEnquiry") {
    // The balances of whoever was signed in when it was sent: shown only
    // while the header still belongs to them.
    if (enquiries_.take(request).value_or("") == shownMobile_) handleIAcctBalanceEnquiry(*answer);
  }
  else if (action == "GetUserInstruction") handleGetUserInstruction(*answer);
  else showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

std::string PersonalViewController::yuanText(std::int64_t fen) {
  // The amount is in hundredths: 1234 gives "￥12.34" and 5 gives "￥0.05". The buffer is ample, as
  // the longest 64-bit value needs about 20 characters besides the sign and the currency mark. A
  // double holds whole numbers exactly up to 2^53, far above usual balances.
  char text[64];
  std::snprintf(text, sizeof text, "￥%.2f", static_cast<double>(fen) / 100.0);
  return text;
}

void PersonalViewController::showUser(const std::string& mobileNo) {
  // For the same user the last balances stay visible while a new enquiry is under way. Only a
  // change of user sets them back to zero, so one user's amounts never stand beside another's
  // number.
  if (mobileNo == shownMobile_) return;
  shownMobile_ = mobileNo;
  userPhoneLabel->setText(mobileNo);
  userTotleAmtLabel->setText(yuanText(0));
  userCashLabel->setText(yuanText(0));
}

// requestFinished has compared the request's number with the header; this compares the header with
// the current session. The test for an empty number is needed as well, because after a sign-out
// both sides are "" and would count as equal.
void PersonalViewController::handleIAcctBalanceEnquiry(const Value& answer) {
  // An enquiry sent for someone who has signed out since says nothing here.
  if (shownMobile_.empty() || ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("") != shownMobile_)
    return;
  // A refusal shows its description and leaves the amounts as they are.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  // The amounts arrive as text in hundredths: "123456" becomes 123456 and is shown as "￥1234.56".
  userTotleAmtLabel->setText(yuanText(platform::text::longLongValue(platform::stringOf(answer, "availableAmt"))));
  userCashLabel->setText(yuanText(platform::text::longLongValue(platform::stringOf(answer, "cashAvailableAmt"))));
}

void PersonalViewController::handleGetUserInstruction(const Value& answer) {
  auto defaults = platform::UserDefaults::standard();
  // The stored texts are the starting point and the answer is merged into them: a code that comes
  // again replaces its text, and codes absent from the answer keep theirs.
  Value help = defaults->objectForKey(kHelpListKey);
  // Nothing stored yet, or a value of another kind, starts an empty list.
  if (!help.is_object()) help = Value::object();
  if (const Value* bean = platform::member(answer, "resultBean"); bean && bean->is_array()) {
    for (const auto& entry : *bean) {
      const Value* code = platform::member(entry, "instrCode");
      const Value* content = platform::member(entry, "instrContent");
      // An entry needs both its code and its content; one that lacks either is passed over and the
      // rest still count.
      if (!code || !content || code->is_null() || content->is_null()) continue;
      help[platform::asString(*code)] = platform::asString(*content);
    }
  }
  defaults->setObject(kHelpListKey, help);
  const Value* summary = platform::member(answer, "summary");
  const Value* version = summary ? platform::member(*summary, "version") : nullptr;
  // An answer without a version removes the stored one, so the next request starts again from
  // "0.0.0".
  if (version && !version->is_null()) defaults->setString(kHelpVersionKey, platform::asString(*version));
  else defaults->removeObject(kHelpVersionKey);
  const Value* phone = summary ? platform::member(*summary, "appPhone") : nullptr;
  // Unlike the version, a phone number that is missing or empty leaves the stored one in place.
  if (phone && !phone->is_null() && !platform::asString(*phone).empty())
    defaults->setString(kHelpPhoneKey, platform::asString(*phone));
  defaults->synchronize();
}

void PersonalViewController::alertMsg(const std::string& message) {
  // This screen becomes the alert's delegate, so a tap on the alert also reaches
  // alertViewClickedButtonAtIndex, which ignores it.
  MsgHelp::alertTitle("提示", message, std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()));
}

// ---- Menu operations ----

bool PersonalViewController::verifiedOrSay() {
  // Only 3 and 6 let the caller go on. With any other value the user has already been told when
  // false comes back, so callers just stop.
  const int flag =
      platform::text::intValue(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").value_or(""));
  if (flag == 3 || flag == 6) return true;
  alertMsg("请先完成实名认证");
  return false;
}

std::string PersonalViewController::shopMemberAddress() {
  Value malls = OEM::valueFor("mallUrls");
  // Only the first mall in the list counts, and only its origin is used; the path in its address
  // is dropped.
  std::string first = malls.is_array() && !malls.empty() ? platform::stringOf(malls[0], "url") : "";
  const std::string identity = ModelUserInfo::valueOfUserInfoDicForKey("userIdentify").value_or("");
  // The digest is taken over the identity as stored, while the query carries it URL-encoded.
  // Encoding it before hashing would change the digest wherever a character has to be escaped.
  const std::string key =
      platform::text::lowercase(GlobalInfo::MD5(identity + ShopViewController::kMallSigningKey));
  return mallOriginOf(first) + "/index.php?app=app-qkpay&act=login&info=" + URLEncodedString(identity) +
         "&key=" + key;
}

void PersonalViewController::showShopMemberVC() {
  const std::string address = shopMemberAddress();
  // The address is captured by reference, so the callback may run only during this call; one kept
  // for later would need a copy.
  pushAccountScreen(*this, "ShopViewController", [&address](ui::ViewController& screen) {
    if (auto page = dynamic_cast<RootUrlReceiver*>(&screen)) page->setRootUrl(address);
  });
}

void PersonalViewController::showMoreVC() { pushAccountScreen(*this, "MoreViewController"); }

void PersonalViewController::showApplications() { pushAccountScreen(*this, "AppsViewController"); }

void PersonalViewController::showMyShop() {
  if (verifiedOrSay()) pushAccountScreen(*this, "QKEMBViewController");
}

void PersonalViewController::showMyPoints() { pushAccountScreen(*this, "MyPointsViewController"); }

void PersonalViewController::withdrawal() {
  if (verifiedOrSay()) pushAccountScreen(*this, "WithdrawCardTableViewController");
}

void PersonalViewController::showTradeList() { pushAccountScreen(*this, "TradeRecordViewController"); }

void PersonalViewController::showDiRarIrod() {
  const std::string origin = DiRarIrod::partnerOrigin();
  pushAccountScreen(*this, "DiRarIrod", [&origin](ui::ViewController& screen) {
    // The page is reached through the interface for setting its address, so this screen needs no
    // knowledge of the page's class.
    auto page = dynamic_cast<RootUrlReceiver*>(&screen);
    // Without a partner the page keeps its own (empty) start.
    if (page && !origin.empty()) page->setRootUrl(origin + "/myAccount1");
  });
}

void PersonalViewController::showMessageView() { pushAccountScreen(*this, "MessageViewController"); }

void PersonalViewController::showPrepaidCardView() { pushAccountScreen(*this, "CardManagerViewController"); }

void PersonalViewController::showSwipeCards() { pushAccountScreen(*this, "UserSwipeCardController"); }

void PersonalViewController::posDeviceCheck() { pushAccountScreen(*this, "PayDeviceViewController"); }

void PersonalViewController::securityCenter() { pushAccountScreen(*this, "PersonalSecViewController"); }

void PersonalViewController::logout() {
  // This only asks. The sign-out happens in alertViewClickedButtonAtIndex, which recognises the
  // alert by the handle kept here.
  logoutAlert_ = showMessage(*this, kLogoutQuestion, "", "取消", "确定");
}

void PersonalViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  // Alerts from alertMsg report to this method too, so the pointers are compared to keep their
  // buttons from signing the user out. The handle is weak: once the alert is gone it locks to
  // null, which no live alert equals. Index 1 is the confirming button.
  if (&alert != logoutAlert_.lock().get() || buttonIndex != 1) return;
  ModelUserInfo::ClearUserInfoDic();
  // Emptying the header also makes a balance still on its way be dropped when it arrives.
  showUser("");
  // Leaves this tab for the first one.
  if (auto tabs = tabBarController()) tabs->setSelectedIndex(0);
}

// ---- Table ----

int PersonalViewController::numberOfSectionsInTableView(ui::TableView&) {
  // Each entry of the menu list is a section, so an empty list shows neither the user header nor
  // the sign-out.
  return static_cast<int>(listArray.size());
}

int PersonalViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Only the first section has rows; the others show their header.
  return section == 0 ? static_cast<int>(selectorMenuSection(listArray, 0).size()) : 0;
}

std::shared_ptr<ui::TableViewCell> PersonalViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  Value rows = selectorMenuSection(listArray, indexPath.section);
  // An index past the end gives an empty object, and so a plain cell with an arrow instead of a
  // read outside the list.
  Value row = indexPath.row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(indexPath.row)]
                                                           : Value::object();
  auto cell = selectorMenuCell(table, row);
  // The mark depends on the row's title and is looked up when the cell is made, so it changes only
  // when the table reloads.
  if (platform::stringOf(row, "title") == kMessageCentreTitle && ModelMessage::getHaveNew()) {
    auto news = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 53, 25});
    news->setImage(imageName("news"));
    cell->setAccessoryView(news);
  } else {
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  }
  return cell;
}

std::optional<double> PersonalViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                               const ui::IndexPath&) {
  return 44;
}

std::optional<double> PersonalViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                int section) {
  // These heights go with the views returned below: 120 for the user header, 100 for the sign-out.
  return section == 0 ? 120 : 100;
}

std::shared_ptr<ui::View> PersonalViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                 int section) {
  // Both are single views, and a view can sit in one place only, so this suits a list of at most
  // two sections.
  return section == 0 ? userInfoView : logOutView;
}

void PersonalViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& indexPath) {
  Value rows = selectorMenuSection(listArray, indexPath.section);
  // The row's `sel` is looked up in operations(), the same table that supplies the layout's
  // actions.
  if (indexPath.row < static_cast<int>(rows.size()))
    runSelector(*this, operations(), rows[static_cast<std::size_t>(indexPath.row)]);
  table.deselectRowAtIndexPath(indexPath, true);
}
