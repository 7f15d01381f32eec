/*
 * Collects a bank, province, city and branch from pushed list screens, takes a card number by
 * typing or from the reader, and sends one bind request. The lists report back through the
 * delegate methods, which store the whole row and write its name into a text field; later steps
 * read ids from the rows and check emptiness on the fields, so both must change together.
 * Submitting runs from the checks in nextBtnClick through the confirmation alert to the request,
 * and its answer ends in handleBankCardBind. Reader callbacks are moved to the main thread before
 * they touch the form or the navigation stack.
 */
#include "account/bank/withdraw_card_add_view_controller.h"

#include "account/bank/bank_branch_select_view_controller.h"
#include "account/bank/bank_select_view_controller.h"
#include "account/bank/wd_city_view_controller.h"
#include "account/bank/with_protocol_view_controller.h"
#include "app/screens/msg_help.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/ui_image_size.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/global_info.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

// Asked of ModelTradeControl just before the bind is sent; a true answer ends the submission
// without a request.
constexpr const char* kCardBindGate = "BankCardBind.Req_1111111111_1111111111";

// A session without "realName" gives an empty string, so the callers need no check of their own.
std::string cardFormHolderName() { return ModelUserInfo::valueOfUserInfoDicForKey("realName").value_or(""); }

// The rows start as null values, so only an object counts as a choice; the list screens hand over
// such rows.
bool cardFormChoiceMade(const platform::Value& row) { return row.is_object(); }

}  // namespace

WithdrawCardAddViewController::WithdrawCardAddViewController() : OrinViewController("WithdrawCardAddViewController") {
  declareOutlet("cardName", cardName);
  declareOutlet("userNameLabel", userNameLabel);
  declareOutlet("cardNo", cardNo);
  declareOutlet("cardNoConfirm", cardNoConfirm);
  declareOutlet("bankTxt", bankTxt);
  declareOutlet("bankProvinceTxt", bankProvinceTxt);
  declareOutlet("bankCityTxt", bankCityTxt);
  declareOutlet("bankNameTxt", bankNameTxt);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("scrollview", scrollview);
  declareOutlet("descLabel", descLabel);
  declareAction("selectBtnClick:", &WithdrawCardAddViewController::selectBtnClick);
  declareAction("nextBtnClick:", &WithdrawCardAddViewController::nextBtnClick);
  declareAction("swipGetCardNo", &WithdrawCardAddViewController::swipGetCardNo);
}

// `type` is read here once, so the opener must set it before the view loads. Only the personal
// form is filled with the holder's name; the enterprise form gets a placeholder to type over.
void WithdrawCardAddViewController::viewDidLoad() {
  setTitle("增加银行卡");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The province list of Cities.json.
  cityInfo = GlobalInfo::getProvinceList();
  // The province chooser gets this value as its rows, so anything other than an array is replaced
  // by an empty list.
  if (!cityInfo.is_array()) cityInfo = platform::Value::array();
  scrollview->setContentSize({320, 550});
  if (type == 1) {
    cardName->setPlaceholder("请输入企业全称");
  } else {
    cardName->setText(cardFormHolderName());
    userNameLabel->setText(cardFormHolderName());
  }
  nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));

  // The form owns the number field and, through it, the reader button; the weak pointer keeps the
  // button's closure from holding the form in return.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto reader = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 30});
  reader->setImage(ui::Image::named("cardSwipe.png"));
  reader->setContentMode(ui::ContentMode::ScaleAspectFit);
  reader->setName("cardSwipe");
  reader->addTarget(this, "swipGetCardNo", ui::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<WithdrawCardAddViewController>(weak.lock())) self->swipGetCardNo();
  });
  cardNo->setRightView(reader);
  cardNo->setRightViewMode(ui::ViewMode::Always);
}

// The outlets are null from here until the view loads again, which is why the methods storing a
// choice test a text field before writing to it.
void WithdrawCardAddViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  cardName.reset();
  userNameLabel.reset();
  cardNo.reset();
  cardNoConfirm.reset();
  bankTxt.reset();
  bankProvinceTxt.reset();
  bankCityTxt.reset();
  bankNameTxt.reset();
  nextBtn.reset();
  scrollview.reset();
  descLabel.reset();
  bank = platform::Value();
}

// Looks for the agreement from the bottom of the stack and returns to the screen under it. With
// home, agreement and form on the stack, the agreement is at 1 and the pop goes to home at 0.
void WithdrawCardAddViewController::gotoBackEx() {
  auto nav = navigationController();
  if (!nav) return;
  const auto stack = nav->viewControllers();
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (!std::dynamic_pointer_cast<WithProtocolViewController>(stack[i])) continue;
    if (i > 0) {
      nav->popToViewController(stack[i - 1], true);
      return;
    }
    // An agreement at the very bottom has no screen below it, so the plain pop is used.
    break;
  }
  nav->popViewController(true);
}

