/*
 * Shows the sales slip of a payment and can save it as a picture. printInfo and signImg must be
 * set before the screen appears, because viewWillAppear copies them and the shared order into the
 * views and then clears that order. Saving runs from leftBarButtonTapped, which draws the scroll
 * view and passes the PNG to the photo album, to image, which gets the outcome. A successful save
 * and the done button both end in showInfo, which returns to the first screen.
 */
#include "checkout/order_receipt_view_controller.h"

#include "app/device/nv_location.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "app/widgets/utils.h"
#include "platform/device/photo_album.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/map_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_snapshot.h"
#include "server/models/model_qk_order.h"

namespace {

std::string withoutBusinessEdition(const std::string& name) {
  // Every occurrence is removed, so "X商务版" becomes "X" in both slip headings.
  return platform::text::replaceAll(name, "商务版", "");
}

double coordinateOf(const std::string& text) {
  // Empty text is read as 0, so without a known position the map centres on latitude 0, longitude
  // 0.
  return platform::text::doubleValue(text.empty() ? "0" : text);
}

}  // namespace

OrderReceiptCell::OrderReceiptCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("descLabel", descLabel);
  declarePart("resultLabel", resultLabel);
  declarePart("bgview", bgview);
}

void OrderReceiptCell::awakeFromNib() {
  LayoutCell::awakeFromNib();
  // The result is dereferenced without a check, so the text has to stay a valid hex colour.
  if (descLabel) descLabel->setTextColor(*Utils::colorWithHexString("3e2c5c"));
  if (resultLabel) resultLabel->setTextColor(*Utils::colorWithHexString("84799a"));
}

OrderReceiptViewController::OrderReceiptViewController()
    : OrinViewController("OrderReceiptViewController") {
  declareOutlet("signImgView", signImgView);
  declareOutlet("receiptTbl", receiptTbl);
  declareOutlet("mapView", mapView);
  declareOutlet("transTypeLabel", transTypeLabel);
  declareOutlet("transSiteNoLabel", transSiteNoLabel);
  declareOutlet("transTimeLabel", transTimeLabel);
  declareOutlet("paymentAccountLabel", paymentAccountLabel);
  declareOutlet("receiveAccountLabel", receiveAccountLabel);
  declareOutlet("transAmountLabel", transAmountLabel);
  declareOutlet("transSerialLabel", transSerialLabel);
  declareOutlet("scrollView", scrollView);
  declareOutlet("orderReceiptTitleLabel", orderReceiptTitleLabel);
  declareOutlet("orderReceiptAddLabel", orderReceiptAddLabel);
}

std::string OrderReceiptViewController::receiptTitle(const std::string& displayName) {
  return platform::format("------%@交易凭条------", withoutBusinessEdition(displayName));
}

std::string OrderReceiptViewController::receiptTerminalLine(const std::string& displayName) {
  return platform::format("%@手机支付终端", withoutBusinessEdition(displayName));
}

void OrderReceiptViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initUI();
}

void OrderReceiptViewController::initUI() {
  setTitle("签购单");
  createTitle(*this);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The bar buttons belong to this screen's navigation item, so a strong pointer in their handlers
  // would form a cycle and keep the screen alive. Each tap locks the weak one instead and does
  // nothing if the screen is gone.
  auto self = [weak] { return std::static_pointer_cast<OrderReceiptViewController>(weak.lock()); };
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "完成", ui::BarButtonItemStyle::Plain, "showInfo:", [self](ui::BarButtonItem&) {
        if (auto s = self()) s->showInfo();
      }));
  setLeftItem(navigationItem(), NVBarButtonItem::withTitle("保存", ui::BarButtonItemStyle::Done,
                                                            "leftBarButtonTapped:",
                                                            [self](ui::BarButtonItem&) {
                                                              if (auto s = self()) s->leftBarButtonTapped();
                                                            }));
  setReceiptHeight();
  const std::string name = platform::Bundle::main()->displayName();
  orderReceiptTitleLabel->setText(receiptTitle(name));
  orderReceiptAddLabel->setText(receiptTerminalLine(name));
  auto table = std::static_pointer_cast<OrderReceiptViewController>(shared_from_this());
  receiptTbl->setDataSource(table);
  receiptTbl->setDelegate(table);
}

void OrderReceiptViewController::setReceiptHeight() {
  ui::Rect frame = scrollView->frame();
  // The frame is made as tall as the content, so the slip lies wholly inside the scroll view and a
  // snapshot can take it in one piece.
  frame.size.height = kReceiptHeight;
  scrollView->setFrame(frame);
  scrollView->setContentSize({frame.width(), kReceiptHeight});
}

void OrderReceiptViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  auto order = ModelQKOrder::shareModelOrder();
  transTypeLabel->setText(getValueFromPrintInfoByKey("交易类型"));
  transSiteNoLabel->setText(getValueFromPrintInfoByKey("终端编号"));
  transTimeLabel->setText(
      platform::format("%@ %@", getValueFromPrintInfoByKey("日期"), getValueFromPrintInfoByKey("时间")));
  paymentAccountLabel->setText(getValueFromPrintInfoByKey("持卡人卡号"));
  receiveAccountLabel->setText(order->orderDesc());
  // Fen become yuan with two decimals: 12345 gives "123.45". The cast comes before the division,
  // as whole-number division would lose the fen.
  transAmountLabel->setText(platform::format("%.2f", static_cast<double>(order->orderAmount()) / 100));
  transSerialLabel->setText(getValueFromPrintInfoByKey("交易流水号"));

  signImgView->setImage(signImg);

  auto location = NVLocation::sharedNVLocation();
  ui::Coordinate center{coordinateOf(location->latitudeStr()), coordinateOf(location->longitudeStr())};
  mapView->setRegion(ui::coordinateRegionMakeWithDistance(center, kMapMeters, kMapMeters), true);
  // With scrolling and zooming off, the map stays on the place set above and acts as a still
  // picture on the slip.
  mapView->setScrollEnabled(false);
  mapView->setZoomEnabled(false);

  // Has to come last, since the account and the amount are read from the shared order above; from
  // here on the labels hold the only copies this screen shows.
  ModelQKOrder::clearOrder();
}

void OrderReceiptViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  signImgView.reset();
  receiptTbl.reset();
  mapView.reset();
  transTypeLabel.reset();
  transSiteNoLabel.reset();
  transTimeLabel.reset();
  paymentAccountLabel.reset();
  receiveAccountLabel.reset();
  transAmountLabel.reset();
  transSerialLabel.reset();
  scrollView.reset();
  orderReceiptTitleLabel.reset();
  orderReceiptAddLabel.reset();
  // The slip's data goes together with its views, so tableData, signImg and printInfo must be set
  // again before the slip can be shown once more.
  tableData = platform::Value::array();
  signImg.reset();
  printInfo.clear();
}

std::string OrderReceiptViewController::getValueFromPrintInfoByKey(const std::string& key) const {
  // printInfo is a list of "name value" items parted by commas. For "终端编号 123,日期 0102" the key
  // "终端编号" gives "123".
  for (const auto& item : platform::text::split(printInfo, ",")) {
    const std::vector<std::string> parts = platform::text::split(item, " ");
    // The name only has to contain the key, and the first match wins, so the order of the items
    // matters. A value ends at its first space, and an item without a value is passed over.
    if (parts.size() > 1 && parts[0].find(key) != std::string::npos) return parts[1];
  }
  return {};
}

void OrderReceiptViewController::showInfo() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
  // The order is dropped here as well, so that the next payment does not start from this one's
  // values.
  ModelQKOrder::clearOrder();
}

void OrderReceiptViewController::leftBarButtonTapped() {
  // Repeated before drawing, because layout may have changed the frame since initUI; a shorter
  // frame would cut the slip in the picture.
  setReceiptHeight();
  ui::ViewSnapshot picture = ui::snapshotView(*scrollView);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  device::PhotoAlbum::shared()->saveImageData(
      picture.pngData(), [weak](const std::optional<std::string>& error) {
        if (auto self = std::static_pointer_cast<OrderReceiptViewController>(weak.lock()))
          self->image(error);
      });
}

void OrderReceiptViewController::image(const std::optional<std::string>& didFinishSavingWithError) {
  // An empty error means the picture was saved. On failure the screen stays open, so the user can
  // try again or leave with the done button.
  if (didFinishSavingWithError) {
    showErrorMsg("保存失败!");
    return;
  }
  showInfo();
}

int OrderReceiptViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(tableData.size());
}

std::optional<double> OrderReceiptViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath&) {
  return 48.0;
}

std::shared_ptr<ui::TableViewCell> OrderReceiptViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<OrderReceiptCell>(
      table.dequeueReusableCellWithIdentifier("OrderReceiptCell"));
  // The cast gives null both for an empty reuse queue and for a cell of another type; either way a
  // new cell is made from the layout.
  if (!cell) cell = LayoutCell::fromLayout<OrderReceiptCell>("OrderReceiptCell");
  const platform::Value& row = tableData.at(static_cast<std::size_t>(indexPath.row));
  // A row is an array of caption and value. A row that is no array, or is too short, gives empty
  // text, so ["A"] shows "A" beside a blank.
  auto text = [&row](std::size_t i) {
    return row.is_array() && row.size() > i ? platform::asString(row[i]) : std::string();
  };
  if (cell->descLabel) cell->descLabel->setText(text(0));
  if (cell->resultLabel) cell->resultLabel->setText(text(1));
  // Odd rows are white and even ones clear. The colour is set in both cases, because a reused cell
  // keeps that of its former row.
  if (cell->bgview)
    cell->bgview->setBackgroundColor(indexPath.row % 2 == 1 ? ui::Color::whiteColor() : ui::Color::clear());
  return cell;
}
