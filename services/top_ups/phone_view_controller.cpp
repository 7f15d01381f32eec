/*
 * Tops up a mobile phone with an amount picked from a list and a number entered twice. The number
 * can be typed, preset by the server's data, picked from the contacts or taken from the signed-in
 * user, and all of these end up in the same two text fields. nextStep reads the fields, has
 * numbersProblem judge them, and only then hands off the order with chargeFen() as its amount and
 * opens the checkout.
 */
#include "services/top_ups/phone_view_controller.h"

#include "app/device/nv_pick_contacts_info.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_view_extension.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "server/global_info.h"
#include "server/models/order_hand_off.h"

namespace {

// The two constants describe the same starting amount, one for chargeMoney and one for the field
// on screen, so they have to change together.
constexpr const char* kStartAmountKey = "100";
constexpr const char* kStartAmountText = "￥100元";
// The server's data list may preset the number to top up.
constexpr const char* kPresetNumberKey = "CHARGE_PHONNUMBER";

}  // namespace

PhoneViewController::PhoneViewController()
    : OrinViewController("PhoneViewController"), AmountListPicking("PhoneCharge") {
  declareOutlet("czPhoneNumber", czPhoneNumber);
  declareOutlet("czPhoneNumber2", czPhoneNumber2);
  declareOutlet("czMoney", czMoney);
  declareOutlet("scroll", scroll);
  declareOutlet("back", back);
  declareOutlet("submitBtn", submitBtn);
  declareAction("buttonClick:", &PhoneViewController::buttonClick);
  declareAction("nextClick:", &PhoneViewController::nextClick);
  declareAction("pickAbClick:", &PhoneViewController::pickAbClick);
  declareAction("pickSelf:", &PhoneViewController::pickSelf);
}

void PhoneViewController::viewDidLoad() {
  setTitle(kMerchantName);
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  chargeMoney = kStartAmountKey;
  // The amount cannot be typed: the field only displays it, and buttonClick opens the picker that
  // changes it.
  czMoney->setEnabled(false);
  czMoney->setText(kStartAmountText);
  setCornerRadius(*back, 8);
  styleNextButton(*submitBtn);
  platform::Value preset = GlobalInfo::getGFileObjectDictionaryByKey(kPresetNumberKey);
  // The type is tested first because get_ref needs a string. The preset fills only the first
  // field, so the user still has to enter the number again to pass the comparison.
  if (preset.is_string() && !preset.get_ref<const std::string&>().empty())
    czPhoneNumber->setText(preset.get<std::string>());
  czMoney->setEnabled(false);
  // Content as large as the frame leaves nothing to scroll.
  scroll->setContentSize(scroll->frame().size);
  initHelp("mobile");
}

void PhoneViewController::buttonClick(ui::Control& sender) {
  // Other controls wired to this action are ignored; only the one tagged as the amount row opens
  // the picker.
  if (sender.tag() != kAmountRowTag) return;
  view()->endEditing(true);
  showAmountPicker(*view(), std::static_pointer_cast<PhoneViewController>(shared_from_this()));
}

void PhoneViewController::nextClick(ui::Control&) { nextStep(); }

// Returns the message of the first test that fails, or nothing when the pair is good. The repeated
// number is compared last, so a mismatch is reported only for a number that is itself well formed.
// The length test counts UTF-16 units and wants exactly 11, whatever isPhoneNumberString has
// accepted.
std::optional<std::string> PhoneViewController::numbersProblem(const std::string& number,
                                                               const std::string& again) {
  if (number.empty()) return "请输入要充值的手机号码!";
  if (!isPhoneNumberString(number)) return "请输入正确的手机号！";
  if (platform::text::utf16Length(number) != 11) return "输入的手机号码格式错误。";
  if (again != number) return "两次手机号码不匹配";
  return std::nullopt;
}

void PhoneViewController::nextStep() {
  const std::string number = czPhoneNumber->text();
  if (auto problem = numbersProblem(number, czPhoneNumber2->text())) {
    showMessage(*this, *problem, "提示", "确定", "");
    return;
  }
  // Two numbers go into the order: mobileNo is the signed-in user who pays, and orderDesc is the
  // number to top up.
  handOffOrder({.orderType = 1,
                .merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = chargeFen(),
                .orderDesc = number,
                .orderRemark = "备注",
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  goOrderView();
}

void PhoneViewController::pickAbClick(ui::Control&) {
  // The picker is kept in a member because the pick ends after this method returns; a local
  // pointer would release it here.
  contactsPicker_ = std::make_shared<NVPickContactsInfo>();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  contactsPicker_->pickContactsPhone([weak](const std::string&, const std::string& phone) {
    auto self = std::static_pointer_cast<PhoneViewController>(weak.lock());
    if (!self) return;
    // Both fields get the same phone, so the comparison in numbersProblem holds without retyping.
    // The number still goes through the other tests on submit.
    self->czPhoneNumber->setText(phone);
    self->czPhoneNumber2->setText(phone);
    self->view()->endEditing(true);
    // The picker has done its one pick.
    self->contactsPicker_.reset();
  });
}

// Fills both fields with the user's own number, replacing whatever was typed or preset.
void PhoneViewController::pickSelf(ui::Control&) {
  const std::string own = signedInMobileNo();
  czPhoneNumber->setText(own);
  czPhoneNumber2->setText(own);
}

bool PhoneViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                                                 const std::string&) {
  // The length is that of the text before the edit. A range of 1 is a single character being
  // deleted or replaced, and letting it through keeps a full field correctable.
  return field.text().size() < kNumberBytes || range.length == 1;
}

bool PhoneViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}
