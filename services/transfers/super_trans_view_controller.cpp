/*
 * Drives a one-screen card transfer as a table of captioned text rows, laid out by `transType`.
 * The shared state is listArray: viewDidLoad builds it from the chosen form, ending an edit or
 * reading a card writes to it, and the checks, the confirmation and the order read it instead of
 * the views. So setMenuItem has to run before viewDidLoad, and a running edit has to end before
 * the checks. Submitting goes through checkProblem to an alert, whose confirming button hands off
 * the order and opens the checkout.
 */
#include "services/transfers/super_trans_view_controller.h"

#include <vector>

#include "app/screens/msg_help.h"
#include "app/web/page_order.h"
#include "app/widgets/ns_string_valide.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "server/models/order_hand_off.h"
#include "server/models/wire_fields.h"
#include "services/card_number_reading.h"
#include "services/transfers/transfer_view_controller.h"

namespace {

// A title is the row's caption, the key its content is looked up by and the name in the 请输入
// message. Within one form the titles must stay distinct, as rowTitled returns the first match.
constexpr const char* kTransPayerNameRow = "转出卡持卡人姓名";
constexpr const char* kTransPayerIdRow = "转出卡持卡人身份证号";
constexpr const char* kTransPayeeNameRow = "收款人姓名";
constexpr const char* kTransCardRow = "收款人卡号";
constexpr const char* kTransCardAgainRow = "收款人卡号(确认)";
constexpr const char* kTransAmountRow = "转账金额";

// One of the three forms.
struct TransferForm {
  const char* title;
  const char* helpKey;
  std::vector<const char*> rows;
  const char* merchantId;
  const char* merchantName;
  const char* productId;
};

// `transType` is the index into kForms, so the order of the entries matters: 0 has six rows, 1 has
// three, 2 has four. Other values, the initial -1 included, give null, which callers must test.
const TransferForm* transferFormOf(std::int64_t transType) {
  static const TransferForm kForms[] = {
      {"极速转账", "superTransfer", {kTransPayerNameRow, kTransPayerIdRow, kTransPayeeNameRow, kTransCardRow, kTransCardAgainRow, kTransAmountRow},
       "0002000005", "极速转账", "0000000002"},
      {"ATM转账", "ATMTransfer", {kTransCardRow, kTransCardAgainRow, kTransAmountRow}, "0007000002", "ATM转账", "0000000000"},
      {"极速转账", "NVTransfer", {kTransPayeeNameRow, kTransCardRow, kTransCardAgainRow, kTransAmountRow}, "0003000008", "极速转账",
       "0000000000"},
  };
  if (transType < 0 || transType > 2) return nullptr;
  return &kForms[transType];
}

bool isCardNumberRow(const std::string& title) { return title == kTransCardRow || title == kTransCardAgainRow; }

// Decimal digits only, once the blanks are out (the empty text is none).
bool transferDigitsOnly(const std::string& text) {
  const std::string digits = platform::text::replaceAll(text, " ", "");
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

// An identity number may end in the letter X, so its row can't use the number pad.
ui::KeyboardType transferRowKeyboard(const std::string& title) {
  if (title == kTransPayerIdRow) return ui::KeyboardType::ASCIICapable;
  if (isCardNumberRow(title)) return ui::KeyboardType::NumberPad;
  if (title == kTransAmountRow) return ui::KeyboardType::DecimalPad;
  return ui::KeyboardType::Default;
}

}  // namespace

SuperTransViewController::SuperTransViewController() : OrinViewController("SuperTransViewController") {
  declareOutlet("tableView", tableView);
}

void SuperTransViewController::setMenuItem(const platform::Value& item) {
  transType = platform::text::longLongValue(platform::stringOf(item, "transType"));
}

// Rebuilds the rows with empty contents, so earlier entries are lost when the view loads again. An
// unknown transType gives no form rows; the submit cell remains, but submitAction returns early.
void SuperTransViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  cardNo.clear();
  listArray = platform::Value::array();
  if (const TransferForm* form = transferFormOf(transType)) {
    setTitle(form->title);
    initHelp(form->helpKey);
    for (const char* row : form->rows) listArray.push_back({{"title", row}, {"content", ""}});
  }
  auto self = std::static_pointer_cast<SuperTransViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void SuperTransViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
  textView.reset();
}

std::string SuperTransViewController::titleOf(std::size_t row) const {
  return row < listArray.size() ? platform::stringOf(listArray[row], "title") : std::string();
}

void SuperTransViewController::setContent(std::size_t row, const std::string& content) {
  if (row < listArray.size()) listArray[row]["content"] = content;
}

