/*
 * Puts two rows of the layout into a table, checks that both fields are filled, and sends the bind
 * request. The answer is matched by its "application" name; a good one makes the card list
 * underneath reload and starts the delay after which the screen closes. The cells are built once
 * in viewDidLoad, before the table loads, and live as long as the screen.
 */
#include "account/cards/card_add_view_controller.h"

#include "account/account_navigation.h"
#include "account/cards/card_manager_view_controller.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// The delegate is empty because nothing follows the dismissal.
void cardAddAlert(const std::string& message) {
  auto alert = std::make_shared<ui::AlertView>("提示", message,
                                               std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
  alert->show();
}

// The row is taken out of the layout before it is added to the cell, since a view has one parent
// at a time. Fields inside it keep working, as the view itself is moved and not copied.
std::shared_ptr<ui::TableViewCell> cellHolding(const std::shared_ptr<ui::View>& row) {
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(ui::Color::clear());
  row->removeFromSuperview();
  cell->contentView()->addSubview(row);
  return cell;
}

}  // namespace

CardAddViewController::CardAddViewController() : OrinViewController("CardAddViewController") {
  declareOutlet("cardNumberTxt", cardNumberTxt);
  declareOutlet("cardPwdTxt", cardPwdTxt);
  declareOutlet("infoTbl", infoTbl);
  declareOutlet("submitBtn", submitBtn);
  declareOutlet("cardRow", cardRow_);
  declareOutlet("pwdRow", pwdRow_);
  declareOutlet("cardBg", cardBg_);
  declareOutlet("pwdBg", pwdBg_);
  declareAction("submitBtnClick:", &CardAddViewController::submitBtnClick);
}

void CardAddViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("新增预付卡");
  initBackTitle(*this, "back");
  // Both cells must exist before reloadData below, because tableViewCellForRowAtIndexPath hands
  // out these very objects.
  cardCell = cellHolding(cardRow_);
  pwdCell = cellHolding(pwdRow_);
  bgviews = {cardBg_, pwdBg_};
  submitBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
  setCornerRadius(*submitBtn, 2);
  auto background = ui::Image::named("v2_label_bg.png");
  // The 5-point caps keep the corners of the picture undistorted at any row width; without the
  // picture the background is simply left empty.
  for (const auto& bg : bgviews) bg->setImage(background ? background->stretchable(5, 5) : nullptr);
  // Falls back to black if the colour string cannot be read.
  cardPwdTxt->setTextColor(Utils::colorWithHexString("6f7278").value_or(ui::Color::blackColor()));
  cardPwdTxt->setSecureTextEntry(true);
  infoTbl->setBackgroundColor(ui::Color::clear());
  infoTbl->reloadData();
}

void CardAddViewController::submitBtnClick(ui::Control&) {
  // The gate is asked before the fields are checked, so when it says skip, a tap shows no message
  // at all.
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("UserCardBind", "1111111111", "1111111111")))
    return;
  if (cardNumberTxt->text().empty()) {
    cardAddAlert("输入的预付卡卡号不能为空！");
    return;
  }
  // Only emptiness is checked here, the number first; whether number and password belong together
  // is for the server to decide.
  if (cardPwdTxt->text().empty()) {
    cardAddAlert("输入的预付卡密码不能为空！");
    return;
  }
  // No waiting indicator: the screen stays usable while the bind is out.
  PyConn::AsyncRequest(
      std::static_pointer_cast<CardAddViewController>(shared_from_this()), PyConn::baseUrl(),
      {{"application", "UserCardBind"},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"cardNo", cardNumberTxt->numberText()},
       {"cardPassword", cardPwdTxt->text()}});
}

void CardAddViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // Answers to other requests are dropped without a message.
  if (platform::stringOf(*answer, "application") == "UserCardBind") handleUserCardBind(*answer);
}

// A refusal keeps the screen and both entries, so the card can be sent again after a correction.
void CardAddViewController::handleUserCardBind(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  showInfo("添加成功");
  // The list below this screen asks for its cards now.
  if (auto nav = navigationController()) {
    const auto& stack = nav->viewControllers();
    // Starts at 1 because the screen below is read at i - 1. The cast limits the reload to a
    // CardManagerViewController directly below; opened from elsewhere, this screen refreshes
    // nothing.
    for (std::size_t i = 1; i < stack.size(); ++i) {
      if (stack[i].get() != this) continue;
      if (auto list = std::dynamic_pointer_cast<CardManagerViewController>(stack[i - 1]))
        list->refresh();
    }
  }
  // The pop is delayed so the message can be read. The static_cast relies on the callback getting
  // the same screen that is passed in here.
  performWhileOnStack(shared_from_this(), kAddedSeconds, [](ui::ViewController& screen) {
    static_cast<CardAddViewController&>(screen).returnToParent();
  });
}

void CardAddViewController::returnToParent() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

int CardAddViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 2; }

std::optional<double> CardAddViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return 44;
}

// Row 0 is the number, the other the password. The same cells are returned each time, so a reload
// keeps what was typed.
std::shared_ptr<ui::TableViewCell> CardAddViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  return indexPath.row == 0 ? cardCell : pwdCell;
}