// ---- Choices ----

void WithdrawCardAddViewController::selectBtnClick(ui::Control& sender) {
  // Closes the keyboard before another screen covers the field being edited.
  view()->endEditing(true);
  auto nav = navigationController();
  if (!nav) return;
  switch (sender.tag()) {
    case kProvinceChoice:
    case kCityChoice: {
      const bool provinces = sender.tag() == kProvinceChoice;
      // A province needs a bank and a city needs a province, so the missing earlier step is named
      // and no list opens.
      if (provinces && !cardFormChoiceMade(bank)) return showInfo("请先选择开户银行");
      if (!provinces && !cardFormChoiceMade(province)) return showInfo("请先选择开户行省份");
      auto list = std::make_shared<WDCityViewController>();
      list->type = provinces ? 0 : 1;
      // The cities lie inside the chosen province row under "citys"; a row without such an array
      // opens an empty list instead of failing.
      const platform::Value* cities = provinces ? nullptr : platform::member(province, "citys");
      list->data = provinces ? cityInfo : (cities && cities->is_array() ? *cities : platform::Value::array());
      list->delegate = std::dynamic_pointer_cast<WDCitySelectDelegate>(shared_from_this());
      list->setHidesBottomBarWhenPushed(true);
      nav->pushViewController(list, true);
      return;
    }
    case kBankChoice: {
      auto banks = std::make_shared<BankSelectViewController>();
      banks->delegate = std::dynamic_pointer_cast<BankSelectDelegate>(shared_from_this());
      nav->pushViewController(banks, true);
      return;
    }
    case kBranchChoice: {
      // A city can only be chosen after a province, so testing the bank and the city is enough
      // before all three ids are read below.
      if (!cardFormChoiceMade(bank)) return showInfo("请先选择开户银行");
      if (!cardFormChoiceMade(city)) return showInfo("请先选择开户行城市");
      auto branches = std::make_shared<BankBranchSelectViewController>();
      branches->bankId = platform::stringOf(bank, "bankId");
      branches->provinceId = platform::stringOf(province, "provinceCode");
      branches->cityId = platform::stringOf(city, "cityCode");
      branches->delegate = std::dynamic_pointer_cast<BankBranchSelectDelegate>(shared_from_this());
      nav->pushViewController(branches, true);
      return;
    }
    default:
      return;
  }
}

// Empties the row and its text together: nextBtnClick looks at the text, the request at the row,
// so clearing one alone would let an old branch through or show one that is not sent.
void WithdrawCardAddViewController::clearBranch() {
  subbank = platform::Value();
  if (bankNameTxt) bankNameTxt->setText("");
}

// Shared by setTheBank and mode 2 of itemDidSelected, so a bank from either list clears the branch
// in the same way.
void WithdrawCardAddViewController::chooseBank(const platform::Value& row) {
  bank = row;
  if (bankTxt) bankTxt->setText(platform::stringOf(row, "bankName"));
  clearBranch();
}

void WithdrawCardAddViewController::setTheBank(const platform::Value& row) { chooseBank(row); }

void WithdrawCardAddViewController::setTheBankBranch(const platform::Value& row) {
  subbank = row;
  if (bankNameTxt) bankNameTxt->setText(platform::stringOf(row, "bankName"));
}

// itemType is the list's mode, not the tag of the button tapped: a province comes back as 0 though
// its button has tag 1.
void WithdrawCardAddViewController::itemDidSelected(const platform::Value& item, int itemType) {
  switch (itemType) {
    case 0:
      province = item;
      if (bankProvinceTxt) bankProvinceTxt->setText(platform::stringOf(item, "provinceName"));
      // The old city belongs to the former province's "citys", so it is dropped with its text, and
      // then the branch.
      city = platform::Value();
      if (bankCityTxt) bankCityTxt->setText("");
      clearBranch();
      return;
    case 1:
      city = item;
      if (bankCityTxt) bankCityTxt->setText(platform::stringOf(item, "cityName"));
      clearBranch();
      return;
    case 2:
      chooseBank(item);
      return;
    case 3:
      setTheBankBranch(item);
      return;
    default:
      return;
  }
}

// ---- The card reader ----

std::string WithdrawCardAddViewController::groupedCardNumber(const std::string& number) {
  std::string grouped;
  for (std::size_t i = 0; i < number.size(); ++i) {
    // The space goes before every fourth digit except the first, so "12345678" becomes "1234 5678"
    // with no space at either end; an empty number stays empty.
    if (i > 0 && i % 4 == 0) grouped += ' ';
    grouped += number[i];
  }
  return grouped;
}

