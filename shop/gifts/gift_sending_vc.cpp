/*
 * Collects a recipient, an amount, a design and a wish, and hands them to the order screen as a
 * gift order. The mobile number is entered twice; when an edit ends or a number is filled in,
 * checkRecipient compares both entries and asks the server for the name, which requestFinished
 * shows. The design panel slides up on chooseClicked and down again on a choice or a scroll, with
 * isHide deciding whether scrolling may lower it. nextBtnClick checks the form again and asks for
 * confirmation, and only the confirming button leads to handOff.
 */
#include "shop/gifts/gift_sending_vc.h"

#include <utility>
#include <vector>

#include "app/device/nv_pick_contacts_info.h"
#include "app/screens/ui_view_controller_varda.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/ns_string_valide.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/device.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"
#include "server/models/order_hand_off.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

namespace text = platform::text;

constexpr double kGiftPanelSeconds = 0.5;
// The 4-inch screen lays the form out taller and keeps the panel below it.
constexpr double kFourInchHeight = 568;

// Indexed by the design number, which is also the button's tag. A larger kDesignCount without more
// captions would leave null pointers at the end.
const char* const kGiftDesignCaptions[GiftSendingVC::kDesignCount] = {
    "双子", "双鱼", "处女", "天秤", "天蝎", "射手", "巨蟹", "水瓶", "狮子", "白羊", "金牛", "摩羯"};

// Both the scale and the height have to match; any other screen gets the standard layout.
bool isFourInchScreen() {
  const auto& device = ui::Device::current();
  return device.screenScale == 2 && device.screenBounds.height() == kFourInchHeight;
}

std::string designPictureName(int design) { return platform::format("image%d.png", design); }

// The entry of a DataList.plist dictionary under a number; empty when missing.
std::string giftListEntry(const char* list, int key) {
  // A list that can't be read gives the empty text, just like a missing key.
  auto entries = OrinViewController::getDataList(list);
  return entries ? platform::stringOf(*entries, std::to_string(key)) : std::string();
}

// Gives the screen as a weak pointer to one of its delegate interfaces. It needs a screen already
// owned by a shared pointer, so it can't be used in the constructor.
template <class T>
std::weak_ptr<T> weakSelfAs(GiftSendingVC& screen) {
  return std::static_pointer_cast<GiftSendingVC>(screen.shared_from_this());
}

}  // namespace

// layoutName runs before the base class is constructed, so it must not depend on the object's
// state.
GiftSendingVC::GiftSendingVC() : OrinViewController(layoutName()) {
  declareOutlet("txtFeildMobile1", txtFeildMobile1);
  declareOutlet("txtFeildMobile2", txtFeildMobile2);
  declareOutlet("labelReceiver", labelReceiver);
  declareOutlet("txtFieldMoney", txtFieldMoney);
  declareOutlet("txtViewGiftWords", txtViewGiftWords);
  declareOutlet("viewBackofTxtView", viewBackofTxtView);
  declareOutlet("imageView", imageView);
  declareOutlet("btnChooseGift", btnChooseGift);
  declareOutlet("btnSendGift", btnSendGift);
  declareOutlet("btnMobile1", btnMobile1);
  declareOutlet("btnMobile2", btnMobile2);
  declareOutlet("createPaySv", createPaySv);
  declareAction("chooseClicked:", &GiftSendingVC::chooseClicked);
  declareAction("btnClicked:", &GiftSendingVC::btnClicked);
  declareAction("pickSelf:", &GiftSendingVC::pickSelf);
  declareAction("pickAbClick:", &GiftSendingVC::pickAbClick);
  declareAction("nextBtnClick:", &GiftSendingVC::nextBtnClick);
}

std::string GiftSendingVC::layoutName() {
  return isFourInchScreen() ? "GiftSendingVC5s" : "GiftSendingVC";
}

// The limit counts UTF-16 units, so a character outside the basic plane, such as most emoji, uses
// up two.
std::string GiftSendingVC::wishWithinLimit(const std::string& wish) {
  if (text::utf16Length(wish) <= kWishLimit) return wish;
  // A limit inside a surrogate pair drops the pair's first half with it.
  return text::utf16Substring(wish, 0, kWishLimit);
}