std::optional<std::size_t> SuperTransViewController::rowTitled(const std::string& title) const {
  for (std::size_t row = 0; row < listArray.size(); ++row) {
    if (titleOf(row) == title) return row;
  }
  return std::nullopt;
}

std::string SuperTransViewController::contentOf(const std::string& title) const {
  auto row = rowTitled(title);
  return row ? platform::stringOf(listArray[*row], "content") : std::string();
}

// Undoes the tagging of fitRowText: in form 0, tag 203 is row 3, the payee card number.
std::optional<std::size_t> SuperTransViewController::rowOf(const ui::TextView& view) const {
  const int row = view.tag() - kTextViewTag;
  if (row < 0 || row >= static_cast<int>(listArray.size())) return std::nullopt;
  return static_cast<std::size_t>(row);
}

// A whole last group gets its blank too: 12345678 becomes "1234 5678 ", ten characters. Typing can
// go on from there, as the next digit at length 10 needs no further blank (10 % 5 is 0).
std::string SuperTransViewController::cardNumberShown(const std::string& digits) {
  std::string shown;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    shown += digits[i];
    if (i % 4 == 3) shown += ' ';
  }
  return shown;
}

// The row has to be in range, as listArray is indexed unchecked. The empty test comes first so
// that an untouched amount stays blank instead of showing as zero; a stored 1250 shows as ￥12.50元.
std::string SuperTransViewController::shownText(std::size_t row) const {
  const std::string content = platform::stringOf(listArray[row], "content");
  const std::string title = titleOf(row);
  if (content.empty()) return {};
  if (title == kTransAmountRow) return platform::format("￥%0.2f元", platform::text::doubleValue(content) / 100);
  if (isCardNumberRow(title)) return cardNumberShown(content);
  return content;
}

// ---- The table ----

int SuperTransViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return section == 0 ? static_cast<int>(listArray.size()) : 1;
}

// Binds a text to its row: rowOf and the card reader's lookup go by the tag set here, so it has to
// be renewed when a cell changes rows.
void SuperTransViewController::fitRowText(ui::TextView& text, ui::TableViewCell& cell, int row) {
  const double w = cell.frame().width();
  const double h = cell.frame().height();
  const std::string title = titleOf(static_cast<std::size_t>(row));
  ui::Rect frame{90, 5, w - 90, h - 5};
  // Forms 1 and 2 leave room for the reader button and the longer caption.
  if (transType == 1 || transType == 2) {
    // 45 points stay free on the right for the 40-point reader button: in a cell 320 wide the text
    // runs from 90 to 275.
    if (title == kTransCardRow) frame = {90, 5, w - 135, h - 5};
    if (title == kTransCardAgainRow) frame = {130, 5, w - 130, h - 5};
  }
  text.setFrame(frame);
  text.setTag(kTextViewTag + row);
  text.traits().keyboardType = transferRowKeyboard(title);
}

std::shared_ptr<ui::TextView> SuperTransViewController::makeRowText(ui::TableViewCell& cell, int row) {
  auto text = std::make_shared<ui::TextView>();
  text->setDelegate(std::static_pointer_cast<SuperTransViewController>(shared_from_this()));
  text->setBackgroundColor(ui::Color::clear());
  text->setFont(ui::Font::system(14));
  text->setName("rowText");
  fitRowText(*text, cell, row);
  cell.contentView()->addSubview(text);
  textView = text;
  return text;
}

