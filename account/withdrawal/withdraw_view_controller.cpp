/*
 * Shows the chosen card and its holder, fetches the withdrawable balance, and hands a checked
 * amount on to the confirmation screen. Loading the view fills the labels and sends the enquiry;
 * its answer sets availableAmount, which the next button compares with the typed amount. The cash
 * type takes two steps: the picker only moves pickerSelectedIndex, and refreshCachSelect turns
 * that index into the shown text and cashTypeKey. That key then selects the trade switch and
 * travels with the card and amount to WithdrawNextViewController.
 */
#include "account/withdrawal/withdraw_view_controller.h"

#include "account/withdrawal/withdraw_next_view_controller.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/ns_string_additions.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

// Used for the panel height, the toolbar and the picker's offset, so the three stay in step.
constexpr double kCashPanelToolbarHeight = 40;

// The screen mode of 640 x 1136 pixels places the panel lower.
bool isTallWithdrawalScreen() {
  // Points times scale gives pixels: 320 x 568 points at scale 2 is 640 x 1136. The match is
  // exact, so a larger screen also gets the ordinary positions.
  const auto& device = ui::Device::current();
  return device.screenBounds.width() * device.screenScale == 640 &&
         device.screenBounds.height() * device.screenScale == 1136;
}

std::string withdrawalSessionText(const std::string& key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}

}  // namespace

WithdrawViewController::WithdrawViewController() : OrinViewController("WithdrawViewController") {
  declareOutlet("withdrawMoneyTxt", withdrawMoneyTxt);
  declareOutlet("cashType", cashType);
  declareOutlet("availableMoneyLabel", availableMoneyLabel);
  declareOutlet("nameLabel", nameLabel);
  declareOutlet("phoneLabel", phoneLabel);
  declareOutlet("bankLabel", bankLabel);
  declareOutlet("bankCityLabel", bankCityLabel);
  declareOutlet("cardNoLabel", cardNoLabel);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("withdrawBg", withdrawBg);
  declareOutlet("scrollV", scrollV);
  declareOutlet("cashTypePickerView", cashTypePickerView);
  declareAction("nextBtnClick:", &WithdrawViewController::nextBtnClick);
  declareAction("showCashType:", &WithdrawViewController::showCashType);
}

// The key is an index into cashTypeList written as text, so "1" must stay the fast entry there.
// Any other key, an empty one included, gets the normal switch.
const char* WithdrawViewController::cashGate(const std::string& key) {
  return key == "1" ? kFastCashGate : kNormalCashGate;
}

void WithdrawViewController::viewDidLoad() {
  setTitle("提款信息");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  scrollV->setFrame({0, 0, 320, 460});
  scrollV->setContentSize({320, 550});
  withdrawMoneyTxt->setMaxNumber("200000");
  // The card labels are filled only here, so setBankcard has to be called before the view loads.
  bankLabel->setText(bankcard.cardBankName());
  bankCityLabel->setText(platform::format("%@ %@", bankcard.cardProv(), bankcard.cardCity()));
  cardNoLabel->setText(GlobalInfo::mosaic(bankcard.cardCardNo()));
  nameLabel->setText(withdrawalSessionText("realName"));
  phoneLabel->setText(withdrawalSessionText("mobileNo"));
  // The order matters: an entry's position becomes cashTypeKey, 0 for normal and 1 for fast.
  cashTypeList = {"普通提现(免手续费)", "快速提现"};
  sendRequest();
  styleNextButton(*nextBtn);
}

void WithdrawViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  // This also runs on coming back from the confirmation, so a normal type chosen earlier is
  // replaced by fast, in the text, the key and the picker alike.
  pickerSelectedIndex = 1;
  refreshCachSelect();
  if (cashTypePickerView) cashTypePickerView->selectRow(pickerSelectedIndex, 0, false);
}

void WithdrawViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  withdrawMoneyTxt.reset();
  cashType.reset();
  availableMoneyLabel.reset();
  nameLabel.reset();
  phoneLabel.reset();
  bankLabel.reset();
  bankCityLabel.reset();
  cardNoLabel.reset();
  nextBtn.reset();
  withdrawBg.reset();
  scrollV.reset();
  cashTypePickerView.reset();
  // With dateView gone, the next showCashType builds the panel again around the new picker.
  dateView.reset();
  dateToolbar.reset();
}

void WithdrawViewController::sendRequest() {
  if (ModelTradeControl::skipByRequest("TivoxAcctEnquiry.Req_1111111111_1111111111")) return;
  // shared_from_this needs the controller to be owned by a shared_ptr already, so the view must
  // not load before that.
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawViewController>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", "TivoxAcctEnquiry"},
                        {"mobileNo", withdrawalSessionText("mobileNo")},
                        {"acctType", "00"},
                        {"obj_loading", "正在获取可提现余额,请稍等..."}});
}

void WithdrawViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != "TivoxAcctEnquiry") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  handleTivoxAcctEnquiry(*answer);
}

void WithdrawViewController::handleTivoxAcctEnquiry(const platform::Value& answer) {
  // A refusal leaves the earlier balance and its label as they were.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const std::string fen = platform::stringOf(answer, "cashAvailableAmt");
  // Only plain digits, at most 18 of them, are converted, so std::stoll can neither throw nor
  // overflow. "12345" becomes 12345 fen and shows as ￥123.45; an empty text or "-5" leaves 0 and
  // shows ￥0.00.
  availableAmount = 0;
  if (!fen.empty() && fen.size() < 19 && fen.find_first_not_of("0123456789") == std::string::npos)
    availableAmount = std::stoll(fen);
  // The answer may arrive after viewDidUnload has released the label.
  if (availableMoneyLabel)
    availableMoneyLabel->setText(platform::format("￥%.2f", static_cast<double>(availableAmount) / 100));
}

std::optional<std::string> WithdrawViewController::amountProblem() const {
  // This check comes first because availableAmount is still 0 before the balance answer, and the
  // comparison below would call every amount too large.
  if (isEmptyOrWhitespace(availableMoneyLabel->text())) return std::string("请求进行中，请稍等");
  if (isEmptyOrWhitespace(withdrawMoneyTxt->text()) || withdrawMoneyTxt->money() < 1)
    return std::string("请输入提款金额");
  // Both sides are in fen and the whole balance may be taken: with 12345 available, 12345 passes
  // and 12346 is refused.
  if (withdrawMoneyTxt->money() > availableAmount) return std::string("可提现金额不足，请重新输入");
  if (cashType->text().empty()) return std::string("请选择提现方式");
  return std::nullopt;
}

void WithdrawViewController::nextBtnClick(ui::Control&) {
  if (ModelTradeControl::skipByRequest(cashGate(cashTypeKey))) return;
  if (auto problem = amountProblem()) {
    showErrorMsg(*problem);
    return;
  }
  // The card, type and amount are set before the push because the confirmation reads transAmt when
  // its view loads.
  auto confirmation = std::make_shared<WithdrawNextViewController>();
  confirmation->setBankcard(bankcard);
  confirmation->setCashTypeKey(cashTypeKey);
  confirmation->setTransAmt(withdrawMoneyTxt->money());
  if (auto nav = navigationController()) nav->pushViewController(confirmation, true);
}

// ---- The cash-type panel ----