void GiftSendingVC::viewDidLoad() {
  setTitle("免费送礼包");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // While this is false, scrolling the form leaves the panel where it is.
  isHide = false;
  // The code sent with the order when the user never picks a design.
  blessType = kStartingDesignCode;

  createPaySv->setDelegate(weakSelfAs<ui::ScrollViewDelegate>(*this));
  txtFieldMoney->setMaxNumber("50000");
  // The money field is left out: textFieldDidEndEditing checks the recipient, which has nothing to
  // do with the amount.
  for (const auto& field : {txtFeildMobile1, txtFeildMobile2}) field->setDelegate(weakSelfAs<ui::TextFieldDelegate>(*this));
  txtViewGiftWords->setDelegate(weakSelfAs<ui::TextViewDelegate>(*this));
  const auto fieldBack = ui::Image::named("textFeildBack.png");
  // The cast gives the list one element type, as the money field has a class of its own.
  for (ui::TextField* field :
       {txtFeildMobile1.get(), txtFeildMobile2.get(), static_cast<ui::TextField*>(txtFieldMoney.get())}) {
    textFeildIndent(*field);
    field->setClearButtonMode(ui::ViewMode::WhileEditing);
    field->setBackground(fieldBack);
  }

  buildDesignPanel();
  view()->setBackgroundColor(ui::Color::withPattern(ui::Image::named("viewBackImage.jpeg")));
  viewBackofTxtView->setBackgroundColor(ui::Color::withPattern(ui::Image::named("giftWords.png")));
  imageView->setImage(ui::Image::named("image9.png"));
  btnMobile1->setImage(ui::Image::named("mobile1.png"));
  btnMobile2->setImage(ui::Image::named("mobile2.png"));
  btnSendGift->setBackgroundImage(ui::Image::named("sendMoneyButtonBack.png"));
  btnChooseGift->setBackgroundImage(ui::Image::named("chooseGift.png"));

  createPaySv->setContentSize(isFourInchScreen() ? ui::Size{320, 718} : ui::Size{320, 630});
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, "SingleTap:", [weak](ui::GestureRecognizer&) {
    if (auto self = std::static_pointer_cast<GiftSendingVC>(weak.lock())) self->SingleTap();
  });
  tap->setNumberOfTapsRequired(1);
  // The form's own fields still take the tap that starts their editing.
  tap->setCancelsTouchesInView(false);
  createPaySv->addGestureRecognizer(tap);
}

// Builds the panel hidden below the form, with two rows of six designs; movePanel brings it into
// view later.
void GiftSendingVC::buildDesignPanel() {
  const double width = view()->frame().width();
  const double top = isFourInchScreen() ? kFourInchHeight : view()->frame().height();
  giftsView = std::make_shared<ui::View>(ui::Rect{0, top, width, kPanelHeight});
  giftsView->setName("giftsView");
  giftsView->setBackgroundColor(ui::Color::clear());
  giftsView->setHidden(true);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  for (int n = 0; n < kDesignCount; ++n) {
    const bool firstRow = n < 6;
    // The second row is spaced slightly wider. Design 5 starts at 5 + 50 * 5 = 255, design 11 at 5
    // + 52 * 5 = 265 and ends at 315. The captions of the first row end at 55 + 30 = 85, above the
    // second row at 100.
    const double x = firstRow ? 5 + 50 * n : 5 + 52 * (n - 6);
    const double y = firstRow ? 0 : 100;
    auto button = std::make_shared<ui::Button>(ui::Rect{x, y, 50, 50});
    button->setName("giftDesign" + std::to_string(n));
    // btnClicked reads the design number back from this tag.
    button->setTag(n);
    button->setBackgroundImage(ui::Image::named(designPictureName(n)));
    button->addTarget(this, "btnClicked:", ui::kTouchUpInside, [weak](ui::Control& sender) {
      if (auto self = std::static_pointer_cast<GiftSendingVC>(weak.lock())) self->btnClicked(sender);
    });
    giftsView->addSubview(button);

    auto caption = std::make_shared<ui::Label>(ui::Rect{x, y + 55, 50, 30});
    caption->setText(kGiftDesignCaptions[n]);
    caption->setTextAlignment(ui::TextAlignment::Center);
    caption->setFont(ui::Font{11, false, "American Typewriter"});
    caption->setTextColor(ui::Color::white(0.5));
    caption->setBackgroundColor(ui::Color::clear());
    giftsView->addSubview(caption);
  }
  view()->addSubview(giftsView);
}

