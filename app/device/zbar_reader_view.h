// The barcode reader view: the camera picture, read with zbar's default
// symbol configuration while the reader runs. Every frame in which symbols
// are found goes to the delegate as one symbol set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace device {
class CameraCapture;
struct CameraFrame;
}  // namespace device
namespace ui {
class Image;
}

// One read symbol; `data` is nothing when its bytes are not text.
struct ZBarSymbol {
  std::string typeName;
  std::optional<std::string> data;
};

using ZBarSymbolSet = std::vector<ZBarSymbol>;

class ZBarReaderView;

class ZBarReaderViewDelegate {
 public:
  virtual ~ZBarReaderViewDelegate() = default;
  // On the main thread; `image` is the frame the symbols were read from.
  virtual void readerViewDidReadSymbols(ZBarReaderView& readerView, const ZBarSymbolSet& symbols,
                                        const std::shared_ptr<const ui::Image>& image) = 0;
};

class ZBarReaderView : public ui::View {
 public:
  static std::shared_ptr<ZBarReaderView> create(ui::Rect frame = {});
  ~ZBarReaderView() override;

  std::shared_ptr<ZBarReaderViewDelegate> readerDelegate() const { return delegate_.lock(); }
  void setReaderDelegate(std::weak_ptr<ZBarReaderViewDelegate> d) { delegate_ = std::move(d); }

  // Frames are read only while the reader runs; a frame still on its way
  // when the reader stops is dropped.
  void start();
  void stop();
  bool isRunning() const;

  std::string kind() const override { return "readerView"; }
  void describe(ui::Inspection& out) const override;

 private:
  explicit ZBarReaderView(ui::Rect frame);
  void frameArrived(const device::CameraFrame& frame);

  std::shared_ptr<device::CameraCapture> camera_;
  std::weak_ptr<ZBarReaderViewDelegate> delegate_;
};
