/*
 * Lists the person's prepaid cards and, depending on `mode`, either manages them or pays an order
 * with the tapped one. Each appearance requests the list; the answer fills cardArray, from which
 * the table draws its rows. selectedIndex marks the open row, whose buttons act on selectedCard,
 * and -1 means none is open. Requests that name a card go through sendForSelectedCard, which notes
 * the card in pendingCardIdx_ so that the answer can take it off the list. All answers come in
 * through requestFinished and are told apart by "application".
 */
#include "account/cards/card_manager_view_controller.h"

#include <algorithm>

#include "account/account_navigation.h"
#include "account/cards/card_balance_view_controller.h"
#include "account/cards/yf_card_cell.h"
#include "account/signin/security_password_field.h"
#include "app/screens/zrhelp_view.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kCardListLoading = "正在操作，请稍等";
constexpr const char* kCardWorkLoading = "正在操作,请稍候...";
constexpr const char* kCardEnquiryLoading = "查询中,请稍候...";
// The cardType for which balanceClick asks for the account balance instead of a card balance.
constexpr const char* kMergedAccountType = "06";
// Stands in for type, number and alias of the card built in handleTivoxAcctEnquiry, whose answer
// is read for its amount only.
constexpr const char* kMergedAccountName = "合并账户";

// Builds the gate key for requests not tied to an order; payWithRow uses the order's product and
// merchant ids in its key instead.
std::string cardGateKey(const char* action) {
  return ModelTradeControl::keyFor(action, "1111111111", "1111111111");
}

std::string sessionMobile() {
  return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
}

// A label of the row: the text in the system font of 15 points, sized to
// it as the bold font would take it.
std::shared_ptr<ui::Label> cardRowLabel(const std::string& text, double x) {
  auto label = std::make_shared<ui::Label>();
  label->setText(text);
  label->setFont(ui::Font::boldSystem(15));
  label->sizeToFit();
  // Only the origin is new here; width and height stay as measured, so the font must not change
  // before this line.
  label->setFrame({x, 20, label->frame().size.width, label->frame().size.height});
  label->setFont(ui::Font::system(15));
  label->setTextColor(ui::Color::blackColor());
  return label;
}

}  // namespace

CardManagerViewController::CardManagerViewController()
    : OrinViewController("CardManagerViewController") {
  declareOutlet("ctableView", ctableView);
  declareOutlet("scrview", scrview);
  declareOutlet("passwordView", passwordView);
  declareOutlet("passwordTxt", passwordTxt);
  declareOutlet("submitBtn", submitBtn);
  declareOutlet("passwordCancelBtn", passwordCancelBtn);
  declareAction("combineSubmit:", &CardManagerViewController::combineSubmit);
  declareAction("passwordCacelBtnClick:", &CardManagerViewController::passwordCacelBtnClick);
}

void CardManagerViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("预付卡列表");
  const ui::Device& device = ui::Device::current();
  // Compares pixels: 320 x 568 points at scale 2 give 640 x 1136, and the password panel becomes
  // 568 points high. Every other size gets 480.
  const bool tallScreen = device.screenBounds.size.width * device.screenScale == 640 &&
                          device.screenBounds.size.height * device.screenScale == 1136;
  passwordView->setFrame({0, 0, 320, tallScreen ? 568.0 : 480.0});
  passwordView->setHidden(true);
  // The navigation item belongs to this screen, so the button's closure holds the screen weakly to
  // avoid a cycle.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "新增", ui::BarButtonItemStyle::Plain, "gotoAddCard", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<CardManagerViewController>(weak.lock()))
          self->gotoAddCard();
      }));
  ctableView->layer().cornerRadius = 8;
  ctableView->setClipsToBounds(true);
  // Content as large as the frame leaves the scroll view no distance to scroll.
  scrview->setContentSize(scrview->frame().size);
  const double width = ctableView->frame().size.width;
  // The footer is inset by 10 points on both sides: a table 300 wide gets a footer 280 wide.
  ctableView->setTableFooterView(
      ZRHELPView::create({10, 20, width - 20, 0}, "CardManage.CardList", true));
}

// Runs on each return to this screen too, so changes made on a pushed screen show up without extra
// work there.
void CardManagerViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  sendRequest();
}

void CardManagerViewController::showPasswordInput() { passwordView->setHidden(false); }

void CardManagerViewController::hidePasswordInput() {
  // The keyboard goes first, as the field would otherwise keep the focus inside a hidden panel.
  passwordTxt->resignFirstResponder();
  passwordView->setHidden(true);
}

void CardManagerViewController::refresh() { sendRequest(); }