// Slides the panel to the given top edge. A target at or past the view's height means it is
// leaving, which decides whether it gets hidden at the end.
void GiftSendingVC::movePanel(double y) {
  auto panel = giftsView;
  // Below the view the panel is out of sight and out of reach: hidden
  // once it got there, shown before it comes up.
  const bool away = y >= view()->frame().height();
  if (!away) panel->setHidden(false);
  ui::animate(
      kGiftPanelSeconds,
      [panel, y] {
        ui::Rect frame = panel->frame();
        frame.origin.y = y;
        panel->setFrame(frame);
      },
      [panel, away](bool) {
        // Another move may have raised the panel before this one finished, so its position is read
        // again before hiding it.
        auto parent = panel->superview();
        if (away && parent && panel->frame().y() >= parent->frame().height()) panel->setHidden(true);
      });
}

void GiftSendingVC::chooseClicked(ui::Control&) {
  btnSendGift->setHidden(true);
  // Cleared before the form is scrolled below; otherwise scrollViewDidScroll could send the panel
  // straight back down.
  isHide = false;
  movePanel(view()->frame().height() - kPanelHeight);
  createPaySv->setContentOffset({0, 150}, true);
}

// Takes over a design and closes the panel. The wish proposed for the design replaces whatever the
// user had typed.
void GiftSendingVC::btnClicked(ui::Control& sender) {
  const int design = sender.tag();
  btnSendGift->setHidden(false);
  movePanel(view()->frame().height());
  imageView->setImage(ui::Image::named(designPictureName(design)));
  // The code's key is the design number itself: design 3 takes entry "3" here, but wish "4" below.
  blessType = giftListEntry("BlessType", design);
  // The proposal of design n is the wish numbered n + 1.
  txtViewGiftWords->setText(giftListEntry("GiftWords", design + 1));
}

// The end of a drag gives the send button back and lets further scrolling lower the panel. During
// the first drag after chooseClicked the panel still stays up.
void GiftSendingVC::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
  btnSendGift->setHidden(false);
  isHide = true;
}

// Runs on each scroll step, so the panel may be told to move down repeatedly until chooseClicked
// clears the flag.
void GiftSendingVC::scrollViewDidScroll(ui::ScrollView&) {
  if (isHide) movePanel(view()->frame().height());
}

bool GiftSendingVC::textViewShouldChangeTextInRange(ui::TextView& textView, ui::Range,
                                                    const std::string& replacement) {
  // Return closes the keyboard instead of adding a line. Only a lone line break is caught; a
  // pasted text that contains one among other characters goes in.
  if (replacement == "\n") {
    textView.resignFirstResponder();
    return false;
  }
  return true;
}

void GiftSendingVC::textViewDidChange(ui::TextView& textView) {
  const std::string& wish = textView.text();
  // Cut after the change, so pasted text is covered as well. The text is set only when too long,
  // which leaves ordinary typing undisturbed.
  if (text::utf16Length(wish) > kWishLimit) textView.setText(wishWithinLimit(wish));
}

void GiftSendingVC::textViewDidEndEditing(ui::TextView& textView) { textView.resignFirstResponder(); }

// Ending the edit of a mobile field this way also leads to textFieldDidEndEditing, and so to the
// recipient check.
void GiftSendingVC::SingleTap() {
  txtViewGiftWords->resignFirstResponder();
  txtFeildMobile1->resignFirstResponder();
  txtFeildMobile2->resignFirstResponder();
  txtFieldMoney->resignFirstResponder();
}

void GiftSendingVC::textFieldDidEndEditing(ui::TextField& field) { checkRecipient(field); }

// Stops at the first rule broken and shows its message; only two equal, well-formed numbers reach
// the server.
void GiftSendingVC::checkRecipient(ui::TextField& field) {
  field.resignFirstResponder();
  const std::string first = txtFeildMobile1->text();
  const std::string second = txtFeildMobile2->text();
  // The field tagged 100 may be left while the second number is still empty: no message and no
  // query. Any other field goes on to the message below.
  if (field.tag() == 100 && second.empty()) return;
  if (first.empty() || second.empty()) return showErrorMsg("请输入收款人手机号码!");
  if (!isPhoneNumberString(first)) return showErrorMsg("请输入正确的手机号！");
  if (text::utf16Length(first) < 11 || text::utf16Length(second) < 11)
    return showErrorMsg("输入的手机号码少于11位。");
  // The second number needs no format check of its own, because it has to equal the first, which
  // passed one.
  if (first != second) return showErrorMsg("两次输入的手机号不一致！");
  PyConn::AsyncRequest(std::static_pointer_cast<GiftSendingVC>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", "UserInfoQuery"},
                        {"mobileNo", second},
                        {"transType", "01"},
                        {"obj_loading", "正在查询,请稍候..."}});
}

