// The one-screen transfers to a bank card: the super-fast transfer with
// the payer's identity (`transType` 0, "极速转账"), the ATM transfer (1,
// "ATM转账") and the fast transfer (2, "极速转账"). The person fills the
// rows (names, the payee card number twice, the amount), may read the
// card number with the card reader, confirms, and the order goes to the
// checkout, paid by card only: the payee card number as its description,
// the payee's and payer's names and identity in its remark.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace ui {
class Control;
}

class SuperTransViewController : public OrinViewController,
                                 public MenuItemReceiver,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextViewDelegate,
                                 public ui::AlertViewDelegate {
 public:
  // The row texts are tagged from here on, by row.
  static constexpr int kTextViewTag = 200;
  // The reader button of the card row is tagged from here on, by row.
  static constexpr int kReaderButtonTag = 100;
  // A row takes at most this many typed characters, blanks included.
  static constexpr std::size_t kLongestRow = 25;

  SuperTransViewController();

  std::int64_t transType = -1;
  // The rows {title, content} in order; contents hold names and card
  // numbers without blanks and the amount in fen.
  platform::Value listArray = platform::Value::array();
  // The last card number read.
  std::string cardNo;
  std::shared_ptr<ui::TableView> tableView;
  // The row text made last, and the one being edited.
  std::shared_ptr<ui::TextView> textView;
  std::weak_ptr<ui::TextView> edittingTextView;
  bool isDragging = false;

  // The item's transType.
  void setMenuItem(const platform::Value& item) override;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The checks, then the confirmation.
  void submitAction();
  // Reads the payee card number with the card reader into both card rows.
  void swipGetCardNo(ui::Control& sender);

  // The content of the row with the title ("" when there is none).
  std::string contentOf(const std::string& title) const;
  // The remark of the form's order; nothing when a name holds the
  // remark's separator.
  std::optional<std::string> transferRemark() const;
  // n digits with a blank after every whole group of four.
  static std::string cardNumberShown(const std::string& digits);

  // ---- The table ----
  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
  void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool decelerate) override;

  // ---- The row texts ----
  bool textViewShouldBeginEditing(ui::TextView& view) override;
  bool textViewShouldChangeTextInRange(ui::TextView& view, ui::Range range, const std::string& replacement) override;
  void textViewDidEndEditing(ui::TextView& view) override;

  // "确定" hands the order to the checkout.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  // The index of the row of the text view, or nothing.
  std::optional<std::size_t> rowOf(const ui::TextView& view) const;
  std::string titleOf(std::size_t row) const;
  void setContent(std::size_t row, const std::string& content);
  // The rows of the card and its confirmation; nothing for a form without.
  std::optional<std::size_t> rowTitled(const std::string& title) const;
  // The text a row shows of its content.
  std::string shownText(std::size_t row) const;
  // Made once per new cell.
  std::shared_ptr<ui::TextView> makeRowText(ui::TableViewCell& cell, int row);
  // The frame and keyboard of a row's text in a cell.
  void fitRowText(ui::TextView& text, ui::TableViewCell& cell, int row);
  // The message of the first failed check; nothing when they pass.
  std::optional<std::string> checkProblem() const;
  void showProblem(const std::string& message);
};
