/*
 * Runs the form that binds a withdrawal card, from the choosers through the checks to the server's
 * answer. Each chooser is pushed with this screen as its delegate and hands back a row, from which
 * a setter stores both the text shown and the id behind it. The checks read the texts while the
 * request sends the branch id, so text and id must change together. Card numbers are shown in
 * groups of four and lose their blanks just before sending. Subclasses supply the card index and
 * any first values.
 */
#include "account/bank/bank_account_form.h"

#include "account/account_navigation.h"
#include "account/bank/bank_branch_select_view_controller.h"
#include "account/bank/bank_select_view_controller.h"
#include "account/bank/region_select_view_controllers.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// The card text without its blanks.
std::string withoutBlanks(std::string text) {
  // Undoes the grouping for the server: "6222 0212 3456 7890" becomes "6222021234567890".
  std::erase(text, ' ');
  return text;
}

}  // namespace

// The strings are the names the interface file uses for its outlets and actions, so renaming a
// member is harmless but changing a string breaks its connection.
BankAccountForm::BankAccountForm(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("cardNameTextField", cardNameTextField);
  declareOutlet("phoneTextField", phoneTextField);
  declareOutlet("provinceTextField", provinceTextField);
  declareOutlet("cityTextField", cityTextField);
  declareOutlet("bankTextField", bankTextField);
  declareOutlet("bankBranchTextField", bankBranchTextField);
  declareOutlet("cardNoTextField", cardNoTextField);
  declareOutlet("cardNoConfirmTextField", cardNoConfirmTextField);
  declareAction("selectBank:", &BankAccountForm::selectBank);
  declareAction("selectProvince:", &BankAccountForm::selectProvince);
  declareAction("selectCity:", &BankAccountForm::selectCity);
  declareAction("selectBranch:", &BankAccountForm::selectBranch);
  declareAction("saveBankInfo:", &BankAccountForm::saveBankInfo);
}

void BankAccountForm::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle(kTitle);
  initBackItemWithImageName(*this, "back5");
  phoneTextField->setText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""));
  // Just the two card number fields get this screen as delegate, so the grouping while typing does
  // not touch the others. The cast is dynamic because the delegate interface is a separate base of
  // this class.
  auto self = std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this());
  cardNoTextField->setDelegate(self);
  cardNoConfirmTextField->setDelegate(self);
}

// ---- Choosers ----

void BankAccountForm::selectBank(ui::Control&) {
  auto banks = std::make_shared<BankSelectViewController>();
  banks->delegate = std::dynamic_pointer_cast<BankSelectDelegate>(shared_from_this());
  if (auto nav = navigationController()) nav->pushViewController(banks, true);
}

void BankAccountForm::selectProvince(ui::Control&) {
  auto provinces = std::make_shared<ProvinceSelectViewController>();
  provinces->delegate = std::dynamic_pointer_cast<ProvinceSelectDelegate>(shared_from_this());
  if (auto nav = navigationController()) nav->pushViewController(provinces, true);
}

void BankAccountForm::selectCity(ui::Control&) {
  auto cities = std::make_shared<CitySelectViewController>();
  cities->delegate = std::dynamic_pointer_cast<CitySelectDelegate>(shared_from_this());
  // The city list depends on the province, so the id is copied in before the chooser is pushed.
  cities->provinceId = provinceId;
  if (auto nav = navigationController()) nav->pushViewController(cities, true);
}

void BankAccountForm::selectBranch(ui::Control&) {
  auto branches = std::make_shared<BankBranchSelectViewController>();
  branches->delegate = std::dynamic_pointer_cast<BankBranchSelectDelegate>(shared_from_this());
  // The ids go over as they are, even when empty: the branch chooser checks them when it appears,
  // names the first one missing and closes itself.
  branches->bankId = bankId;
  branches->provinceId = provinceId;
  branches->cityId = cityId;
  if (auto nav = navigationController()) nav->pushViewController(branches, true);
}

// Clears text and id as a pair. A text left behind would pass firstFailedCheck while saveBankInfo
// sent an empty id, and an id left behind would belong to the former bank or city.
void BankAccountForm::clearBranch() {
  bankBranchTextField->setText("");
  branchId.clear();
}

void BankAccountForm::setTheBank(const Value& bank) {
  bankTextField->setText(platform::stringOf(bank, "bankName"));
  bankId = platform::stringOf(bank, "bankId");
  // Picking the same bank again also clears the branch, as the new id is not compared with the old
  // one.
  clearBranch();
}

void BankAccountForm::setTheProvince(const Value& province) {
  provinceTextField->setText(platform::stringOf(province, "provinceName"));
  // The bank is kept, since it does not depend on the province; the city and the branch do.
  provinceId = platform::stringOf(province, "provinceCode");
  cityTextField->setText("");
  cityId.clear();
  clearBranch();
}

