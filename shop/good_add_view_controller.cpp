/*
 * Collects a new product's picture, name, type, price and description in a table and sends them to
 * the shop. `rows` holds the titles and contents that the table shows; a text entry screen or the
 * type picker changes a content, and the table is reloaded. The picture lives in the image button
 * and the type's key in `goodsType`, both outside `rows`. The price is stored in fen, and turned
 * into yuan just for display. The confirm row checks the form and sends it, and requestFinished
 * leaves the screen on success or shows the error and keeps the entries.
 */
#include "shop/good_add_view_controller.h"

#include "app/screens/msg_help.h"
#include "app/widgets/picker_shadow_view.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/device/image_picker.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/shop_request.h"

namespace {

constexpr const char* kGoodsAddAction = "QKCommodityAdd";
constexpr double kGoodsPictureSide = 200;
constexpr double kImageHeaderHeight = 140;

// Tells the first half of a surrogate pair, the two UTF-16 units that stand for one character
// above U+FFFF.
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

GoodAddViewController::GoodAddViewController() : OrinViewController("GoodAddViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("imageBtn", imageBtn);
  declareAction("imageBtnAction:", &GoodAddViewController::imageBtnAction);
}

platform::Value GoodAddViewController::mutableDictionary(const std::string& title,
                                                         const std::string& content) {
  return {{"title", title}, {"content", content}};
}

void GoodAddViewController::viewDidLoad() {
  setTitle("商品添加");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The picture button is the first section's header.
  imageBtn->removeFromSuperview();
  imageBtn->setContentMode(ui::ContentMode::ScaleAspectFit);
  imageBtn->setImageEdgeInsets({20, 20, 20, 20});
  setCornerRadius(*imageBtn, 5);
  // The order must agree with kNameRow, kTypeRow, kPriceRow and kDescriptionRow, through which the
  // contents are read and written.
  rows = platform::Value::array(
      {mutableDictionary("商品名称", ""), mutableDictionary("商品类型", "日用品"),
       mutableDictionary("商品价格", ""), mutableDictionary("详细描述", "")});
  // The key that is sent for the type. The row holds just its display text, so the two have to
  // change together.
  goodsType = "1";
  tableView->reloadData();
}

// A row outside the table reads as empty text.
std::string GoodAddViewController::rowContent(int row) const {
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  return platform::stringOf(rows[static_cast<std::size_t>(row)], "content");
}

// A row outside the table is ignored, so a stray tag cannot write past the end of `rows`.
void GoodAddViewController::setRowContent(int row, const std::string& content) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  rows[static_cast<std::size_t>(row)]["content"] = content;
}

// ---- Picture ----

void GoodAddViewController::imageBtnAction(ui::Control&) {
  // Without a camera the photo library stands in.
  const auto source =
      device::ImagePickerController::isSourceTypeAvailable(device::ImagePickerSourceType::Camera)
          ? device::ImagePickerSourceType::Camera
          : device::ImagePickerSourceType::PhotoLibrary;
  NVImagePicker::showImagePicker(
      std::static_pointer_cast<GoodAddViewController>(shared_from_this()), source);
}

void GoodAddViewController::nVImagePickerDidSelectImageInfo(
    NVImagePicker&, const device::ImagePickerMediaInfo& info) {
  // Without an edited picture, or when scaling gives none, the button keeps the picture it had.
  if (!info.editedImage) return;
  // The button's image is the form's one copy of the picture: submitAction reads it back from
  // there.
  if (auto thumb = thumbImage(*info.editedImage, {kGoodsPictureSide, kGoodsPictureSide}))
    imageBtn->setImage(thumb);
}

// ---- Text entry ----

void GoodAddViewController::openTextEntry(int row) {
  // One entry screen serves the name, the price and the description. The row number travels in the
  // tag of its view, where textEditViewController finds it again.
  auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
  entry->setDelegate(std::static_pointer_cast<GoodAddViewController>(shared_from_this()));
  if (row == kPriceRow) entry->setKeyboardType(8);
  entry->view()->setTag(row);
  if (auto nav = navigationController()) nav->pushViewController(entry, true);
}

