/*
 * Asks the server for the user's bound readers and turns the answer into a nested list that the
 * table callbacks read directly: one section per reader, one row per entry. Loading the screen
 * empties the list and connects the table before the query goes out; the answer then fills the
 * list and reloads the table. A row carries no kind of its own: a non-empty terminalId makes it a
 * reader's row, otherwise it is drawn as a card.
 */
#include "checkout/user_swipe_card_controller.h"

#include <cctype>

#include "checkout/order_entry_widgets.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

namespace {

constexpr double kSwipeCardRowHeight = 44;

// A server text may name a resource only when it cannot leave the name's
// pattern: ASCII letters and digits.
bool isPlainBankId(const std::string& id) {
  // The loop would let an empty id through, and the name would become "bank_.jpg".
  if (id.empty()) return false;
  for (char c : id) {
    // isalnum is undefined for negative values, hence the cast. The bound of 127 refuses bytes
    // that a locale may count as letters, such as 0xE4.
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127) return false;
  }
  return true;
}

std::shared_ptr<ui::Label> swipeCardLabel(ui::Rect frame, const std::string& text) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setText(text);
  label->setBackgroundColor(ui::Color::clear());
  return label;
}

}  // namespace

UserSwipeCardController::UserSwipeCardController() : OrinViewController("UserSwipeCardController") {
  declareOutlet("swipeTableView", swipeTableView);
}

std::string UserSwipeCardController::bankLogoName(const std::string& bankId) {
  // The id is checked before it becomes part of a name: "12ab" gives "bank_12ab.jpg", while "../x"
  // gets the default logo at once.
  if (!isPlainBankId(bankId)) return kDefaultBankLogo;
  std::string name = "bank_" + bankId + ".jpg";
  return ui::Image::exists(name) ? name : kDefaultBankLogo;
}

void UserSwipeCardController::viewDidLoad() {
  setTitle("我的刷卡器");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The list must start empty because requestFinished appends to it and does not replace what is
  // there.
  swipeCardList = platform::Value::array();
  auto self = std::static_pointer_cast<UserSwipeCardController>(shared_from_this());
  swipeTableView->setDelegate(self);
  swipeTableView->setDataSource(self);
  queryBoundReaders();
}

void UserSwipeCardController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  swipeTableView.reset();
  swipeCardList = platform::Value::array();
}

void UserSwipeCardController::queryBoundReaders() {
  if (ModelTradeControl::skipByRequest("QueryBindTerminalAndCard.Req_1111111111_1111111111")) return;
  PyConn::AsyncRequest(std::static_pointer_cast<UserSwipeCardController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", "QueryBindTerminalAndCard"},
                        {"mobileNo", signedInMobileNo()},
                        {"obj_loading", "查询中,请稍等"}});
}

void UserSwipeCardController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  // Without a readable answer the list and the table stay as they were.
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != "QueryBindTerminalAndCard") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  const platform::Value* readers = platform::member(*answer, "resultBean");
  if (readers && readers->is_array()) {
    for (const auto& reader : *readers) {
      platform::Value section = platform::Value::array();
      // The reader's own entry goes in first, so a section has at least one row and the cards
      // start at row 1.
      section.push_back({{"terminalId", platform::stringOf(reader, "terminalId")}});
      if (const platform::Value* cards = platform::member(reader, "bindCards"); cards && cards->is_array()) {
        for (const auto& card : *cards) {
          // Cards without a bankId are left out: a reader with two cards, one lacking it, gives a
          // section of two rows, the reader and one card.
          if (!platform::stringOf(card, "bankId").empty()) section.push_back(card);
        }
      }
      swipeCardList.push_back(section);
    }
  }
  // viewDidUnload drops the table, so an answer that comes later finds none to reload.
  if (swipeTableView) swipeTableView->reloadData();
}

int UserSwipeCardController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(swipeCardList.size());
}

int UserSwipeCardController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // The count includes the reader's own row; at() throws for a section outside the list.
  return static_cast<int>(swipeCardList.at(static_cast<std::size_t>(section)).size());
}

std::shared_ptr<ui::TableViewCell> UserSwipeCardController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  // Every cell is made anew.
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundView(std::make_shared<ui::ImageView>(ui::Image::named("input_base.png")));
  const platform::Value& row = swipeCardList.at(static_cast<std::size_t>(indexPath.section))
                                   .at(static_cast<std::size_t>(indexPath.row));
  const std::string terminalId = platform::stringOf(row, "terminalId");
  const double height = kSwipeCardRowHeight;
  auto content = cell->contentView();
  if (terminalId.empty()) {
    auto logo = std::make_shared<ui::ImageView>(ui::Rect{26, 5, 34, 34});
    logo->setImage(ui::Image::named(bankLogoName(platform::stringOf(row, "bankId"))));
    content->addSubview(logo);
    // With a row height of 44 the label starts at (44 - 40) / 2 = 2, which centres its 40 points.
    auto number = swipeCardLabel({100, (height - 40) / 2, 200, 40}, platform::stringOf(row, "cardNo"));
    number->setFont(ui::Font::system(15));
    number->setTextColor(ui::Color::white(0.5));
    content->addSubview(number);
  } else {
    content->addSubview(swipeCardLabel({20, (height - 40) / 2, 66, 40}, "刷卡器"));
    content->addSubview(swipeCardLabel({100, (height - 40) / 2, 200, 40}, terminalId));
  }
  return cell;
}
