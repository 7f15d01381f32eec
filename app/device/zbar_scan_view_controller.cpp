/*
 * Shows a barcode reader in a framed square and passes the text of the first symbol to a delegate.
 * The reader is built when the view loads, started when the screen appears and stopped before it
 * disappears, so that the camera does not run behind another screen.
 */
#include "app/device/zbar_scan_view_controller.h"

#include "app/widgets/jx_label.h"
#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/font.h"

ZbarScanViewController::ZbarScanViewController() = default;

void ZbarScanViewController::viewDidLoad() {
  setTitle("条码扫描");
  OrinViewController::viewDidLoad();
  setFor7();
  initBackTitle(*this, "back");

  readerView_ = ZBarReaderView::create({10, 10, 300, 300});
  readerView_->setBackgroundColor(ui::Color::blackColor());
  readerView_->setReaderDelegate(
      std::dynamic_pointer_cast<ZBarReaderViewDelegate>(shared_from_this()));
  ui::Layer& layer = readerView_->layer();
  layer.borderColor = ui::Color::rgba(0, 0, 0, 0.5);
  layer.borderWidth = 1.0;
  layer.cornerRadius = 8.0;
  // Without clipping, the reader's content would be drawn over the rounded corners.
  layer.masksToBounds = true;
  view()->addSubview(readerView_);

  // The label spans y 270 to 300 and the reader y 10 to 310, so they overlap; the label must be
  // added after the reader to lie on top of it.
  view()->addSubview(createLabel({10, 270, 300, 30}, "*请将条码置于框内。",
                                 ui::Color::white(1.0 / 3), ui::Font{14.0, false, "Helvetica"},
                                 false));
  // Systems before 5.0 do not tell the screen it appeared.
  if (ui::Device::current().systemVersionNumber() < 5.0) readerView_->start();
}

void ZbarScanViewController::viewDidAppear(bool animated) {
  OrinViewController::viewDidAppear(animated);
  if (readerView_) readerView_->start();
}

void ZbarScanViewController::viewWillDisappear(bool animated) {
  if (readerView_) readerView_->stop();
  OrinViewController::viewWillDisappear(animated);
}

void ZbarScanViewController::readerViewDidReadSymbols(ZBarReaderView&, const ZBarSymbolSet& symbols,
                                                      const std::shared_ptr<const ui::Image>&) {
  // Cleared first so that a failed read does not leave the previous text behind. An empty set and
  // a first symbol without text both end in the alert; further symbols are ignored.
  barcode_.clear();
  std::optional<std::string> text;
  if (!symbols.empty()) text = symbols.front().data;
  if (text) barcode_ = *text;
  if (text) {
    if (auto d = delegate()) d->zbarcodeReaded(barcode_);
  } else {
    showMessage(*this, "不支持此条形码格式", "提示", "确定", "");
  }
}
