/*
 * Sets up, shows and changes the withdrawal card. The set-up and change screens take choosers,
 * checks and saving from BankAccountForm and add first values. The view screen asks the server for
 * the card when it loads, keeps the whole row in bankCardInfo and passes it to the change screen
 * on edit. A successful change pushes a fresh view screen, which queries again, so the card shown
 * comes from the server and not from the form.
 */
#include "account/bank/bank_card_account_view_controllers.h"

#include "account/account_navigation.h"
#include "app/widgets/nv_bar_button_item.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

std::string sessionMobileNo() {
  // Yields empty text when the user info has no number.
  return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
}

// A fixed space and a picture button, as bar items.
std::vector<std::shared_ptr<ui::BarButtonItem>> pictureBarButton(double space, ui::Size size,
                                                                 const std::string& imageName,
                                                                 const char* action,
                                                                 ui::Control::Handler handler) {
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, size.width, size.height});
  button->setImage(ui::Image::named(imageName + ".png"));
  // Each picture needs a second one with "_a" for the pressed state: "edit" uses edit.png and
  // edit_a.png.
  button->setImage(ui::Image::named(imageName + "_a.png"), ui::kStateHighlighted);
  button->addTarget(nullptr, action, ui::kTouchUpInside, std::move(handler));
  auto gap = NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::FixedSpace);
  // The fixed space comes first in the list, so its width sets the picture in from the edge of the
  // bar.
  gap->setWidth(space);
  return {gap, NVBarButtonItem::withCustomView(button)};
}

}  // namespace

// ---- Set-up ----

BankCardAddViewController::BankCardAddViewController()
    : BankAccountForm("BankCardAddViewController") {}

void BankCardAddViewController::viewDidLoad() {
  BankAccountForm::viewDidLoad();
  // Follows the base call, which brings in the outlets. The name is a first value and is still
  // checked for being empty on saving.
  cardNameTextField->setText(ModelUserInfo::valueOfUserInfoDicForKey("realName").value_or(""));
}

// ---- View ----

BankCardInfoViewController::BankCardInfoViewController()
    : OrinViewController("BankCardInfoViewController") {
  declareOutlet("phoneTextField", phoneTextField);
  declareOutlet("cardNameTextField", cardNameTextField);
  declareOutlet("proviceTextField", proviceTextField);
  declareOutlet("cityTextField", cityTextField);
  declareOutlet("bankTextField", bankTextField);
  declareOutlet("bankBranchTextField", bankBranchTextField);
  declareOutlet("cardNoTextField", cardNoTextField);
}

void BankCardInfoViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle(BankAccountForm::kTitle);
  initLeftBarButton("back5");
  initRightBarButton("edit");
  // Asked for once per loaded screen, not on each appearance. A later change is seen because
  // saving opens a new screen of this class.
  queryBankCardInfo();
}

void BankCardInfoViewController::initLeftBarButton(const std::string& imageName) {
  // The screen owns the navigation item, and through it the button and its handler. A strong
  // reference in the handler would close the circle and keep the screen alive after it is popped.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setLeftBarButtonItems(
      pictureBarButton(8, {20, 17}, imageName, "goBack", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<BankCardInfoViewController>(weak.lock()))
          self->goBack();
      }));
}

void BankCardInfoViewController::initRightBarButton(const std::string& imageName) {
  // Weak for the same reason as in the left button.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItems(
      pictureBarButton(10, {20, 20}, imageName, "editBankCard", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<BankCardInfoViewController>(weak.lock()))
          self->editBankCard();
      }));
}

void BankCardInfoViewController::goBack() {
  // Goes to the root and not one step back, since the screen below may be the form that was just
  // saved.
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void BankCardInfoViewController::queryBankCardInfo() {
  // When the gate says skip, no request goes out and the fields keep what they held on loading.
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("GetBankCardList2", "1111111111", "1111111111")))
    return;
  PyConn::AsyncRequest(std::static_pointer_cast<BankCardInfoViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "GetBankCardList2"},
                        {"mobileNo", sessionMobileNo()},
                        {"bindType", "01"},
                        {"cardIdx", "0"},
                        {"cardNum", "1"},
                        {"obj_loading", "查询中,请稍等"}});
}

void BankCardInfoViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == "GetBankCardList2" &&
      platform::stringOf(*answer, "respCode") == "0000") {
    const Value* cards = platform::member(*answer, "resultBean");
    // Uses the first row alone. An answer with no rows, or with a first row that is not an object,
    // counts as an empty card, so initCardInfo still runs and overwrites the fields.
    initCardInfo(cards && cards->is_array() && !cards->empty() && (*cards)[0].is_object()
                     ? (*cards)[0]
                     : Value::object());
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

void BankCardInfoViewController::initCardInfo(const Value& card) {
  // The row is kept whole because the change screen needs ids that are not shown here, such as
  // "branchBankId" and "cardIdx".
  bankCardInfo = card;
  // The phone number comes from the user info, not from the card row.
  phoneTextField->setText(sessionMobileNo());
  cardNameTextField->setText(platform::stringOf(card, "name"));
  proviceTextField->setText(platform::stringOf(card, "bankProvince"));
  cityTextField->setText(platform::stringOf(card, "bankCity"));
  bankTextField->setText(platform::stringOf(card, "bankName"));
  bankBranchTextField->setText(platform::stringOf(card, "branchBankName"));
  cardNoTextField->setText(handleCardNo(platform::stringOf(card, "accountNo")));
}

void BankCardInfoViewController::editBankCard() {
  auto nav = navigationController();
  if (!nav) return;
  auto change = std::make_shared<BankCardUpdateViewController>();
  // Has to come before the push, as the change screen fills its form from this row in viewDidLoad.
  change->setBankCardInfo(bankCardInfo);
  change->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(change, true);
}

// ---- Change ----

BankCardUpdateViewController::BankCardUpdateViewController()
    : BankAccountForm("BankCardUpdateViewController") {}

void BankCardUpdateViewController::viewDidLoad() {
  BankAccountForm::viewDidLoad();
  // The ids are set directly and not through the choosers' setters, which clear what depends on
  // them: setTheProvince would empty the city and the branch. They are needed beside the texts
  // because an unchanged form passes the checks on its texts and then sends branchId.
  provinceId = platform::stringOf(bankCardInfo, "bankProvinceId");
  cityId = platform::stringOf(bankCardInfo, "bankCityId");
  bankId = platform::stringOf(bankCardInfo, "bankId");
  branchId = platform::stringOf(bankCardInfo, "branchBankId");
  cardNameTextField->setText(platform::stringOf(bankCardInfo, "name"));
  provinceTextField->setText(platform::stringOf(bankCardInfo, "bankProvince"));
  cityTextField->setText(platform::stringOf(bankCardInfo, "bankCity"));
  bankTextField->setText(platform::stringOf(bankCardInfo, "bankName"));
  bankBranchTextField->setText(platform::stringOf(bankCardInfo, "branchBankName"));
  // Both number fields get the same grouped text, so the comparison on saving succeeds if neither
  // is touched. A stored "6222021234567890" shows as "6222 0212 3456 7890 " and loses its blanks
  // again when sent.
  const std::string grouped = handleCardNo(platform::stringOf(bankCardInfo, "accountNo"));
  cardNoTextField->setText(grouped);
  cardNoConfirmTextField->setText(grouped);
}

std::string BankCardUpdateViewController::cardIdxToBind() const {
  const std::string cardIdx = platform::stringOf(bankCardInfo, "cardIdx");
  // A row with "cardIdx" "03" sends "03", so the bind names the card being changed. Without an
  // index, as when the view screen found no card, the bind goes out as a new one.
  return cardIdx.empty() ? "00" : cardIdx;
}
