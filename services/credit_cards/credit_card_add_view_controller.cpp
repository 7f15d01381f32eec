/*
 * Turns a typed or card-reader number, a holder name and a repayment day into a ModelBankCard and
 * passes it to the repayment screen. The save button goes through saveProblem(), and only a form
 * without a problem leads on. The day picker sits in a sheet built when first asked for.
 * huankuanDate keeps its confirmed row counted from zero, while the drop-down text and the saved
 * card carry that row plus one. Handlers given to buttons, the run loop and the card reader hold
 * the controller weakly and do nothing once it is gone.
 */
#include "services/credit_cards/credit_card_add_view_controller.h"

#include "app/widgets/jx_text_field.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_bank_card.h"
#include "services/credit_cards/creditcard_payment_view_controller.h"
#include "services/card_number_reading.h"
#include "services/credit_cards/jx_select_view.h"

namespace {

// Measured against numberText(): 11 characters are refused, 12 pass.
constexpr std::size_t kShortestCreditCardNumber = 12;
constexpr double kSheetSlideSeconds = 0.5;

// The screen mode of 640 x 1136 pixels places the sheet lower.
bool isTallScreen() {
  const auto& device = ui::Device::current();
  // The bounds times the scale give pixels: 320 x 568 at scale 2 is 640 x 1136. Both products have
  // to match exactly.
  return device.screenBounds.width() * device.screenScale == 640 &&
         device.screenBounds.height() * device.screenScale == 1136;
}

}  // namespace

CreditCardAddViewController::CreditCardAddViewController() : OrinViewController("CreditCardAddViewController") {
  declareOutlet("cardName", cardName);
  declareOutlet("cardNumber", cardNumber);
  declareOutlet("cardNumber2", cardNumber2);
  declareOutlet("saveBtn", saveBtn);
  declareOutlet("section1View", section1View);
  declareAction("saveBtnClick:", &CreditCardAddViewController::saveBtnClick);
  declareAction("dropdown:", &CreditCardAddViewController::dropdown);
  // Handlers that take no sender are declared without the trailing colon.
  declareAction("swipGetCardNo", &CreditCardAddViewController::swipGetCardNo);
  declareAction("cancelSelectDate", &CreditCardAddViewController::cancelSelectDate);
  declareAction("confirmDate", &CreditCardAddViewController::confirmDate);
}

void CreditCardAddViewController::viewDidLoad() {
  setTitle("新增信用卡");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");

  // This control is not a declared outlet: it comes from its own layout and is placed by a fixed
  // frame each time the view loads.
  selectview1 = JXSelectView::fromLayout();
  selectview1->setFrame({208, 175, 65, 35});
  view()->addSubview(selectview1);
  selectview1->button->setTag(kDropDownButtonTag);
  // The handlers below are kept by controls that this controller owns, so a strong pointer in them
  // would form a ring and keep the screen alive after it is closed.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  selectview1->button->addTarget(this, "dropdown:", ui::kTouchDown, [weak](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock())) self->dropdown(sender);
  });
  // huankuanDate is not reset in viewDidUnload(), so a view loaded again shows the day confirmed
  // before: row 4 reads "5".
  selectview1->textFiled->setText(platform::format("%d", huankuanDate + 1));
  selectview1->textFiled->setTextColor(ui::Color::rgb255(29, 189, 255, 1));

  styleNextButton(*saveBtn);

  addCardReaderButton(*cardNumber, this, [weak] {
    if (auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock())) self->swipGetCardNo();
  });
}

void CreditCardAddViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  cardName.reset();
  cardNumber.reset();
  cardNumber2.reset();
  saveBtn.reset();
  section1View.reset();
  selectview1.reset();
  // The sheet belongs to the old view. showDatePicker() builds a new one only when dateView is
  // null, so keeping it here would leave the picker out of the next view.
  dateView.reset();
  dateToolbar.reset();
  datePicker.reset();
}

// Stops at the first failure, so the order decides which message is seen: a number of 10 digits
// with an empty holder reports the number.
std::optional<std::string> CreditCardAddViewController::saveProblem() const {
  if (checkEmpty(cardNumber)) return std::string("卡号不得为空");
  if (cardNumber->numberText().size() < kShortestCreditCardNumber) return std::string("卡号输入不正确");
  if (checkEmpty(cardName)) return std::string("姓名不得为空");
  // The first number has at least 12 characters by now, so an empty repeat field also ends here.
  if (cardNumber->numberText() != cardNumber2->numberText()) return std::string("两次卡号不一致");
  return std::nullopt;
}

