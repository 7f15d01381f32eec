// The sales slip "签购单" of a paid card order: transaction type, terminal,
// date and time, card number, payee, amount and serial number read from the
// pay answer's receipt text, the cardholder's signature and a small map of
// the place of payment. The user saves it to the photo album as a picture.
// The caller sets printInfo and signImg before showing it; the slip clears
// the current order once it is filled.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/layout_cell.h"
#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"

namespace ui {
class Image;
class ImageView;
class Label;
class MapView;
class ScrollView;
class View;
}  // namespace ui

// A row of the slip's table (from the interface file "OrderReceiptCell").
class OrderReceiptCell : public LayoutCell {
 public:
  explicit OrderReceiptCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::Label> descLabel;
  std::shared_ptr<ui::Label> resultLabel;
  std::shared_ptr<ui::View> bgview;

  // Description colour 3e2c5c, result colour 84799a.
  void awakeFromNib() override;
};

class OrderReceiptViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  // The height of the receipt's scroll view and of its content.
  static constexpr double kReceiptHeight = 504;
  // The map's region, from top to bottom and from left to right.
  static constexpr double kMapMeters = 1304.672;

  OrderReceiptViewController();

  std::shared_ptr<const ui::Image> signImg;
  std::shared_ptr<ui::ImageView> signImgView;
  std::shared_ptr<ui::TableView> receiptTbl;
  // Rows of two texts (description, value).
  platform::Value tableData = platform::Value::array();
  std::shared_ptr<ui::MapView> mapView;
  std::string printInfo;
  std::shared_ptr<ui::Label> transTypeLabel;
  std::shared_ptr<ui::Label> transSiteNoLabel;
  std::shared_ptr<ui::Label> transTimeLabel;
  std::shared_ptr<ui::Label> paymentAccountLabel;
  std::shared_ptr<ui::Label> receiveAccountLabel;
  std::shared_ptr<ui::Label> transAmountLabel;
  std::shared_ptr<ui::Label> transSerialLabel;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::Label> orderReceiptTitleLabel;
  std::shared_ptr<ui::Label> orderReceiptAddLabel;

  // The two headings for the application's display name (every "商务版"
  // dropped from it).
  static std::string receiptTitle(const std::string& displayName);
  static std::string receiptTerminalLine(const std::string& displayName);

  void viewDidLoad() override;
  void initUI();
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // The value after the first item of the receipt text whose label
  // contains `key`; empty when none.
  std::string getValueFromPrintInfoByKey(const std::string& key) const;

  // "完成": back to the root screen; the order is cleared.
  void showInfo() override;
  using OrinViewController::showInfo;
  // "保存": the receipt as a picture into the photo album.
  void leftBarButtonTapped() override;
  // The photo album's completion of the save: a refusal (an error) shows
  // "保存失败!", a save leaves.
  void image(const std::optional<std::string>& didFinishSavingWithError);

  int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}

 private:
  void setReceiptHeight();
};
