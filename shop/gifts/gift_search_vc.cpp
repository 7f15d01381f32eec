/*
 * Lets the user choose a first and a last day, asks the payment server for the packs between them
 * and pushes a list of those found. giftType, set by the caller before the view loads, selects the
 * title and the request. Both date fields share one picker and one bar, so doneEditing has to find
 * out which field is being edited. searchGift checks the days and sends the request; its answer
 * comes back to requestFinished, which fills the list screen before pushing it.
 */
#include "shop/gifts/gift_search_vc.h"

#include "app/screens/ui_view_controller_varda.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "shop/gifts/gift_list_vc.h"

namespace {

// The range a fresh search shows starts this long before now.
constexpr platform::TimeInterval kGiftSearchSpan = 2592000;

// Empty when the text is no such day; compareDate relies on that.
std::optional<platform::TimeInterval> giftSearchDay(const std::string& yyyy_MM_dd) {
  return platform::parseDate(yyyy_MM_dd, "yyyy-MM-dd");
}

}  // namespace

// viewDidLoad uses the outlets without null checks, so the layout has to supply each of them.
GiftSearchVC::GiftSearchVC() : OrinViewController("GiftSearchVC") {
  declareOutlet("txtFeildStartDate", txtFeildStartDate);
  declareOutlet("txtFeildEndDate", txtFeildEndDate);
  declareOutlet("customInput", customInput);
  declareOutlet("datePicker", datePicker);
  declareOutlet("accessoryView", accessoryView);
  declareAction("searchGift:", &GiftSearchVC::searchGift);
  declareAction("doneEditing:", &GiftSearchVC::doneEditing);
  declareAction("cancelEditing:", &GiftSearchVC::cancelEditing);
}

void GiftSearchVC::viewDidLoad() {
  setTitle(giftType == kSentPacks ? "送出的红包" : "收到的红包");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");

  // The layout holds the keyboard and its bar beside the form; they leave
  // the view to serve the date fields.
  customInput->removeFromSuperview();
  // Whatever their state in the layout, the keyboard and its bar must be visible once a field
  // brings them up.
  customInput->setHidden(false);
  accessoryView->removeFromSuperview();
  accessoryView->setHidden(false);
  datePicker->setDatePickerMode(ui::DatePickerMode::Date);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Wraps a member function as a bar button's handler. The screen is held weakly, so a touch after
  // it is gone does nothing.
  auto act = [weak](void (GiftSearchVC::*step)()) {
    return [weak, step](ui::BarButtonItem&) {
      if (auto self = std::static_pointer_cast<GiftSearchVC>(weak.lock())) ((*self).*step)();
    };
  };
  accessoryView->setItems(
      {ui::BarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Bordered, "cancelEditing:",
                                    act(&GiftSearchVC::cancelEditing)),
       ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
       ui::BarButtonItem::withTitle("完成", ui::BarButtonItemStyle::Done, "doneEditing:",
                                    act(&GiftSearchVC::doneEditing))});

  const auto background = ui::Image::named("searchBack.png");
  const auto self = std::static_pointer_cast<GiftSearchVC>(shared_from_this());
  for (const auto& field : {txtFeildStartDate, txtFeildEndDate}) {
    textFeildIndent(*field);
    field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    field->setInputView(customInput);
    field->setInputAccessoryView(accessoryView);
    field->setClearButtonMode(ui::ViewMode::WhileEditing);
    field->setBackground(background);
  }
  const platform::TimeInterval now = platform::now();
  // The span is in seconds: 2592000 / 86400 = 30 days back from now.
  txtFeildStartDate->setText(DateToString(now - kGiftSearchSpan));
  txtFeildEndDate->setText(DateToString(now));
}

void GiftSearchVC::textFieldDidBeginEditing(ui::TextField&) { datePicker->setDate(platform::now()); }

void GiftSearchVC::doneEditing() {
  // When the start field is not being edited the day goes to the end field, even if that one is
  // not being edited either.
  auto& field = txtFeildStartDate->isEditing() ? txtFeildStartDate : txtFeildEndDate;
  field->setText(DateToString(datePicker->date()));
  field->resignFirstResponder();
}

void GiftSearchVC::cancelEditing() {
  txtFeildStartDate->resignFirstResponder();
  txtFeildEndDate->resignFirstResponder();
}

// The sign runs against the usual comparison: a first day one day after the second gives -1. A
// text that can't be parsed also gives 0, so callers have to check both days beforehand.
int GiftSearchVC::compareDate(const std::string& first, const std::string& second) {
  auto a = giftSearchDay(first);
  auto b = giftSearchDay(second);
  if (!a || !b || *a == *b) return 0;
  return *a > *b ? -1 : 1;
}

void GiftSearchVC::searchGift(ui::Control&) {
  const std::string start = txtFeildStartDate->text();
  const std::string end = txtFeildEndDate->text();
  // The converted days go to the server, while the comparison below works on the texts as the
  // fields show them.
  auto startDay = stringToTimeToStringFormat2(start);
  auto endDay = stringToTimeToStringFormat2(end);
  // A text that is no day counts as none.
  if (!startDay || !endDay) return showErrorMsg("请选择日期");
  // Only a start after the end is refused; the same day twice gives 0 and searches that one day.
  if (compareDate(start, end) == -1) return showErrorMsg("结束日期不能早于开始日期");
  auto request = PyConn::AsyncRequest(
      std::static_pointer_cast<GiftSearchVC>(shared_from_this()), PyConn::baseUrl(),
      {{"application", giftType == kSentPacks ? "KZGetSenderTradeInfo" : "KZGetRecverTradeInfo"},
       {"startDate", *startDay},
       {"endDate", *endDay},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"obj_loading", "发送请求中,请稍候..."}});
  // The request may be null, so the timeout is set only when there is one.
  if (request) request->setTimeout(kSearchTimeout);
}

void GiftSearchVC::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) return showErrorMsg("网络错误，请稍后重试");
  const std::string action = platform::stringOf(*answer, "application");
  const platform::Value* found = platform::member(*answer, "list");
  // A missing `list`, or one that is no array, counts as no packs.
  const platform::Value packs = found && found->is_array() ? *found : platform::Value::array();
  const bool ok = platform::stringOf(*answer, "respCode") == "0000";
  // The kind of list follows the `application` named in the answer, not giftType.
  const bool sent = action == "KZGetSenderTradeInfo";
  if (ok && (sent || action == "KZGetRecverTradeInfo")) {
    // A successful search without packs shows a notice and stays on this screen.
    if (packs.empty()) return showErrorMsg(sent ? "此时间段没有送出的红包" : "此时间段没有收到的红包");
    auto list = std::make_shared<GiftListVC>();
    // Type and packs are set before the push, since the list needs its type before its view loads.
    list->giftListType = sent ? GiftListVC::kSentList : GiftListVC::kReceivedList;
    (sent ? list->arraySentData : list->arrayReceiveData) = packs;
    if (auto nav = navigationController()) nav->pushViewController(list, true);
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}
