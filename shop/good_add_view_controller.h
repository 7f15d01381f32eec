// The goods entry "商品添加": a picture taken with the camera, the name,
// type, unit price and description of one new goods of the own shop. It
// checks the entries, sends them with the picture as "QKCommodityAdd" and,
// saved, goes back to the seller's shop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device/nv_image_picker.h"
#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "travel/common/text_edit_view_controller.h"

class PickerShadowView;

class GoodAddViewController : public OrinViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public TextEditViewControllerDelegate,
                              public CustomPickerViewDelegate,
                              public NVImagePickerDelegate {
 public:
  // Rows of the first section.
  enum Row { kNameRow = 0, kTypeRow = 1, kPriceRow = 2, kDescriptionRow = 3 };
  // The highest unit price, in yuan.
  static constexpr double kMaxPriceYuan = 20000;
  // Names keep at most this many UTF-16 units.
  static constexpr std::size_t kMaxNameUnits = 10;

  GoodAddViewController();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> imageBtn;
  // [{title, content}] in the order name, type, price (fen), description.
  platform::Value rows = platform::Value::array();
  // The type code sent; "1" ("日用品") at start.
  std::string goodsType = "1";
  std::string shopId;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  static platform::Value mutableDictionary(const std::string& title, const std::string& content);

  void viewDidLoad() override;

  void imageBtnAction(ui::Control& sender);
  void showPickerView(int row);
  void submitAction();

  // The entered name as stored: at most ten UTF-16 units, a surrogate
  // pair never split.
  static std::string storedName(const std::string& text);
  // The price text read as yuan (its leading number; 0 for none), as the
  // fen text stored; nothing when above the highest price.
  static std::optional<std::string> storedPrice(const std::string& text);

  void textEditViewController(TextEditViewController& entry, const std::string& text) override;
  void textEditViewControllerDidCancel(TextEditViewController& entry) override;
  bool respondsToTextEditViewControllerDidCancel() const override { return true; }

  platform::Value customPickerSourceArray(CustomPickerView& picker) override;
  void customPickerViewKeysValues(CustomPickerView& picker, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView& picker) override;
  std::optional<std::string> customPickerViewTitle(CustomPickerView& picker) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView& picker) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView& picker,
                                                            int component) override;

  void nVImagePickerDidSelectImageInfo(NVImagePicker& picker,
                                       const device::ImagePickerMediaInfo& info) override;

  int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView&, const ui::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
    return false;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         const ui::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                        const ui::IndexPath& indexPath) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

 private:
  std::string rowContent(int row) const;
  void setRowContent(int row, const std::string& content);
  void openTextEntry(int row);
};