// Cuts a name to kMaxNameUnits UTF-16 units; a name at or below the limit comes back unchanged.
std::string GoodAddViewController::storedName(const std::string& text) {
  const std::u16string units = platform::text::toUtf16(text);
  if (units.size() <= kMaxNameUnits) return text;
  std::size_t keep = kMaxNameUnits;
  // If the last kept unit is the first half of a pair, it goes too, so the name ends one unit
  // short instead of with a broken character.
  if (isHighSurrogate(units[keep - 1])) --keep;
  return platform::text::fromUtf16(std::u16string_view(units).substr(0, keep));
}

// Turns a price typed in yuan into whole fen, or gives nothing above kMaxPriceYuan; the limit
// itself is accepted. "12.5" becomes "1250". A price of zero or less passes here and is stopped in
// submitAction.
std::optional<std::string> GoodAddViewController::storedPrice(const std::string& text) {
  const double yuan = platform::text::doubleValue(text);
  if (yuan > kMaxPriceYuan) return std::nullopt;
  // Formatting rounds where a cast would cut off: 19.99 * 100 is slightly below 1999 in a double,
  // yet gives "1999".
  return platform::format("%0.0f", yuan * 100);
}

// Stores the entered text by the rule of its row and closes the entry. A refused price leaves the
// former one in place, and the entry closes then as well. The type row has no branch, since its
// value comes from the picker.
void GoodAddViewController::textEditViewController(TextEditViewController& entry,
                                                   const std::string& text) {
  const int row = entry.view()->tag();
  if (row == kPriceRow) {
    if (auto fen = storedPrice(text)) {
      setRowContent(row, *fen);
    } else {
      MsgHelp::alertTitle("提示", "商品单价不得高于20000.0元");
    }
  } else if (row == kNameRow) {
    setRowContent(row, storedName(text));
  } else if (row == kDescriptionRow) {
    setRowContent(row, text);
  }
  tableView->reloadData();
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

// Closes the entry without touching `rows`, so no reload is needed.
void GoodAddViewController::textEditViewControllerDidCancel(TextEditViewController& entry) {
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

// ---- Type picker ----

void GoodAddViewController::showPickerView(int row) {
  auto nav = navigationController();
  if (!nav) return;
  // The picker is built on first use, laid over the navigation controller's view and kept; later
  // calls set it up again and show it.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(
        std::static_pointer_cast<GoodAddViewController>(shared_from_this()));
    nav->view()->addSubview(pickerShadowView);
  }
  pickerShadowView->setTag(row);
  pickerShadowView->setPickerType(0);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

// The picker gets an array with one dictionary per column, here a single one. If the "GoodsType"
// list is not found, that column is an empty dictionary.
platform::Value GoodAddViewController::customPickerSourceArray(CustomPickerView&) {
  return platform::Value::array({getDataList("GoodsType").value_or(platform::Value::object())});
}

void GoodAddViewController::customPickerViewKeysValues(CustomPickerView&,
                                                       const std::vector<std::string>& keys,
                                                       const platform::Value& values) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  // Keys and values hold one element per column, so index 0 is the type. An empty choice changes
  // neither the row's text nor `goodsType`, which keeps the pair matched.
  if (!keys.empty() && values.is_array() && !values.empty()) {
    setRowContent(kTypeRow, platform::asString(values[0]));
    goodsType = keys[0];
  }
  tableView->reloadData();
}