void CreditCardAddViewController::saveBtnClick(ui::Control&) {
  if (auto problem = saveProblem()) {
    // The mismatch is recognised by its text, which must stay equal to the one saveProblem()
    // returns; otherwise it would be shown by showErrorMsg() instead of the dialog.
    if (*problem == "两次卡号不一致") {
      showMessage(*this, *problem, "错误提示", "确定", "");
    } else {
      showErrorMsg(*problem);
    }
    return;
  }
  ModelBankCard card;
  card.setCardCardNo(cardNumber->numberText());
  card.setCardUserName(cardName->text());
  // The card holds the day as text, not the picker row: row 0 gives "1" and row 27 gives "28".
  card.setRepaymentDate(platform::format("%d", huankuanDate + 1));
  auto repayment = std::make_shared<CreditcardPaymentViewController>();
  // The card has to be set before the push, because the repayment screen's viewDidLoad() fills its
  // fields from it and sends it to be checked.
  repayment->setTheCreditCard(card);
  if (auto nav = navigationController()) nav->pushViewController(repayment, true);
}

void CreditCardAddViewController::dropdown(ui::Control&) { showDatePicker(); }

void CreditCardAddViewController::buildDateView() {
  // Starts transparent at 415, the lowered place on the shorter screen, so that the first showing
  // has somewhere to slide and fade in from.
  dateView = std::make_shared<ui::View>(ui::Rect{0, 415, 320, 480});
  dateView->setAlpha(0);
  view()->addSubview(dateView);
  dateToolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, 40});
  dateToolbar->setBarStyle(ui::BarStyle::Default);
  dateToolbar->setTintColor(ui::Color::blackColor());
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto cancel = NVBarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Bordered, "cancelSelectDate",
                                           [weak](ui::BarButtonItem&) {
                                             if (auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock()))
                                               self->cancelSelectDate();
                                           });
  auto confirm = NVBarButtonItem::withTitle("确定", ui::BarButtonItemStyle::Bordered, "confirmDate",
                                            [weak](ui::BarButtonItem&) {
                                              if (auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock()))
                                                self->confirmDate();
                                            });
  // The flexible space pushes the cancel button to the left edge and the confirm button to the
  // right.
  dateToolbar->setItems({cancel, NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace), confirm});
  dateView->addSubview(dateToolbar);
  // Begins at 40, right under the toolbar of that height.
  datePicker = std::make_shared<ui::PickerView>(ui::Rect{0, 40, 320, 216});
  datePicker->setBackgroundColor(ui::Color::whiteColor());
  datePicker->setShowsSelectionIndicator(true);
  auto self = std::static_pointer_cast<CreditCardAddViewController>(shared_from_this());
  datePicker->setDataSource(self);
  datePicker->setDelegate(self);
  dateView->addSubview(datePicker);
}

void CreditCardAddViewController::showDatePicker() {
  if (!dateView) buildDateView();
  // Sets the wheel to the confirmed row at each opening, so a row that was turned to and then
  // cancelled does not linger.
  datePicker->selectRow(static_cast<int>(huankuanDate), 0, false);
  showSelectView(dateView, true);
}

// Leaves huankuanDate and the drop-down text as they were.
void CreditCardAddViewController::cancelSelectDate() {
  if (dateView) showSelectView(dateView, false);
}

void CreditCardAddViewController::confirmDate() {
  if (!dateView) return;
  showSelectView(dateView, false);
  // The row is kept as the picker counts it and raised by one only for display: row 9 is stored as
  // 9 and shown as "10".
  huankuanDate = datePicker->selectedRowInComponent(0);
  selectview1->textFiled->setText(platform::format("%d", huankuanDate + 1));
}

void CreditCardAddViewController::showSelectView(const std::shared_ptr<ui::View>& sheet, bool shouldShow) {
  // The travel is 235 on both kinds of screen: from 415 up to 180, or from 503 up to 268 on the
  // tall one.
  const double top = shouldShow ? (isTallScreen() ? 268 : 180) : (isTallScreen() ? 503 : 415);
  // The block holds its own pointer to the sheet, so the sheet outlives a view unloaded in the
  // meantime.
  ui::animate(kSheetSlideSeconds, 0, ui::kAnimationOptionCurveEaseInOut, [sheet, top, shouldShow] {
    sheet->setFrame({sheet->frame().x(), top, 320, 480});
    sheet->setAlpha(shouldShow ? 1 : 0);
  });
}

std::optional<std::string> CreditCardAddViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row,
                                                                                         int) {
  return platform::format("%d", row + 1);
}

bool CreditCardAddViewController::textFieldShouldReturn(ui::TextField& field) {
  // Return in any other field moves the focus nowhere.
  if (&field == cardName.get()) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(0.1, [weak] {
      if (auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock()))
        self->cardNumber->becomeFirstResponder();
    });
  }
  return true;
}

void CreditCardAddViewController::swipGetCardNo() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // text has two meanings: the card number after a good reading, the message to show when failed
  // is true.
  readCardNumber(shared_from_this(), [weak](const std::string& text, bool failed) {
    auto self = std::static_pointer_cast<CreditCardAddViewController>(weak.lock());
    if (!self) return;
    if (failed) {
      showMessage(*self, text, "提示", "确定", "");
      return;
    }
    // Both fields get the same string, so the comparison in saveProblem() holds without the number
    // being typed twice.
    const std::string grouped = cardNumberInGroups(text);
    self->cardNumber->setText(grouped);
    self->cardNumber2->setText(grouped);
  });
}
