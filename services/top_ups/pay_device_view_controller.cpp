/*
 * Collects the fee owed on the attached card reader, in a chain of steps where each one starts the
 * next. refreshAction reads the PSAM number and moves to the main thread, requestPSAMCheck asks
 * the server about that number, and handleQKGetPsamStatus stores the answer. The steps share
 * listArray, whose `content` values are both what the table shows and what the request and the
 * order are built from, together with flag and posPhone. submitAction pays only after a status has
 * set flag to 1 or 3.
 */
#include "services/top_ups/pay_device_view_controller.h"

#include "app/screens/msg_help.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/models/model_trade_control.h"
#include "server/models/order_hand_off.h"
#include "server/py_conn.h"

namespace {

// These values are positions in listArray, so they must match the order in which viewDidLoad
// builds the rows.
enum PayDeviceRow : std::size_t { kPsamInfoRow = 0, kSourceInfoRow = 1, kFeeInfoRow = 2 };

}  // namespace

PayDeviceViewController::PayDeviceViewController() : OrinViewController("PayDeviceViewController") {
  declareOutlet("tableView", tableView);
}

platform::Value PayDeviceViewController::mutableDictionary(const std::string& title, const std::string& content) {
  return {{"title", title}, {"content", content}};
}

void PayDeviceViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle(kMerchantName);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      NVBarButtonItem::withTitle("付款", ui::BarButtonItemStyle::Plain, "refreshAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<PayDeviceViewController>(weak.lock())) self->refreshAction();
      }));
  // Same order as PayDeviceRow. The source reads "未知" until a status replaces it.
  listArray = platform::Value::array({mutableDictionary("设备号", ""), mutableDictionary("设备来源", "未知"),
                                      mutableDictionary("应付金额", "")});
  auto self = std::static_pointer_cast<PayDeviceViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
  // The first read starts by itself once the rows and the table are set up; the bar button only
  // repeats it.
  refreshAction();
}

void PayDeviceViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

// A row outside the list reads as empty text, and setContent ignores such a row, so neither one
// can reach past listArray.
std::string PayDeviceViewController::content(std::size_t row) const {
  return row < listArray.size() ? platform::stringOf(listArray[row], "content") : std::string();
}

void PayDeviceViewController::setContent(std::size_t row, const std::string& text) {
  if (row < listArray.size()) listArray[row]["content"] = text;
}

void PayDeviceViewController::refreshAction() {
  MsgHelp::defaultMsgHelp()->startHUDmessage("请稍等...");
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto main = platform::RunLoop::main();
  // The facade may answer on the reader's thread: the screen's work goes
  // to the main thread.
  QKPOSManager::sharedQKPOSManager()->getPsamNumber([weak, main](const std::string& text, bool failed) {
    // The text is captured by value, because the callback's reference need not outlive the
    // callback while this block runs later. The screen is still held weakly and locked only on the
    // main thread, so a screen closed in the meantime is left alone.
    main->perform([weak, text, failed] {
      auto self = std::static_pointer_cast<PayDeviceViewController>(weak.lock());
      if (!self) return;
      MsgHelp::defaultMsgHelp()->stopHUDmessage();
      if (failed) {
        self->alertAndClose(text);
        return;
      }
      // The number must be stored before requestPSAMCheck, which takes psamid from this row. The
      // table is not reloaded here; that happens when the status arrives or when the request is
      // skipped.
      self->setContent(kPsamInfoRow, text);
      self->requestPSAMCheck();
    });
  });
}

void PayDeviceViewController::requestPSAMCheck() {
  if (ModelTradeControl::skipByRequest("QKGetPsamStatus.Req_1111111111_1111111111")) {
    // Nothing is known of what the reader owes: the rows show the device
    // number alone and nothing can be paid.
    if (tableView) tableView->reloadData();
    return;
  }
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction}, {"psamid", content(kPsamInfoRow)}, {"obj_loading", "请稍等..."}});
}

void PayDeviceViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // Without a readable answer the screen stays open, so the bar button can start the read again.
  // Refusals in the status itself go through alertAndClose instead.
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == kAction) {
    handleQKGetPsamStatus(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

// An answer passes two gates before anything is stored: respCode must be "0000", then the kind
// must be "1" or "3". Each gate has its own message field, respDesc for the first and describe for
// the second, and either refusal closes the screen through the alert.
void PayDeviceViewController::handleQKGetPsamStatus(const platform::Value& answer) {
  if (platform::stringOf(answer, "respCode") != "0000") {
    alertAndClose(platform::stringOf(answer, "respDesc"));
    return;
  }
  const std::string kind = platform::stringOf(answer, "flag");
  if (kind != "1" && kind != "3") {
    alertAndClose(platform::stringOf(answer, "describe"));
    return;
  }
  setContent(kSourceInfoRow, platform::stringOf(answer, "branchname"));
  // The amount is kept as the server's text in fen; the cell formats it for display and fee()
  // validates it for the order.
  setContent(kFeeInfoRow, platform::stringOf(answer, "termDevType2"));
  posPhone = platform::stringOf(answer, "branchremark");
  if (tableView) tableView->reloadData();
  flag = kind == "1" ? 1 : 3;
}

void PayDeviceViewController::alertAndClose(const std::string& message) {
  // The screen is passed as the alert's delegate, which is how dismissing the alert reaches
  // alertViewDidDismissWithButtonIndex and pops the screen.
  auto alert = std::make_shared<ui::AlertView>(
      "提示", message, std::static_pointer_cast<PayDeviceViewController>(shared_from_this()), "确定");
  alert->show();
}

void PayDeviceViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Anything other than 1 gets the second merchant, including the initial 0, so this is meaningful
// only after submitAction has checked flag.
std::string PayDeviceViewController::merchantId() const { return flag == 1 ? "0009000001" : "0011000001"; }

std::optional<std::int64_t> PayDeviceViewController::fee() const {
  const std::string text = content(kFeeInfoRow);
  // Eighteen digits is the longest text that surely fits: 999999999999999999 is below the 64-bit
  // limit of 9223372036854775807. "12.5", "-5" and " 100" fail on a character that is no digit,
  // "000" fails on the value below, and "0100" passes as 100 fen.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::int64_t fen = platform::text::longLongValue(text);
  if (fen <= 0) return std::nullopt;
  return fen;
}

void PayDeviceViewController::submitAction() {
  // Comes before handOffOrder, so a second tap during registration does not hand off another
  // order.
  if (registration_.registering()) return;
  // Only a status that says what the reader owes is paid: before one (or
  // when the status could not be asked, which its switch has said) there
  // is nothing to order.
  if (flag != 1 && flag != 3) return;
  auto fen = fee();
  if (!fen) {
    showErrorMsg(kBadFee);
    return;
  }
  // orderType is not given here, so it keeps the default of its type. The description is the phone
  // from the status, while mobileNo is the signed-in user's.
  handOffOrder({.merchantId = merchantId(),
                .merchantName = kMerchantName,
                .productId = kProductId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = *fen,
                .orderDesc = posPhone,
                .orderRemark = kMerchantName,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  // The checkout is opened through registration_, the same object the check at the top of this
  // method asks.
  registration_.goOrderView(*this);
}

int PayDeviceViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // The test applies to both sections, so until a number of exactly 16 UTF-16 units is stored, the
  // submit row is hidden along with the info rows.
  if (platform::text::utf16Length(content(kPsamInfoRow)) != kPsamLength) return 0;
  return section == 0 ? static_cast<int>(listArray.size()) : 1;
}

std::optional<double> PayDeviceViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
  // The header of section 1 serves as a 44-point gap above the submit row.
  return section == 1 ? 44.0 : 0.0;
}

std::shared_ptr<ui::TableViewCell> PayDeviceViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    auto cell = table.dequeueReusableCellWithIdentifier("SubmitCell");
    // The look and text of this cell never change, so they are set once at creation and a reused
    // cell needs nothing more.
    if (!cell) {
      cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SubmitCell");
      cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
      cell->contentView()->setBackgroundColor(ui::Color::rgb255(230, 66, 57, 1));
      cell->textLabel()->setTextColor(ui::Color::whiteColor());
      cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
      cell->textLabel()->setBackgroundColor(ui::Color::clear());
      cell->textLabel()->setText("确 定");
    }
    return cell;
  }
  auto cell = table.dequeueReusableCellWithIdentifier("InfoCell");
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "InfoCell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(14));
  }
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= listArray.size()) return cell;
  cell->textLabel()->setText(platform::stringOf(listArray[row], "title"));
  if (row == kFeeInfoRow) {
    // Both branches set the line count, because the info rows share one identifier and a reused
    // cell would otherwise keep the count of another row.
    cell->detailTextLabel()->setNumberOfLines(1);
    // Fen are divided by 100 for display, so "9900" shows as ￥99.00元. The floating-point value
    // stays in the label; the order uses the whole number from fee().
    cell->detailTextLabel()->setText(
        platform::format("￥%0.2f元", platform::text::doubleValue(content(row)) / 100));
  } else {
    cell->detailTextLabel()->setNumberOfLines(2);
    cell->detailTextLabel()->setText(content(row));
  }
  return cell;
}

void PayDeviceViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) submitAction();
}