std::shared_ptr<ui::TableViewCell> SuperTransViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    auto cell = table.dequeueReusableCellWithIdentifier("submitBtn");
    if (!cell) {
      cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "submitBtn");
      cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
      cell->contentView()->setBackgroundColor(ui::Color::rgb255(230, 66, 57, 1));
      cell->textLabel()->setText("确 定");
      cell->textLabel()->setTextColor(ui::Color::whiteColor());
      cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
      cell->textLabel()->setBackgroundColor(ui::Color::clear());
    }
    return cell;
  }
  const int row = indexPath.row;
  auto cell = table.dequeueReusableCellWithIdentifier("cellId");
  std::shared_ptr<ui::TextView> text;
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cellId");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setFont(ui::Font::system(14));
    text = makeRowText(*cell, row);
  } else {
    // The text is found again by its type among the subviews. One already tagged for this row is
    // left as it is, so a new value for the same row has to be set from outside, as swipGetCardNo
    // does.
    for (const auto& sub : cell->contentView()->subviews()) {
      if (auto found = std::dynamic_pointer_cast<ui::TextView>(sub)) text = found;
    }
    // A cell that showed another row shows this row's value.
    if (text && text->tag() != kTextViewTag + row) {
      fitRowText(*text, *cell, row);
      text->setText(shownText(static_cast<std::size_t>(row)));
    }
  }
  const std::string title = titleOf(static_cast<std::size_t>(row));
  cell->textLabel()->setText(title);
  // Cells are reused across rows, so the accessory is set on each pass: one that last served the
  // card row has to lose its button.
  if (title == kTransCardRow) {
    auto reader = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 30});
    reader->setBackgroundImage(ui::Image::named("cardSwipe.png"));
    reader->setTag(kReaderButtonTag + row);
    reader->setName("cardSwipe");
    // The button sits in a table this controller owns; a strong pointer in its handler would form
    // a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    reader->addTarget(this, "swipGetCardNo:", ui::kTouchUpInside, [weak](ui::Control& sender) {
      if (auto self = std::static_pointer_cast<SuperTransViewController>(weak.lock())) self->swipGetCardNo(sender);
    });
    cell->setAccessoryView(reader);
  } else {
    cell->setAccessoryView(nullptr);
  }
  return cell;
}

void SuperTransViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) submitAction();
}

// Dragging closes the running edit, which stores its text through textViewDidEndEditing.
void SuperTransViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
  if (auto editing = edittingTextView.lock()) editing->resignFirstResponder();
}

// ---- The row texts ----

bool SuperTransViewController::textViewShouldBeginEditing(ui::TextView& view) {
  edittingTextView = std::static_pointer_cast<ui::TextView>(view.shared_from_this());
  return true;
}

// False means the change was refused or already made here; true lets the view make it. An empty
// replacement, a deletion, skips both the grouping and the length limit.
bool SuperTransViewController::textViewShouldChangeTextInRange(ui::TextView& view, ui::Range,
                                                               const std::string& replacement) {
  auto row = rowOf(view);
  // Card numbers show in groups of four: a blank comes before the 5th,
  // 9th, 13th ... digit, and the digit goes after it.
  bool blankAdded = false;
  // Lengths 4, 9, 14 and 19 leave 4 when divided by 5, the ends of whole groups: "1234" becomes
  // "1234 ", and a typed 5 then gives "1234 5".
  if (row && isCardNumberRow(titleOf(*row)) && !replacement.empty() &&
      platform::text::utf16Length(view.text()) % 5 == 4) {
    view.setText(view.text() + " ");
    blankAdded = true;
  }
  // Tested before the length, so that Return closes the keyboard even in a full row.
  if (replacement == "\n") {
    view.resignFirstResponder();
    return false;
  }
  // The length includes a blank just added: 20 digits in five groups make 24 characters, the blank
  // makes 25, and the 21st digit is refused.
  if (platform::text::utf16Length(view.text()) >= kLongestRow && !replacement.empty()) return false;
  if (blankAdded) {
    // The view would insert at the range from before the blank, putting the digit ahead of it, so
    // the digit is appended here.
    view.setText(view.text() + replacement);
    return false;
  }
  return true;
}

// Typed text reaches listArray here: an amount of "12.5" is stored as 1250 and shown as ￥12.50,
// while a card number "1234 5678" is stored as 12345678.
void SuperTransViewController::textViewDidEndEditing(ui::TextView& view) {
  auto row = rowOf(view);
  if (!row) return;
  if (titleOf(*row) == kTransAmountRow) {
    double yuan = platform::text::doubleValue(platform::text::replaceAll(view.text(), "￥", ""));
    // Whole fen, rounded; an amount whose fen no order can hold is none.
    auto fen = wholeFen(yuan * 100);
    // Zero passes the empty test of checkProblem but fails its amount test, so such an entry can't
    // be ordered.
    if (!fen) {
      fen = 0;
      yuan = 0;
    }
    setContent(*row, std::to_string(*fen));
    view.setText(platform::format("￥%0.2f元", yuan));
  } else {
    setContent(*row, platform::text::replaceAll(view.text(), " ", ""));
  }
}

// ---- Submitting ----

std::optional<std::string> SuperTransViewController::transferRemark() const {
  // The payee's name is field 0 and fields 1 to 4 stay empty, holding the later ones in place;
  // form 0 adds the payer's identity number and name as fields 5 and 6. Form 1 leaves all five
  // empty.
  std::vector<std::string> fields(5);
  if (transType == 0 || transType == 2) fields[0] = contentOf(kTransPayeeNameRow);
  if (transType == 0) {
    fields.push_back(contentOf(kTransPayerIdRow));
    fields.push_back(contentOf(kTransPayerNameRow));
  }
  return joinWireFields(fields, ",");
}