void BankAccountForm::setTheCity(const Value& city) {
  cityTextField->setText(platform::stringOf(city, "cityName"));
  cityId = platform::stringOf(city, "cityCode");
  clearBranch();
}

void BankAccountForm::setTheBankBranch(const Value& branch) {
  bankBranchTextField->setText(platform::stringOf(branch, "bankName"));
  // In a branch row "bankId" is the branch's own id. It goes to branchId, while the member bankId
  // keeps the head-office bank that the branch chooser searches by.
  branchId = platform::stringOf(branch, "bankId");
}

// ---- Card number ----

bool BankAccountForm::textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                                             const std::string& replacement) {
  // Returning true leaves the edit to the field itself.
  if (&field != cardNoTextField.get() && &field != cardNoConfirmTextField.get()) return true;
  // With blanks counted, positions 4, 9, 14 and so on hold the separators. After "6222" the next
  // digit arrives at location 4, and (4 + 1) % 5 is 0, so "0" turns the text into "6222 0". An
  // empty replacement is a deletion and passes unchanged.
  if (replacement.empty() || (range.location + 1) % 5 != 0) return true;
  // The blank goes first, then the character after it.
  field.setText(field.text() + " " + replacement);
  // The text was replaced as a whole, so the caret is put after its last character, counted in
  // UTF-16 units as ranges are.
  field.setSelectedRange({platform::text::utf16Length(field.text()), 0});
  // The field is told below not to make the edit, so the change event is sent by hand for those
  // listening to it.
  field.sendActionsForControlEvents(ui::kEditingChanged);
  return false;
}

std::string BankAccountForm::handleCardNo(const std::string& cardNo) {
  std::string grouped = cardNo;
  const std::size_t groups = platform::text::utf16Length(cardNo) / 4;
  // Blank i goes in at 4 * (i + 1) plus the i blanks already inserted, which is 5 * i + 4. For 16
  // digits that is 4, 9, 14 and 19, the last one at the end; 19 digits get the same four
  // positions. Fewer than four characters come back unchanged.
  for (std::size_t i = 0; i < groups; ++i)
    grouped = platform::text::utf16Replace(grouped, 5 * i + 4, 0, " ");
  return grouped;
}

// ---- Saving ----

std::string BankAccountForm::firstFailedCheck() const {
  // Returns at the first failure, so the order of the lines decides which message is shown. The
  // ids are not looked at, only the texts beside them.
  if (checkEmpty(cardNameTextField)) return "银行账户名称不得为空";
  if (checkEmpty(cardNoTextField)) return "银行卡号不得为空";
  if (platform::text::utf16Length(cardNoTextField->text()) < 12) return "请输入正确卡号";
  // Compared as shown, blanks included. Both fields are grouped by the same delegate, so equal
  // numbers typed the same way give equal texts.
  if (cardNoTextField->text() != cardNoConfirmTextField->text()) return "两次卡号不一致";
  if (checkEmpty(bankTextField)) return "收款银行不得为空";
  if (checkEmpty(provinceTextField)) return "收款银行省份不得为空";
  if (checkEmpty(cityTextField)) return "收款银行城市不得为空";
  if (checkEmpty(bankBranchTextField)) return "开户行网点名称不得为空";
  return {};
}

void BankAccountForm::saveBankInfo(ui::Control&) {
  // The gate comes before the checks: when it says skip, the tap shows no message and sends
  // nothing.
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("BankCardBind", "1111111111", "1111111111")))
    return;
  if (const std::string failed = firstFailedCheck(); !failed.empty()) {
    showErrorMsg(failed);
    return;
  }
  // "bankId" carries the branch's id, not the head-office bank's. The mobile number is read from
  // the user info again, not from the phone field, so an edit there does not reach the server.
  PyConn::AsyncRequest(
      std::static_pointer_cast<BankAccountForm>(shared_from_this()), PyConn::baseUrl(),
      {{"application", "BankCardBind"},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"bankId", branchId},
       {"accountNo", withoutBlanks(cardNoTextField->text())},
       {"cardIdx", cardIdxToBind()},
       {"bindType", "01"},
       {"obj_loading", "操作中,请稍等..."}});
}

void BankAccountForm::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // Both the code and the echoed application name have to match; any other answer that can be
  // parsed shows its respDesc and leaves the form as filled.
  if (platform::stringOf(*answer, "respCode") == "0000" &&
      platform::stringOf(*answer, "application") == "BankCardBind") {
    // Pushed on top of this form, which stays on the stack. That is why the view screen's back
    // button goes to the root.
    pushAccountScreen(*this, "BankCardInfoViewController");
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}
