/*
 * Shows a menu read from a list and runs the operation that a tapped row names. viewDidLoad builds
 * the table and reads the rows. Each appearance with a session reloads them, so the status beside
 * a verification row is current, while one without a session asks for sign-in instead. The
 * verification operations choose the next screen by the stored "authenFlag".
 */
#include "account/centre/personal_sec_view_controller.h"

#include "account/account_navigation.h"
#include "account/realname/withdraw_user_info_view_controller.h"
#include "platform/foundation/text.h"
#include "app/shell/orin_app_delegate.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"

using platform::Value;

namespace {

// Both titles are compared with those in the menu list; a row renamed there would lose its status
// label and get the plain arrow.
constexpr const char* kRealNameRowTitle = "实名认证";
constexpr const char* kSeniorRowTitle = "高级认证";

std::string secRealNameStatus() {
  return ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").value_or("");
}

// The status on the right of a verification row.
std::shared_ptr<ui::Label> secStatusLabel(const std::string& text, const ui::Color& colour) {
  // The height equals the row height of 44 returned further down, so the two should change
  // together.
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 172, 44});
  label->setFont(ui::Font::system(14));
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::Right);
  label->setText(text);
  label->setTextColor(colour);
  return label;
}

}  // namespace

PersonalSecViewController::PersonalSecViewController()
    : OrinViewController("PersonalSecViewController") {}

const SelectorTable<PersonalSecViewController>& PersonalSecViewController::operations() {
  // Built on the first call and shared by all instances. The keys must be spelled as the `sel`
  // values of the menu, so a new menu operation needs an entry here.
  static const SelectorTable<PersonalSecViewController> table = {
      {"showChangePwdView", &PersonalSecViewController::showChangePwdView},
      {"showUsrInfo", &PersonalSecViewController::showUsrInfo},
      {"gotoWithDrawInfo", &PersonalSecViewController::gotoWithDrawInfo},
      {"showAuthenRealName", &PersonalSecViewController::showAuthenRealName},
      {"seniorAuthenRealName", &PersonalSecViewController::seniorAuthenRealName},
  };
  return table;
}

void PersonalSecViewController::viewDidLoad() {
  setTitle("安全中心");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  tableView = std::make_shared<ui::TableView>(view()->bounds());
  tableView->setName("tableView");
  tableView->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  auto self = std::dynamic_pointer_cast<PersonalSecViewController>(shared_from_this());
  // The screen owns the table, so the table gets weak references; strong ones would keep both
  // alive in a cycle.
  tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
  tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
  view()->addSubview(tableView);
  // No reload is needed here, because viewWillAppear comes after loading and reloads the table
  // when there is a session.
  listArray = readSelectorMenu("ItemList2");
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  // An empty footer keeps a plain table from drawing separator lines below its last row, as in
  // UIKit.
  tableView->setTableFooterView(footer);
}

void PersonalSecViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  if (ModelUserInfo::userDidLogin()) {
    tableView->reloadData();
    return;
  }
  if (auto app = OrinAppDelegate::defaultDelegate()) app->openLoginViewController(this);
}

void PersonalSecViewController::showChangePwdView() { pushAccountScreen(*this, "PassportViewController"); }

void PersonalSecViewController::showUsrInfo() { showAuthenRealName(); }

void PersonalSecViewController::gotoWithDrawInfo() {
  pushAccountScreen(*this, "WithdrawUserInfoViewController", [](ui::ViewController& screen) {
    // The screen is made by its name, so its type is checked before the form's own fields are set.
    if (auto form = dynamic_cast<WithdrawUserInfoViewController*>(&screen)) {
      form->setTitle("实名认证");
      form->isGetCash = false;
    }
  });
}

void PersonalSecViewController::showAuthenRealName() {
  const int status = platform::text::intValue(secRealNameStatus());
  // The flag is read as a number here: "0" and "4" open the form, while "1" or "3" opens the
  // status screen.
  if (status == 0 || status == 4) {
    gotoWithDrawInfo();
    return;
  }
  pushAccountScreen(*this, "CheckRealNameController");
}

void PersonalSecViewController::seniorAuthenRealName() {
  // Compared as text. "3" goes on to the senior step; "4" falls through and ends at the real-name
  // form, "1" at the status screen.
  if (secRealNameStatus() == "3") {
    pushAccountScreen(*this, "SeniorCertificationViewController");
    return;
  }
  showAuthenRealName();
}

int PersonalSecViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return static_cast<int>(selectorMenuSection(listArray, section).size());
}

std::shared_ptr<ui::TableViewCell> PersonalSecViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  Value rows = selectorMenuSection(listArray, indexPath.section);
  // A row index past the end gives an empty object, which matches neither title and so gets the
  // arrow. The size is cast to int to keep the comparison signed.
  Value row = indexPath.row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(indexPath.row)]
                                                           : Value::object();
  auto cell = selectorMenuCell(table, row);
  const std::string title = platform::stringOf(row, "title");
  if (title == kRealNameRowTitle) {
    cell->setAccessoryView(secStatusLabel(ModelUserInfo::authText(), ModelUserInfo::authTextColor()));
  } else if (title == kSeniorRowTitle) {
    cell->setAccessoryView(secStatusLabel(ModelUserInfo::seniorAuthText(), ModelUserInfo::seniorAuthTextColor()));
  } else {
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  }
  return cell;
}

std::optional<double> PersonalSecViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath&) {
  return 44;
}

void PersonalSecViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& indexPath) {
  Value rows = selectorMenuSection(listArray, indexPath.section);
  // The same bounds check as for the cells; the row is deselected even when nothing was run.
  if (indexPath.row < static_cast<int>(rows.size()))
    runSelector(*this, operations(), rows[static_cast<std::size_t>(indexPath.row)]);
  table.deselectRowAtIndexPath(indexPath, true);
}