// Empty rows are reported first, top to bottom, so the later tests can take the contents as
// filled. The last test builds the remark just to learn whether it can be built, before the
// confirmation opens.
std::optional<std::string> SuperTransViewController::checkProblem() const {
  for (std::size_t row = 0; row < listArray.size(); ++row) {
    if (platform::text::replaceAll(platform::stringOf(listArray[row], "content"), " ", "").empty())
      return platform::format("请输入%@", titleOf(row));
  }
  const std::string card = contentOf(kTransCardRow);
  const std::string again = contentOf(kTransCardAgainRow);
  // Every form's card rows are digits only, the super-fast form's too.
  if (!transferDigitsOnly(card) || !transferDigitsOnly(again)) return std::string("银行卡号只能输入数字");
  if (card != again) return std::string("两次输入的银行卡号不一致");
  // A whole positive number of fen.
  if (platform::text::longLongValue(contentOf(kTransAmountRow)) <= 0) return std::string("请输入转账金额");
  if (transType == 0 && !isIDCardNumber(contentOf(kTransPayerIdRow))) return std::string("请输入正确的身份证号");
  if (!transferRemark()) return std::string(TransferViewController::kCommaInPayee);
  return std::nullopt;
}

void SuperTransViewController::showProblem(const std::string& message) { MsgHelp::alertTitle("提示", message); }

void SuperTransViewController::submitAction() {
  // Has to come first: ending the edit stores the row being typed, which the checks below read
  // from listArray.
  if (auto editing = edittingTextView.lock()) editing->resignFirstResponder();
  if (!transferFormOf(transType)) return;
  if (auto problem = checkProblem()) {
    showProblem(*problem);
    return;
  }
  const std::string amount =
      platform::format("￥%0.2f", static_cast<double>(platform::text::longLongValue(contentOf(kTransAmountRow))) / 100);
  const std::string message =
      transType == 1 ? platform::format("您确定向银行卡卡号为：【%@】转账【%@元】吗？", contentOf(kTransCardRow), amount)
                     : platform::format("您确定向银行卡卡号为：【%@】的【%@】转账【%@元】吗？", contentOf(kTransCardRow),
                                        contentOf(kTransPayeeNameRow), amount);
  auto alert = std::make_shared<ui::AlertView>(
      "友情提醒", message, std::static_pointer_cast<SuperTransViewController>(shared_from_this()), "取消",
      std::vector<std::string>{"确定"});
  alert->show();
}

// Index 1 is 确定; any other button hands off nothing. Form and remark are worked out again from
// transType and listArray, and the amount goes out as the stored fen, so ￥12.50 is 1250.
void SuperTransViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int buttonIndex) {
  const TransferForm* form = transferFormOf(transType);
  auto remark = transferRemark();
  if (buttonIndex != 1 || !form || !remark) return;
  handOffOrder({.orderType = 1,
                .merchantId = form->merchantId,
                .merchantName = form->merchantName,
                .productId = form->productId,
                .mobileNo = signedInMobileNo(),
                .orderAmount = platform::text::longLongValue(contentOf(kTransAmountRow)),
                .orderDesc = contentOf(kTransCardRow),
                .orderRemark = *remark,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}}});
  goOrderView();
}

// The reading can finish after the screen is gone, so the callback holds it weakly. `text` is the
// card number on success and the message to show on failure.
void SuperTransViewController::swipGetCardNo(ui::Control&) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  readCardNumber(shared_from_this(), [weak](const std::string& text, bool failed) {
    auto self = std::static_pointer_cast<SuperTransViewController>(weak.lock());
    if (!self) return;
    if (failed) {
      showMessage(*self, text, "提示", "确定", "");
      return;
    }
    self->cardNo = text;
    auto card = self->rowTitled(kTransCardRow);
    auto again = self->rowTitled(kTransCardAgainRow);
    if (card) self->setContent(*card, text);
    if (again) self->setContent(*again, text);
    if (!self->tableView) return;
    // Reloading alone isn't enough, as a text already tagged for its row keeps its old value;
    // hence the direct setting below, which skips a row without a view.
    self->tableView->reloadData();
    // Both card rows show the number in groups of four.
    for (auto row : {card, again}) {
      if (!row) continue;
      if (auto shown = std::dynamic_pointer_cast<ui::TextView>(
              self->tableView->viewWithTag(kTextViewTag + static_cast<int>(*row))))
        shown->setText(cardNumberShown(text));
    }
  });
}
