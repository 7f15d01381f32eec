/*
 * Runs the senior certification form: three identity rows from the session, a card number row and,
 * for users not yet certified, a submit row. viewDidLoad reads the certification flag once into
 * notAuthen. When true, the card row starts the reader and the submit row sends the form; when
 * false, the rows ignore taps and the card number is queried from the server. Both requests come
 * back through requestFinished, which tells them apart by application name, and a card number from
 * either source enters through setCardNumber.
 */
#include "account/realname/senior_certification_view_controller.h"

#include "account/realname/session_text.h"
#include "account/realname/text_cell.h"
#include "app/screens/msg_help.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kSeniorSubmitCellId = "cellId2";
constexpr const char* kCardPlaceholder = "请刷卡获取信用卡号";
const ui::Color kSeniorSubmitColor = ui::Color::rgb255(230, 66, 57);

// The record under the key of a reply, or an empty one.
const Value& seniorRecord(const Value& reply, const char* key) {
  // Static because the function returns a reference, which must stay valid after the call. A
  // missing key and a value that is not an object both end here.
  static const Value kNoRecord = Value::object();
  const Value* found = platform::member(reply, key);
  return found && found->is_object() ? *found : kNoRecord;
}

}  // namespace

SeniorCertificationViewController::SeniorCertificationViewController()
    : OrinViewController("SeniorCertificationViewController") {
  // Done in the constructor, ahead of the first TextCell built from its layout in the cell
  // callback.
  registerTextCellViewKind();
  declareOutlet("tableView", tableView);
}

void SeniorCertificationViewController::viewDidLoad() {
  setTitle("高级认证");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("SeniorCer");
  // Only the exact value "0" makes the form usable; a missing value is an empty optional, compares
  // unequal and gives the read-only form.
  notAuthen = ModelUserInfo::valueOfUserInfoDicForKey("vipCert") == std::optional<std::string>("0");
  // The single blank keeps the card field from being empty, so the read-only form does not show
  // the placeholder asking for a swipe.
  cardNumber_ = notAuthen ? "" : " ";
  auto self = std::dynamic_pointer_cast<SeniorCertificationViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  tableView->reloadData();
  // Sent last, once the flag, the card text and the table are in place for the reply to update.
  if (!notAuthen) requestSeniorInfo();
}

void SeniorCertificationViewController::requestSeniorInfo() {
  Value params = {{"application", "SeniorRealNameAuth"},
                  {"mobileNo", realNameSessionText("mobileNo")},
                  {"obj_loading", "查询中..."}};
  PyConn::AsyncRequest(std::static_pointer_cast<SeniorCertificationViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

// Feeds both the table and saveInfo, so what is submitted is what the rows show. Row 3 falls under
// the default.
std::string SeniorCertificationViewController::rowText(int row) const {
  switch (row) {
    case 0: return realNameSessionText("realName");
    case 1: return realNameSessionText("mobileNo");
    case 2: return realNameSessionText("certPid");
    default: return cardNumber_;
  }
}

void SeniorCertificationViewController::saveInfo() {
  // Checks length only, in UTF-16 units, not that the text consists of digits. The blank set for
  // the read-only form does not get here, since that form has no submit row.
  if (platform::text::utf16Length(cardNumber_) < kLeastCardNumberLength) {
    showErrorMsg(kCardPlaceholder);
    return;
  }
  Value params = {{"application", "VipCertificat"},
                  {"realName", rowText(0)},
                  {"mobileNo", rowText(1)},
                  {"certPid", rowText(2)},
                  {"cardIdx", rowText(3)},
                  {"obj_loading", "数据提交中..."}};
  PyConn::AsyncRequest(std::static_pointer_cast<SeniorCertificationViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

// Section 1 holds nothing but the submit row, so leaving it out is what removes submission from
// the read-only form.
int SeniorCertificationViewController::numberOfSectionsInTableView(ui::TableView&) { return notAuthen ? 2 : 1; }

int SeniorCertificationViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // The four rows must match kTitles and the cases of rowText.
  return section == 0 ? 4 : 1;
}

std::shared_ptr<ui::TableViewCell> SeniorCertificationViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  if (path.section == 1) {
    auto cell = table.dequeueReusableCellWithIdentifier(kSeniorSubmitCellId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSeniorSubmitCellId);
    cell->textLabel()->setText("提交");
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell->setBackgroundColor(kSeniorSubmitColor);
    cell->contentView()->setBackgroundColor(kSeniorSubmitColor);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
  }
  // Form rows and the submit row use separate reuse identifiers, so the submit row's colours do
  // not turn up on a form row.
  auto cell = std::dynamic_pointer_cast<TextCell>(table.dequeueReusableCellWithIdentifier(TextCell::kReuseIdentifier));
  if (!cell) cell = LayoutCell::fromLayout<TextCell>("TextCell");
  static const char* const kTitles[] = {"姓名", "手机号", "身份证号", "信用卡号"};
  cell->titleLabel->setText(kTitles[path.row]);
  cell->contentTextField->setText(rowText(path.row));
  cell->contentTextField->setPlaceholder(path.row == 3 ? kCardPlaceholder : "");
  // No row is typed into: three come from the session and the card number from the reader or the
  // server.
  cell->contentTextField->setEnabled(false);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  return cell;
}

void SeniorCertificationViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& path) {
  // The read-only form ignores all taps, which also keeps the card reader from starting there.
  if (!notAuthen) return;
  if (path.section == 1) {
    saveInfo();
    return;
  }
  if (path.row == 3) readCardNumber();
}

// Both reader callbacks pass their work to the main run loop before touching the screen. They hold
// this screen weakly, so a pending read does not keep it alive, but the state callback holds the
// swipe screen strongly, so that each state report refers to the same instance.
void SeniorCertificationViewController::readCardNumber() {
  auto swipe = std::make_shared<SwipeViewController>();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  auto main = platform::RunLoop::main();
  QKPOSManager::sharedQKPOSManager()->getCardNumber(
      [weak, swipe, main](const std::string& message, int state) {
        // The message is copied because the reference passed to the callback may be gone when the
        // main loop runs this.
        main->perform([weak, swipe, message, state] {
          if (auto self = std::static_pointer_cast<SeniorCertificationViewController>(weak.lock()))
            self->cardReadState(swipe, message, state);
        });
      },
      [weak, main](const std::string& text, bool failed) {
        main->perform([weak, text, failed] {
          if (auto self = std::static_pointer_cast<SeniorCertificationViewController>(weak.lock()))
            self->cardReadResult(text, failed);
        });
      });
}

void SeniorCertificationViewController::cardReadState(const std::shared_ptr<ui::ViewController>& swipe,
                                                       const std::string&, int state) {
  auto nav = navigationController();
  if (!nav) return;
  // State 1 may be reported more than once; the check on the top screen avoids pushing the swipe
  // screen twice. State 2 returns here, and other states change nothing.
  if (state == 1) {
    if (!std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController()))
      nav->pushViewController(swipe, true);
  } else if (state == 2) {
    nav->popToViewController(shared_from_this(), false);
  }
}