void WithdrawCardAddViewController::swipGetCardNo() {
  // Made once per reading and captured by the state callback, so repeated reports work with the
  // same prompt screen.
  auto prompt = ui::createScreen("SwipeViewController");
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Taken here and captured, so that both callbacks can hand their work over without touching the
  // form on the reader's thread. The weak pointer is locked only in the main-thread task, where a
  // form already gone means nothing is done.
  auto main = platform::RunLoop::main();
  // The reader may report from its own thread: the form's work goes to the main thread.
  QKPOSManager::sharedQKPOSManager()->getCardNumber(
      [weak, prompt, main](const std::string&, int state) {
        main->perform([weak, prompt, state] {
          if (auto self = std::static_pointer_cast<WithdrawCardAddViewController>(weak.lock()))
            self->cardReadState(prompt, state);
        });
      },
      [weak, main](const std::string& text, bool failed) {
        main->perform([weak, text, failed] {
          if (auto self = std::static_pointer_cast<WithdrawCardAddViewController>(weak.lock()))
            self->cardReadResult(text, failed);
        });
      });
}

// Removes whatever lies above the form, the swipe prompt included, and does nothing when the form
// is already on top. It is not animated, so the result can be shown at once.
void WithdrawCardAddViewController::popBackHere() {
  auto nav = navigationController();
  if (nav && nav->topViewController() != shared_from_this()) nav->popToViewController(shared_from_this(), false);
}

void WithdrawCardAddViewController::cardReadState(const std::shared_ptr<ui::ViewController>& prompt, int state) {
  auto nav = navigationController();
  if (state == 1) {
    // State 1 may be reported more than once; the test of the top screen keeps a second prompt
    // from being pushed. State 2 takes the prompt away, and other states change nothing.
    if (nav && prompt && !std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController()))
      nav->pushViewController(prompt, true);
  } else if (state == 2) {
    popBackHere();
  }
}

void WithdrawCardAddViewController::cardReadResult(const std::string& text, bool failed) {
  // Done for good and failed readings alike, since a reading may end without state 2 having been
  // reported.
  popBackHere();
  if (failed) {
    showMessage(*this, text, "提示", "确定", "");
    return;
  }
  const std::string grouped = groupedCardNumber(text);
  cardNo->setText(grouped);
  // Both fields get the same text, so a number from the reader passes the comparison in
  // nextBtnClick without being typed again.
  cardNoConfirm->setText(grouped);
}

// ---- Submitting ----

void WithdrawCardAddViewController::nextBtnClick(ui::Control&) {
  // Stops at the first empty field in this order and shows its placeholder, so one message appears
  // per tap.
  for (const auto& field : {bankProvinceTxt, bankCityTxt, bankTxt, bankNameTxt}) {
    if (checkEmpty(field)) return showErrorMsg(field->placeholder());
  }
  // Length and equality are judged on numberText, the same form that is sent as "accountNo".
  // Eleven characters are refused and twelve pass; there is no upper limit here.
  if (checkEmpty(cardNo) || cardNo->numberText().size() < kShortestAccountNo)
    return showErrorMsg(cardNo->placeholder());
  if (cardNo->numberText() != cardNoConfirm->numberText()) return showErrorMsg("两次银行账号不一致");
  showMessage(*this,
              platform::format("您确认所输入的银行卡号(%s)持卡人姓名为【%s】吗？", cardNo->text(),
                               cardFormHolderName()),
              "友情提示", "取消", "确认");
}

// "取消" has index 0 and ends here, with the form left as filled in.
void WithdrawCardAddViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int buttonIndex) {
  if (buttonIndex != 1) return;
  if (ModelTradeControl::skipByRequest(kCardBindGate)) return;
  // "bankId" is taken from the branch row, not from the bank row, so the request depends on the
  // branch being cleared whenever an earlier choice changes.
  PyConn::AsyncRequest(std::static_pointer_cast<WithdrawCardAddViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "BankCardBind"},
                        {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
                        {"bankId", platform::stringOf(subbank, "bankId")},
                        {"accountNo", cardNo->numberText()},
                        {"bindType", "01"},
                        {"cardIdx", "00"},
                        {"obj_loading", "提交请求中"}});
}

void WithdrawCardAddViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer to any other request only has its "respDesc" shown and never closes the form.
  if (platform::stringOf(*answer, "application") != "BankCardBind") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  handleBankCardBind(*answer);
}

// Any code but "0000" leaves the form open with its entries, so the person can correct them and
// submit again.
void WithdrawCardAddViewController::handleBankCardBind(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(answer, "respDesc"));
    return;
  }
  if (auto nav = navigationController()) nav->popViewController(true);
}