void CardManagerViewController::sendRequest() {
  if (ModelTradeControl::skipByRequest(cardGateKey("GetUserCardList"))) return;
  PyConn::AsyncRequest(std::static_pointer_cast<CardManagerViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "GetUserCardList"},
                        {"mobileNo", sessionMobile()},
                        {"obj_loading", kCardListLoading}});
}

// ---- Rows ----

bool CardManagerViewController::isAccountRow(int row) const {
  return row >= 0 && row + 1 == static_cast<int>(cardArray.size()) &&
         cardArray[static_cast<std::size_t>(row)].isCombinableType();
}

// Returns null when no row is open or the index lies past the end, as after a shorter list has
// arrived. The pointer leads into cardArray and must not be kept across a change of that array.
const ModelCard* CardManagerViewController::selectedCard() const {
  if (selectedIndex < 0 || selectedIndex >= static_cast<int>(cardArray.size())) return nullptr;
  return &cardArray[static_cast<std::size_t>(selectedIndex)];
}

int CardManagerViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(cardArray.size());
}

std::optional<double> CardManagerViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  // The open row grows by the height of its action buttons, which tableViewCellForRowAtIndexPath
  // places from kRowHeight down.
  return indexPath.row == selectedIndex ? kExpandedRowHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> CardManagerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  const int row = indexPath.row;
  // A fresh cell is made for each call, so the views added below never pile up on a reused one.
  auto cell = LayoutCell::fromLayout<YFCardCell>("YFCardCell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // A row outside the list gets the bare cell instead of reading past the array.
  if (row < 0 || row >= static_cast<int>(cardArray.size())) return cell;
  const ModelCard& card = cardArray[static_cast<std::size_t>(row)];
  const bool expanded = row == selectedIndex;
  cell->setSelected(expanded);
  auto content = cell->contentView();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Wraps a member function for a button. The closure locks the weak pointer at each touch, so a
  // button that outlives the screen does nothing.
  auto onTouch = [weak](void (CardManagerViewController::*action)(ui::Control&)) {
    return [weak, action](ui::Control& sender) {
      if (auto self = std::static_pointer_cast<CardManagerViewController>(weak.lock()))
        ((*self).*action)(sender);
    };
  };

  if (mode == kManage) {
    auto image = ui::Image::named(expanded ? "ka_down_arrow.png" : "ka_right_arrow.png");
    // Without the picture the arrow keeps a 12 x 15 touch area. Its right edge lies 15 points
    // inside the table: at width 300 that puts it at x = 273.
    const ui::Size size = image ? image->size() : ui::Size{12, 15};
    auto arrow = std::make_shared<ui::Button>(
        ui::Rect{table.frame().size.width - 15 - size.width, 17, size.width, size.height});
    arrow->setImage(image);
    arrow->setImage(image, ui::kStateHighlighted);
    // arrowClick subtracts the same base to get the row back, so both must change together.
    arrow->setTag(row + kArrowTagBase);
    arrow->addTarget(this, "arrowClick:", ui::kTouchDown,
                     onTouch(&CardManagerViewController::arrowClick));
    content->addSubview(arrow);
  }

  struct Action {
    const char* title;
    void (CardManagerViewController::*handler)(ui::Control&);
  };
  // The buttons appear in the order they are added. The account row offers the balance only;
  // another row offers unbinding and the balance, preceded by merging if its type is combinable.
  std::vector<Action> actions;
  if (isAccountRow(row)) {
    content->addSubview(cardRowLabel(card.cardAlias(), 20));
    actions.push_back({"余额", &CardManagerViewController::balanceClick});
  } else {
    auto icon = ui::Image::named(card.isRewardType() ? "tovaro-icon.png" : "icon_tel.png");
    // A missing icon counts as size zero, so the label then starts at 20 + 0 + 10 = 30.
    const ui::Size size = icon ? icon->size() : ui::Size{};
    auto iconView = std::make_shared<ui::ImageView>(ui::Rect{20, 4, size.width, size.height});
    iconView->setImage(icon);
    content->addSubview(iconView);
    content->addSubview(
        cardRowLabel(card.cardAlias() + " " + card.cardTag(), 20 + size.width + 10));
    if (card.isCombinableType())
      actions.push_back({"合并", &CardManagerViewController::combineClick});
    actions.push_back({"解绑", &CardManagerViewController::unbindClick});
    actions.push_back({"余额", &CardManagerViewController::balanceClick});
  }
  if (expanded) {
    // Buttons are 60 wide with gaps of 10, so three actions stand at x = 20, 90 and 160.
    double x = 20;
    for (const auto& action : actions) {
      auto button = std::make_shared<ui::Button>(
          ui::Rect{x, kRowHeight, 60, kExpandedRowHeight - kRowHeight});
      button->setTitle(action.title);
      button->setTitleColor(ui::Color::blackColor());
      button->addTarget(this, action.title, ui::kTouchDown, onTouch(action.handler));
      content->addSubview(button);
      x += 70;
    }
  }
  return cell;
}

void CardManagerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                 const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(cardArray.size())) return;
  // In pay mode the tap itself sends the order; the table is not redrawn, so the row does not
  // open.
  if (mode == kPay) {
    selectedIndex = indexPath.row;
    payWithRow(indexPath.row);
    return;
  }
  // Tapping an open row leaves it open; closing is done by the arrow.
  selectedIndex = indexPath.row;
  reloadTableData();
}

void CardManagerViewController::arrowClick(ui::Control& sender) {
  // With row 2 open, its own arrow sets -1 and closes it, while the arrow of row 1 sets 1, which
  // closes row 2 and opens row 1.
  selectedIndex = sender.tag() == selectedIndex + kArrowTagBase ? -1 : sender.tag() - kArrowTagBase;
  reloadTableData();
}

void CardManagerViewController::reloadTableData() { ctableView->reloadData(); }

void CardManagerViewController::gotoAddCard() { pushAccountScreen(*this, "CardAddViewController"); }

void CardManagerViewController::buttonClick(ui::Control&) {}

// ---- Requests on the expanded row's card ----

bool CardManagerViewController::sendForSelectedCard(const std::string& action, Value fields) {
  const ModelCard* card = selectedCard();
  if (!card) return false;
  if (ModelTradeControl::skipByRequest(cardGateKey(action.c_str()))) return false;
  fields["application"] = action;
  fields["mobileNo"] = sessionMobile();
  fields["cardIdx"] = card->cardIdx();
  fields["cardTag"] = card->cardTag();
  // Noted at sending because the selection may move before the answer comes; removing by
  // selectedIndex could then hit another card. Each request sent this way replaces the value.
  pendingCardIdx_ = card->cardIdx();
  PyConn::AsyncRequest(std::static_pointer_cast<CardManagerViewController>(shared_from_this()),
                       PyConn::baseUrl(), fields);
  return true;
}

void CardManagerViewController::balanceClick(ui::Control&) {
  const ModelCard* card = selectedCard();
  if (!card) return;
  // The merged account is asked for by account type, without a card index, so it bypasses
  // sendForSelectedCard and leaves pendingCardIdx_ alone.
  if (card->cardType() == kMergedAccountType) {
    if (ModelTradeControl::skipByRequest(cardGateKey("TivoxAcctEnquiry"))) return;
    PyConn::AsyncRequest(std::static_pointer_cast<CardManagerViewController>(shared_from_this()),
                         PyConn::baseUrl(),
                         {{"application", "TivoxAcctEnquiry"},
                          {"mobileNo", sessionMobile()},
                          {"acctType", "01"},
                          {"obj_loading", kCardEnquiryLoading}});
    return;
  }
  sendForSelectedCard("UserCardBalanceEnquiry", {{"obj_loading", kCardEnquiryLoading}});
}

// Nothing is sent yet: the merge needs the password, and combineSubmit sends it for the row open
// at that moment.
void CardManagerViewController::combineClick(ui::Control&) { showPasswordInput(); }

void CardManagerViewController::passwordCacelBtnClick(ui::Control&) { hidePasswordInput(); }

void CardManagerViewController::combineSubmit(ui::Control&) {
  // Asked before the panel is hidden, so a skipped merge leaves the password on screen. Hiding
  // does not empty the field, which is why its text can still be read afterwards.
  if (ModelTradeControl::skipByRequest(cardGateKey("UserCardMerger"))) return;
  hidePasswordInput();
  // The password goes as typed, also when empty: the server judges it.
  sendForSelectedCard("UserCardMerger", {{"password", passwordTxt->text()},
                                         {"encodetype", "userpassword"},
                                         {"obj_loading", kCardWorkLoading}});
}

void CardManagerViewController::unbindClick(ui::Control&) {
  sendForSelectedCard("UserCardUnBind", {{"obj_loading", kCardWorkLoading}});
}