void SeniorCertificationViewController::cardReadResult(const std::string& text, bool failed) {
  // The swipe screen is removed on success and failure alike, before the alert or the new number
  // appears.
  if (auto nav = navigationController()) nav->popToViewController(shared_from_this(), false);
  if (failed) {
    // On failure the text is the message to show, not a card number. The alert has no delegate, so
    // closing it does not pop this screen and the user can tap the card row again.
    std::make_shared<ui::AlertView>("提示", text, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
    return;
  }
  setCardNumber(text);
}

void SeniorCertificationViewController::setCardNumber(const std::string& text) {
  // Stored before the reload, because the cell callback fetches the text from here through
  // rowText.
  cardNumber_ = text;
  tableView->reloadData();
}

void SeniorCertificationViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // An answer that cannot be parsed only shows a message; the screen stays open and the form keeps
  // its contents.
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer naming any other application is ignored.
  const std::string application = platform::stringOf(*answer, "application");
  if (application == "VipCertificat") handelVipCertificat(*answer);
  else if (application == "SeniorRealNameAuth") handelSeniorRealNameAuth(*answer);
}

// Both alerts name this screen as their delegate, so closing either one leaves the screen, after a
// refusal as well as after a success.
void SeniorCertificationViewController::handelVipCertificat(const Value& answer) {
  auto self = std::dynamic_pointer_cast<SeniorCertificationViewController>(shared_from_this());
  if (platform::stringOf(answer, "respCode") == "0000") {
    MsgHelp::alertTitle("提示", "提交成功，系统将会自动处理您的认证，请耐心等待！", self);
    return;
  }
  MsgHelp::alertTitle("提示", platform::stringOf(answer, "respDesc"), self);
}

void SeniorCertificationViewController::handelSeniorRealNameAuth(const Value& answer) {
  auto self = std::dynamic_pointer_cast<SeniorCertificationViewController>(shared_from_this());
  if (platform::stringOf(answer, "respCode") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(answer, "respDesc"), self);
    return;
  }
  const Value& message = seniorRecord(answer, "message");
  if (platform::stringOf(message, "resultCode") != "0000") {
    MsgHelp::alertTitle("提示", platform::stringOf(message, "message"), self);
    return;
  }
  const Value& state = seniorRecord(answer, "seniorRealNameAuth");
  // Replaces the blank set on load with the account from the server.
  setCardNumber(platform::stringOf(state, "account"));
  // This alert gets no delegate, unlike the failures above, so the user stays on the screen and
  // can see the card number.
  if (platform::stringOf(state, "vipCert") == "1")
    MsgHelp::alertTitle("提示", "您已提交审核，系统将会自动处理您的认证，请耐心等待！");
}

// Reached from the alerts that were given this screen as delegate; whichever button closes them,
// the screen is popped.
void SeniorCertificationViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
  if (auto nav = navigationController()) nav->popViewController(true);
}