void GiftSendingVC::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Emptied first, so that the name of an earlier recipient does not stay beside a new number when
  // the answer can't be read.
  labelReceiver->setText("");
  auto answer = parseRequest(request);
  if (!answer) return showErrorMsg("网络错误，请稍后重试");
  const platform::Value* result = platform::member(*answer, "result");
  if (result && platform::stringOf(*result, "resultCode") == "0000") {
    std::string name;
    if (const platform::Value* bean = platform::member(*answer, "resultBean"))
      name = platform::stringOf(*bean, "realName");
    // A recipient found without a name shows "--", the same mark as a refused query.
    labelReceiver->setText(name.empty() ? "--" : name);
    return;
  }
  // A refusal of the request itself carries no `result`: its own text.
  showErrorMsg(result ? platform::stringOf(*result, "message") : platform::stringOf(*answer, "respDesc"));
  labelReceiver->setText("--");
}

void GiftSendingVC::pickSelf(ui::Control&) {
  const std::string own = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  txtFeildMobile1->setText(own);
  txtFeildMobile2->setText(own);
  // Filling the fields from code does not end an edit, so the check is called here directly.
  checkRecipient(*txtFeildMobile2);
}

void GiftSendingVC::pickAbClick(ui::Control&) {
  // The member keeps the picker alive after this method returns, until a phone number has been
  // delivered.
  picker_ = std::make_shared<NVPickContactsInfo>();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  picker_->pickContactsPhone([weak](const std::string&, const std::string& phone) {
    auto self = std::static_pointer_cast<GiftSendingVC>(weak.lock());
    // The screen may be gone by the time a contact is picked.
    if (!self) return;
    self->txtFeildMobile1->setText(phone);
    self->txtFeildMobile2->setText(phone);
    // Both numbers are in place before the edit ends, so a check set off by textFieldDidEndEditing
    // already sees the new ones.
    self->view()->endEditing(true);
    self->checkRecipient(*self->txtFeildMobile1);
    self->picker_.reset();
  });
}

// Tests the fields afresh instead of relying on checkRecipient, whose messages don't stop the user
// from touching this button. The name in labelReceiver is not consulted.
void GiftSendingVC::nextBtnClick(ui::Control&) {
  const std::string first = txtFeildMobile1->text();
  const std::string second = txtFeildMobile2->text();
  if (first.empty()) return showErrorMsg("请输入收款人手机号码!");
  if (!isPhoneNumberString(first)) return showErrorMsg("请输入正确的手机号！");
  // Testing the length of the second number is enough, as the next line demands that both are
  // equal.
  if (text::utf16Length(second) < 11) return showErrorMsg("输入的手机号码少于11位。");
  if (first != second) return showErrorMsg("两次输入的手机号不一致！");
  if (txtFieldMoney->money() == 0) return showErrorMsg("请输入正确的金额!");
  std::make_shared<ui::AlertView>("友情提示",
                                  platform::format("您确认向【%@】送礼【%@】元吗？", first, txtFieldMoney->text()),
                                  weakSelfAs<ui::AlertViewDelegate>(*this), "取消",
                                  std::vector<std::string>{"确定"})
      ->show();
}

void GiftSendingVC::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
  // The button is recognised by its caption, so this text has to stay the same as the one given to
  // the alert in nextBtnClick. Cancelling does nothing.
  if (alert.buttonTitleAtIndex(buttonIndex) == "确定") handOff();
}

// Reads the fields at the moment of confirmation. The order's `mobileNo` is the user's own number,
// while the recipient's number travels as `orderDesc`.
void GiftSendingVC::handOff() {
  // Through the one hand-off that clears the order first: what a goods
  // checkout left with the back button (its goods order number and card
  // pay type) must not travel with the gift.
  auto order = handOffOrder({.orderType = 1,
                             .merchantId = kMerchantId,
                             .merchantName = "免费送礼包",
                             .productId = kProductId,
                             .mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""),
                             .orderAmount = txtFieldMoney->money(),
                             .orderDesc = txtFeildMobile1->text(),
                             .orderRemark = "备注",
                             .needHandsign = true,
                             .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  // The design code and the wish are set after handOffOrder, because it clears the order first,
  // and before the order screen opens.
  order->setBlesstype(blessType);
  order->setSendWord(txtViewGiftWords->text());
  goOrderView();
}
