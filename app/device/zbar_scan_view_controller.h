// The barcode-scanning screen "条码扫描": the camera reader in a rounded
// frame; the text of the first symbol read goes to the pushing screen,
// which pops the scanner. The reader runs while the screen is visible.
#pragma once

#include <memory>
#include <string>

#include "app/device/zbar_reader_view.h"
#include "app/screens/orin_view_controller.h"

// What the pushing screen offers for the scanned text.
class ZbarViewDelegate {
 public:
  virtual ~ZbarViewDelegate() = default;
  virtual void zbarcodeReaded(const std::string& text) = 0;
};

class ZbarScanViewController : public OrinViewController, public ZBarReaderViewDelegate {
 public:
  ZbarScanViewController();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // One symbol set from the reader: the first symbol's text to the
  // delegate, or the alert "不支持此条形码格式" when it is not text.
  void readerViewDidReadSymbols(ZBarReaderView& readerView, const ZBarSymbolSet& symbols,
                                const std::shared_ptr<const ui::Image>& image) override;

  const std::shared_ptr<ZBarReaderView>& readerView() const { return readerView_; }
  void setReaderView(std::shared_ptr<ZBarReaderView> reader) { readerView_ = std::move(reader); }
  // The text of the last symbol read; empty when it was not text.
  const std::string& barcode() const { return barcode_; }
  void setBarcode(std::string barcode) { barcode_ = std::move(barcode); }
  std::shared_ptr<ZbarViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZbarViewDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  std::shared_ptr<ZBarReaderView> readerView_;
  std::string barcode_;
  std::weak_ptr<ZbarViewDelegate> delegate_;
};