void WithdrawViewController::buildCashTypePanel() {
  const double height = cashTypePickerView->frame().height() + kCashPanelToolbarHeight;
  // Starts at the bottom edge and fully transparent, so nothing shows until showSelectView fades
  // it in.
  dateView = std::make_shared<ui::View>(ui::Rect{0, view()->bounds().height() - height, 320, height});
  dateView->setAlpha(0);
  view()->addSubview(dateView);
  dateToolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, kCashPanelToolbarHeight});
  dateToolbar->setBarStyle(ui::BarStyle::Black);
  // The controller holds the toolbar, which holds these button actions; a strong pointer in them
  // would form a cycle and keep the screen alive. Once the controller is gone, a tap does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto act = [weak](void (WithdrawViewController::*step)()) {
    return [weak, step](ui::BarButtonItem&) {
      if (auto self = std::static_pointer_cast<WithdrawViewController>(weak.lock())) ((*self).*step)();
    };
  };
  auto space = NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace);
  space->setTitle("请选择提现方式");
  dateToolbar->setItems(
      {NVBarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Bordered, "cancelSelectDate",
                                  act(&WithdrawViewController::cancelSelectDate)),
       space,
       NVBarButtonItem::withTitle("确定", ui::BarButtonItemStyle::Bordered, "confirmDate",
                                  act(&WithdrawViewController::confirmDate))});
  dateView->addSubview(dateToolbar);
  // The picker comes from the layout and is moved into the panel, just below the toolbar.
  cashTypePickerView->removeFromSuperview();
  cashTypePickerView->setFrame({0, kCashPanelToolbarHeight, 320, cashTypePickerView->frame().height()});
  cashTypePickerView->setBackgroundColor(ui::Color::whiteColor());
  cashTypePickerView->setShowsSelectionIndicator(true);
  auto self = std::static_pointer_cast<WithdrawViewController>(shared_from_this());
  cashTypePickerView->setDataSource(self);
  cashTypePickerView->setDelegate(self);
  dateView->addSubview(cashTypePickerView);
}

void WithdrawViewController::showCashType(ui::Control&) {
  view()->endEditing(true);
  if (!dateView) buildCashTypePanel();
  showSelectView(dateView, true);
}

// The chosen type stays as it was, since only refreshCachSelect changes it; pickerSelectedIndex
// keeps the row the picker was left on.
void WithdrawViewController::cancelSelectDate() {
  if (dateView) showSelectView(dateView, false);
}

void WithdrawViewController::confirmDate() {
  if (!dateView) return;
  refreshCachSelect();
  showSelectView(dateView, false);
}

void WithdrawViewController::showSelectView(const std::shared_ptr<ui::View>& panel, bool shouldShow) {
  // Shown and hidden positions lie 235 points apart on either screen: 268 and 503 on the tall one,
  // 180 and 415 otherwise.
  const double top = shouldShow ? (isTallWithdrawalScreen() ? 268 : 180) : (isTallWithdrawalScreen() ? 503 : 415);
  // The panel is captured by value, so it outlives a viewDidUnload during the slide.
  ui::animate(kPanelSlideSeconds, 0, ui::kAnimationOptionCurveEaseInOut, [panel, top, shouldShow] {
    panel->setFrame({panel->frame().x(), top, panel->frame().width(), panel->frame().height()});
    panel->setAlpha(shouldShow ? 1 : 0);
  });
}

void WithdrawViewController::refreshCachSelect() {
  // An index outside the list, or an empty list, keeps the previous text and key. Index 0 gives
  // the normal text with key "0".
  if (pickerSelectedIndex < 0 || pickerSelectedIndex >= static_cast<int>(cashTypeList.size())) return;
  if (cashType) cashType->setText(platform::format("%@", cashTypeList[static_cast<std::size_t>(pickerSelectedIndex)]));
  cashTypeKey = platform::format("%d", pickerSelectedIndex);
}

int WithdrawViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
  return static_cast<int>(cashTypeList.size());
}

std::optional<std::string> WithdrawViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) {
  if (row < 0 || row >= static_cast<int>(cashTypeList.size())) return std::nullopt;
  return platform::format("%@", cashTypeList[static_cast<std::size_t>(row)]);
}

void WithdrawViewController::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) {
  // Only remembered here; the choice counts once confirmDate applies it.
  pickerSelectedIndex = row;
}

std::optional<double> WithdrawViewController::pickerViewWidthForComponent(ui::PickerView&, int) {
  return view()->frame().width();
}