void GoodAddViewController::customPickerViewHide(CustomPickerView&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

std::optional<std::string> GoodAddViewController::customPickerViewTitle(CustomPickerView&) {
  return "商品类型";
}

std::optional<bool> GoodAddViewController::customPickerViewItemIsIncrease(CustomPickerView&) {
  return true;
}

// The column number is ignored because there is just one column; the key is "1" until another type
// is chosen.
std::optional<std::string> GoodAddViewController::customPickerViewKeyInComponent(CustomPickerView&,
                                                                                 int) {
  return goodsType;
}

// ---- Confirm ----

void GoodAddViewController::submitAction() {
  // A switched-off action ends here, before the form is checked or anything is sent.
  if (shopActionSwitchedOff(kGoodsAddAction)) return;
  auto picture = imageBtn->imageForState(ui::kStateNormal);
  if (!picture) {
    MsgHelp::alertTitle("提示", "请上传商品图片");
    return;
  }
  // The rows are checked from the top and the first bad one stops the submission, named by its
  // title, as in "请输入商品价格". The type row passes through the same test.
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const std::string content = rowContent(row);
    // Blanks are removed for the test alone: a name of three blanks is refused, while one with a
    // blank inside is sent as typed.
    const bool blank = platform::text::replaceAll(content, " ", "").empty();
    // A price must be above 0 ("-5" reads as -500 fen).
    const bool noPrice = row == kPriceRow && !(platform::text::doubleValue(content) > 0);
    // The price test is written as "not above 0", so a value that is not a number fails it too.
    if (blank || noPrice) {
      MsgHelp::alertTitle(
          "提示", platform::format("请输入%@", platform::stringOf(
                                                   rows[static_cast<std::size_t>(row)], "title")));
      return;
    }
  }
  // The scaled picture from the button is encoded, not the picker's full one, and it travels as
  // base64 text among the other fields.
  const auto jpeg = picture->jpegData(1.0);
  // The type goes out as its key from `goodsType`, not as the text in the row, and the price in
  // fen as stored: 12.50 yuan is sent as "1250".
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kGoodsAddAction},
                   {"shopid", shopId},
                   {"commodityname", rowContent(kNameRow)},
                   {"commoditytype", goodsType},
                   {"commodityprice", rowContent(kPriceRow)},
                   {"commoditydescri", rowContent(kDescriptionRow)},
                   {"imgurl", platform::bytes::base64Encode(platform::bytes::ByteView(jpeg))},
                   {"mobileNo", shopSessionValue("mobileNo")},
                   {"obj_loading", "请稍等..."}});
}

// An answer counts as success when it names this action and both "respCode" and "code" are "0000".
// The checks run in that order, and each failure shows the message field that belongs to it:
// "respDesc" for the first two, "value" for the last.
void GoodAddViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // An answer that cannot be parsed is reported as a network error; the form stays as it was and
  // can be sent again.
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != kGoodsAddAction) {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  } else if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  } else if (platform::stringOf(*answer, "code") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "value"));
  } else {
    showErrorMsg("保存成功");
    // On success the screen is left at once, so the reload below is for refused answers alone.
    if (auto nav = navigationController()) nav->popViewController(true);
    return;
  }
  tableView->reloadData();
}

// ---- Table ----

int GoodAddViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Section 0 holds the form's rows, section 1 the single confirm row.
  return section == 0 ? static_cast<int>(rows.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> GoodAddViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  // Cells are made anew at each call instead of being reused, so the confirm row's colours cannot
  // turn up on a form row.
  if (indexPath.section == 1) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
    cell->textLabel()->setText("确 定");
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel()->setBackgroundColor(ui::Color::clear());
    return cell;
  }
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->textLabel()->setFont(ui::Font::system(14));
  cell->detailTextLabel()->setFont(ui::Font::system(14));
  // Up to six lines leave room for a long description, whose row is made taller in
  // tableViewHeightForRowAtIndexPath.
  cell->detailTextLabel()->setNumberOfLines(6);
  cell->textLabel()->setText(
      platform::stringOf(rows[static_cast<std::size_t>(indexPath.row)], "title"));
  const std::string content = rowContent(indexPath.row);
  // The stored fen are shown as yuan: "1250" appears as "￥12.50元". The other rows show their
  // content unchanged.
  cell->detailTextLabel()->setText(
      indexPath.row == kPriceRow
          ? platform::format("￥%0.2f元", platform::text::doubleValue(content) / 100)
          : content);
  return cell;
}

std::optional<double> GoodAddViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  return indexPath.section == 0 && indexPath.row == kDescriptionRow ? 100 : 44;
}

std::optional<double> GoodAddViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                               int section) {
  return section == 0 ? kImageHeaderHeight : 0;
}

std::shared_ptr<ui::View> GoodAddViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                 int section) {
  // The same button object is returned each time, so the chosen picture survives every reload of
  // the table.
  return section == 0 ? std::static_pointer_cast<ui::View>(imageBtn) : nullptr;
}

void GoodAddViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, false);
  // The section is tested first because row numbers start again in each section: the confirm row
  // is row 0 of section 1 and must not be taken for a form row.
  if (indexPath.section == 1) {
    submitAction();
  } else if (indexPath.row == kTypeRow) {
    showPickerView(indexPath.row);
  } else {
    openTextEntry(indexPath.row);
  }
}
