/*
 * Runs two separate paths over the same pair of number fields. The end of editing, or a contact
 * pick, goes through numbersProblem to sendNameLookup, and requestFinished then writes the name
 * label. The next button makes its own checks, asks for confirmation, and on consent calls the
 * subclass's fillOrder and then goOrderView. The second path doesn't wait for the first, so a
 * payer can go on with no name found. Subclasses join in through lookupAllowed, ownNextStepProblem
 * and fillOrder.
 */
#include "checkout/payee_number_view_controller.h"

#include <utility>

#include "app/device/nv_pick_contacts_info.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/ns_string_valide.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "server/models/yuan_amount.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kNoPayeeNumber = "请输入收款人手机号码!";
constexpr const char* kNotAMobileNumber = "请输入正确的手机号！";
constexpr const char* kNumberTooShort = "输入的手机号码少于11位。";
constexpr const char* kNumbersDiffer = "两次输入的手机号不一致！";
constexpr const char* kNoAmount = "请输入正确的金额!";
constexpr const char* kUnreadableLookup = "网络错误，请稍后重试";
// The name shown when the payee's name is not known.
constexpr const char* kUnknownPayeeName = "--";

std::size_t payeeLength(const std::string& text) { return platform::text::utf16Length(text); }

}  // namespace

PayeeNumberViewController::PayeeNumberViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  declareOutlet("recvPhoneTxt", recvPhoneTxt);
  declareOutlet("recvPhoneTxt2", recvPhoneTxt2);
  declareOutlet("receiveName", receiveName);
  declareOutlet("moneyTxt", moneyTxt);
  declareOutlet("nextBtn", nextBtn);
  declareAction("pickAbClick:", &PayeeNumberViewController::pickAbClick);
  declareAction("nextBtnClick:", &PayeeNumberViewController::nextBtnClick);
}

std::string PayeeNumberViewController::memberMobileNo() { return signedInMobileNo(); }

// Uses the outlets without a null check, so a subclass calls it only once its view is loaded. The
// tags set here are what textFieldDidEndEditing uses to tell the fields apart.
void PayeeNumberViewController::setUpPayeeFields(const std::string& maxYuan) {
  moneyTxt->setMaxNumber(maxYuan);
  auto self = std::dynamic_pointer_cast<PayeeNumberViewController>(shared_from_this());
  recvPhoneTxt->setDelegate(self);
  recvPhoneTxt2->setDelegate(self);
  recvPhoneTxt->setTag(kFirstNumberTag);
  recvPhoneTxt2->setTag(kSecondNumberTag);
  styleNextButton(*nextBtn);
}

// The first failing check decides the message, so the order matters. Only the first number is
// tested as a mobile number; the final comparison extends that to the second.
std::optional<std::string> PayeeNumberViewController::numbersProblem(const std::string& first,
                                                                     const std::string& second) {
  if (first.empty() || second.empty()) return kNoPayeeNumber;
  if (!isPhoneNumberString(first)) return kNotAMobileNumber;
  if (payeeLength(first) < kNumberLength) return kNumberTooShort;
  if (payeeLength(second) < kNumberLength) return kNumberTooShort;
  if (first != second) return kNumbersDiffer;
  return std::nullopt;
}

bool PayeeNumberViewController::textFieldShouldChangeCharactersInRange(ui::TextField&, ui::Range range,
                                                                       const std::string&) {
  // Looks at where the edit starts: position 10, the eleventh character, is accepted and position
  // 11 is refused. Deleting the last of eleven characters starts at 10, so it still works.
  return range.location < kNumberLength;
}

void PayeeNumberViewController::textFieldDidEndEditing(ui::TextField& field) {
  if (!lookupAllowed()) return;
  const std::string& first = recvPhoneTxt->text();
  const std::string& second = recvPhoneTxt2->text();
  // The payer has not got to the second field yet.
  if (field.tag() == kFirstNumberTag && second.empty()) return;
  if (auto problem = numbersProblem(first, second)) {
    showErrorMsg(*problem);
    return;
  }
  sendNameLookup();
}

