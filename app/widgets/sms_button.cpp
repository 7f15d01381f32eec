/*
 * Runs the request for a text-message code and the wait that follows it. A tap leads to
 * requestSMS, which sends the number with the button as the target; the answer arrives in
 * requestFinished, which starts the countdown. From there timeDown schedules itself once a second
 * until the time is up and resetTime enables the button again. The hosts share the one button, so
 * the countdown state lives in it and not in a screen.
 */
#include "app/widgets/sms_button.h"

#include <cstdio>
#include <mutex>

#include "app/screens/msg_help.h"
#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "platform/ui/layout.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kIdleTitle = "获取短信验证码";
constexpr const char* kSmsCodeTradeKey = "GetMobileMac.Req_1111111111_1111111111";

}  // namespace

std::shared_ptr<SMSButton> SMSButton::sharedSMSButton() {
  static platform::Singleton<SMSButton> shared;
  return shared.get([] { return std::make_shared<SMSButton>(); });
}

SMSButton::SMSButton() {
  setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
  setCornerRadius(*this, 2);
  setTitleColor(ui::Color::whiteColor());
  setTitleFont(ui::Font::system(14));
  // The button owns the handler, so it is alive whenever the handler runs.
  addTarget(this, "requestSMS", ui::kTouchUpInside, [this](ui::Control&) { requestSMS(); });
  // resetTime is fit for a constructor because, unlike timeDown, it does not call
  // shared_from_this, which has no owner to return yet.
  resetTime();
}

SMSButton::~SMSButton() {
  if (tick_) tick_->invalidate();
}

void SMSButton::resetTime() {
  setEnabled(true);
  setTitle(kIdleTitle);
}

void SMSButton::startTime() {
  // A new countdown replaces a running one (two answers in a row).
  if (tick_) tick_->invalidate();
  tick_.reset();
  setEnabled(false);
  startDate_ = platform::now();
  timeDown();
}

void SMSButton::timeDown() {
  tick_.reset();
  const platform::TimeInterval elapsed = startDate_ ? platform::now() - *startDate_ : kWaitSeconds;
  const platform::TimeInterval remaining = kWaitSeconds - elapsed;
  // Exactly 0 still counts as waiting, so the button shows 0 seconds for one more tick. With 30.4
  // seconds gone, 89.6 remain and the title shows 90; with 121 gone, the result is -1 and the
  // button is reset.
  if (remaining < 0) {
    resetTime();
    return;
  }
  char title[64];
  std::snprintf(title, sizeof title, "请等待短信,%0.0f秒", remaining);
  setTitle(title, ui::kStateDisabled);
  // The timer holds the button weakly, since the button owns the timer and a strong reference
  // would make a cycle.
  std::weak_ptr<SMSButton> weak = std::static_pointer_cast<SMSButton>(shared_from_this());
  tick_ = platform::Timer::scheduled(1.0, false, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->timeDown();
  });
}

void SMSButton::requestSMS() {
  // A true answer ends the tap before the number is even looked at.
  if (ModelTradeControl::skipByRequest(kSmsCodeTradeKey)) return;
  std::string mobileNo;
  if (forSelf_) {
    // A missing number becomes an empty string and meets the same check as a typed one.
    mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  } else if (auto field = txtField()) {
    mobileNo = field->text();
  }
  if (!isPhoneNumberString(mobileNo)) {
    MsgHelp::alertTitle("提示", "请填写正确的手机号码");
    return;
  }
  auto self = std::static_pointer_cast<SMSButton>(shared_from_this());
  PyConn::AsyncRequest(
      self, PyConn::baseUrl(),
      {{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", smsType_}});
}

void SMSButton::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = PyConn::parseRequest(request);
  // An answer that cannot be parsed starts no countdown, so the button stays enabled and the user
  // can try again at once.
  if (!answer) {
    MsgHelp::alertTitle("提示", "网络错误，请稍后重试");
    return;
  }
  // The wait starts for every parsed answer, whatever its respCode; the code only chooses the
  // message.
  startTime();
  if (platform::stringOf(*answer, "respCode") == "0000") {
    MsgHelp::defaultMsgHelp()->showHUDmessage("获取验证码成功");
  } else {
    MsgHelp::alertTitle("提示", platform::stringOf(*answer, "respDesc"));
  }
}

void NVButtonSMS::initUI() {
  auto button = SMSButton::sharedSMSButton();
  if (!button) return;
  button->setFrame(bounds());
  button->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  addSubview(button);
}

void NVButtonSMS::didMoveToWindow() {
  ui::View::didMoveToWindow();
  // A host without a window leaves the button alone, so one going off screen cannot take it back
  // from the host now showing it.
  if (window()) initUI();
}

void registerSMSButtonViewKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerViewKind("NVButtonSMS",
                         [](const platform::Value&) { return std::make_shared<NVButtonSMS>(); });
  });
}