void CardManagerViewController::payWithRow(int row) {
  // Without an order there is nothing to pay, and the tap has no effect beyond the selection.
  if (!order) return;
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("RequestOrder", order->productId(), order->merchantId())))
    return;
  // "payTool" is "03" for the account row and "04" for any other card.
  PyConn::AsyncRequest(
      std::static_pointer_cast<CardManagerViewController>(shared_from_this()), PyConn::baseUrl(),
      {{"application", "RequestOrder"},
       {"merchantId", order->merchantId()},
       {"productId", order->productId()},
       {"orderDesc", order->orderDesc()},
       {"orderRemark", order->orderRemark()},
       {"mobileNo", sessionMobile()},
       // The whole amount in fen, however large.
       {"orderAmt", std::to_string(ModelQKOrder::shareModelOrder()->orderAmount())},
       {"payTool", isAccountRow(row) ? "03" : "04"},
       {"obj_loading", kCardWorkLoading}});
}

// ---- Answers ----

void CardManagerViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // The server's answer names the request it belongs to, so several may be out at once. A name not
  // listed here is ignored.
  const std::string action = platform::stringOf(*answer, "application");
  if (action == "GetUserCardList")
    handleGetUserCardList(*answer);
  else if (action == "UserCardUnBind")
    handleUnbindUserCard(*answer);
  else if (action == "UserCardBalanceEnquiry")
    handleUserCardBalanceEnquiry(*answer);
  else if (action == "TivoxAcctEnquiry")
    handleTivoxAcctEnquiry(*answer);
  else if (action == "UserCardMerger")
    handleUserCardMerger(*answer);
  else if (action == "RequestOrder")
    handleRequestOrder(*answer);
}

void CardManagerViewController::handleGetUserCardList(const Value& answer) {
  // A refused request leaves the former cards in place, since the array is cleared only after this
  // check.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  cardArray.clear();
  const std::string list = platform::stringOf(answer, "cardList");
  if (!list.empty()) {
    // Records are separated by "|", so "A|B" is read as two cards; a record that cannot be parsed
    // is left out. The server's order is kept, which matters because isAccountRow looks at the
    // last row.
    for (const auto& record : platform::text::split(list, "|")) {
      if (auto card = ModelCard::cardWithString(record)) cardArray.push_back(*card);
    }
  }
  reloadTableData();
  // Undoes the hiding in handleUnbindUserCard once there are cards again.
  if (ctableView->isHidden() && !cardArray.empty()) ctableView->setHidden(false);
}

void CardManagerViewController::handleUserCardBalanceEnquiry(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const ModelCard card = ModelCard::cardWithDictionary(answer);
  // The card is captured by reference, so the callback has to run before this method returns.
  pushAccountScreen(*this, "CardBalanceViewController", [&card](ui::ViewController& screen) {
    if (auto balance = dynamic_cast<CardBalanceViewController*>(&screen)) balance->setCard(card);
  });
}

void CardManagerViewController::handleTivoxAcctEnquiry(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  ModelCard card;
  card.setCardType(kMergedAccountName);
  card.setCardNo(kMergedAccountName);
  card.setCardAlias(kMergedAccountName);
  // The amount is in fen, as the balance screen divides by 100: "12345" is shown there as ￥123.45.
  card.setBalance(platform::text::longLongValue(platform::stringOf(answer, "availableAmt")));
  pushAccountScreen(*this, "CardBalanceViewController", [&card](ui::ViewController& screen) {
    if (auto balance = dynamic_cast<CardBalanceViewController*>(&screen)) balance->setCard(card);
  });
}

// Works by card index, not by row, so it stays right if the rows have moved; an index no longer in
// the list changes nothing.
void CardManagerViewController::removeCard(const std::string& cardIdx) {
  std::erase_if(cardArray, [&cardIdx](const ModelCard& card) { return card.cardIdx() == cardIdx; });
}

void CardManagerViewController::handleUserCardMerger(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    // A refused password is typed anew, not added to.
    if (passwordTxt) passwordTxt->setText("");
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  removeCard(pendingCardIdx_);
  showErrorMsg("合并成功");
  // The server's new list then replaces the array, and handleGetUserCardList redraws the table.
  refresh();
}

void CardManagerViewController::handleUnbindUserCard(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  removeCard(pendingCardIdx_);
  // The rows below move up by one, so with row 1 removed an unchanged index would open the card
  // that followed it.
  selectedIndex = -1;
  showErrorMsg("解绑成功");
  // An empty table is hidden, and with it the help footer, until a list with cards arrives.
  if (!cardArray.empty())
    reloadTableData();
  else
    ctableView->setHidden(true);
}

// Shows the server's reason for a refusal; an answer of "0000" leaves this screen as it is.
void CardManagerViewController::handleRequestOrder(const Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000")
    showErrorMsg(platform::stringOf(answer, "respDesc"));
}