void PayeeNumberViewController::sendNameLookup() {
  auto self = std::dynamic_pointer_cast<PayeeNumberViewController>(shared_from_this());
  // Sends the second field's text; after textFieldDidEndEditing's check it equals the first.
  PyConn::AsyncRequest(self, PyConn::baseUrl(),
                       {{"application", "UserInfoQuery"},
                        {"mobileNo", recvPhoneTxt2->text()},
                        {"transType", "01"},
                        {"obj_loading", "正在查询,请稍候..."}});
}

void PayeeNumberViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    // An answer that can't be parsed leaves the name label as it was, unlike a refused lookup,
    // which resets it below.
    showErrorMsg(kUnreadableLookup);
    return;
  }
  const platform::Value* result = platform::member(*answer, "result");
  if (result && platform::stringOf(*result, "resultCode") == "0000") {
    const platform::Value* bean = platform::member(*answer, "resultBean");
    std::string name = bean ? platform::stringOf(*bean, "realName") : std::string();
    receiveName->setText(name.empty() ? kUnknownPayeeName : name);
    return;
  }
  // A refusal normally carries its text in the result object; when that object is absent, the
  // top-level respDesc is shown instead.
  showErrorMsg(result ? platform::stringOf(*result, "message") : platform::stringOf(*answer, "respDesc"));
  receiveName->setText(kUnknownPayeeName);
}

void PayeeNumberViewController::pickAbClick(ui::Control&) {
  // The member keeps the picker alive until its callback runs, and the callback holds the screen
  // weakly so that the two don't own each other.
  contactsPicker_ = std::make_shared<NVPickContactsInfo>();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  contactsPicker_->pickContactsPhone([weak](const std::string&, const std::string& phone) {
    auto self = std::dynamic_pointer_cast<PayeeNumberViewController>(weak.lock());
    if (!self) return;
    self->recvPhoneTxt->setText(phone);
    self->recvPhoneTxt2->setText(phone);
    self->view()->endEditing(true);
    // Passing the first field is enough to reach the lookup: the second is already filled, so the
    // early return for a payer still typing doesn't apply.
    self->textFieldDidEndEditing(*self->recvPhoneTxt);
    // The picker has done its one pick.
    self->contactsPicker_.reset();
  });
}

void PayeeNumberViewController::nextBtnClick(ui::Control&) {
  const std::string& first = recvPhoneTxt->text();
  std::optional<std::string> problem;
  if (first.empty()) {
    problem = kNoPayeeNumber;
  } else if (!isPhoneNumberString(first)) {
    problem = kNotAMobileNumber;
  } else if (payeeLength(first) < kNumberLength) {
    // Only the first number's length is tested here. With 11 digits in the first field and 10 in
    // the second, this method reports differing numbers, where numbersProblem reports a short one.
    problem = kNumberTooShort;
  } else if (first != recvPhoneTxt2->text()) {
    problem = kNumbersDiffer;
  } else if (!moneyTxt->hasPayableAmount()) {
    problem = kNoAmount;
  } else {
    problem = ownNextStepProblem();
  }
  if (problem) {
    showErrorMsg(*problem);
    return;
  }
  auto self = std::dynamic_pointer_cast<PayeeNumberViewController>(shared_from_this());
  // The amount the order will carry, as the field shows it once editing ends.
  const std::string amount = "￥" + yuanTextOfFen(moneyTxt->money());
  std::make_shared<ui::AlertView>(
      kConfirmTitle, platform::format("您确认向【%@】支付【%@】元吗？", first, amount),
      std::weak_ptr<ui::AlertViewDelegate>(self), "取消", std::vector<std::string>{"确定"})
      ->show();
}

void PayeeNumberViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
  // Matches the button by its title, which must stay equal to the one given to the alert in
  // nextBtnClick. Any other button leaves the order untouched.
  if (alert.buttonTitleAtIndex(buttonIndex) != "确定") return;
  fillOrder();
  goOrderView();
}
