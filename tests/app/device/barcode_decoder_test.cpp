/*
 * Checks that QR codes written with different character encodings come back as the text they were
 * made from. A table pairs raw code bytes with the expected text, or with none when the bytes are
 * no text. One test draws an image for each entry and feeds it through three routes: the scanner
 * screen with its delegate, the still-image view, and decodeBarcodes itself. For entries marked as
 * agreeing, an outside decoder must read the same text, which guards against the image maker and
 * the reader sharing one mistake.
 */
#include "app/device/barcode_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/device/nv_qr_view.h"
#include "app/device/zbar_scan_view_controller.h"
#include "platform/device/camera.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/paths.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "tests/app/device/qr_codes.h"
#include "tests/support/orin_test.h"

namespace {

// The screen that pushed the scanner; it keeps what was read.
class ScanningScreen : public ui::ViewController, public ZbarViewDelegate {
 public:
  void zbarcodeReaded(const std::string& text) override { read.push_back(text); }
  std::vector<std::string> read;
};

// An empty text means the bytes must be reported as unreadable; an empty eci means the code names
// no character set, so the decoder has to work it out from the bytes.
struct CodeCase {
  const char* what;
  std::string bytes;            // the code's data
  std::optional<unsigned> eci;  // its character-set designator
  std::optional<std::string> text;
  bool zbarimgAgrees;  // checked against the outside decoder
};

// The undecodable entry passes its length, 4, because it holds a zero byte: built from the literal
// alone, the string would end after the first byte.
std::vector<CodeCase> codeCases() {
  const std::string gbText = "付款给奥林商城：¥12.50";
  return {
      {"UTF-8 Chinese", "奥林商城付款", std::nullopt, "奥林商城付款", true},
      {"UTF-8 yen sign", "¥12.50", std::nullopt, "¥12.50", true},
      {"UTF-8 accents", "héllo wörld", std::nullopt, "héllo wörld", true},
      {"GB 18030", platform::encoding::toGB18030(gbText).value_or(""), std::nullopt, gbText, false},
      {"ASCII", "ORIN-20240506-0001", std::nullopt, "ORIN-20240506-0001", true},
      {"Latin-1 named by ECI 3", "h\xE9llo w\xF6rld", 3, "héllo wörld", false},
      {"UTF-8 named by ECI 26", "¥12.50", 26, "¥12.50", false},
      {"bytes that are no text", std::string("\xFF\x00\xFE\x01", 4), std::nullopt, std::nullopt,
       false},
  };
}

class BarcodeDecoderTest : public OrinTest {};

TEST_F(BarcodeDecoderTest, CodesOfOtherGeneratorsReadAsTheirText) {
  auto screen = std::make_shared<ScanningScreen>();
  auto nav = ui::NavigationController::withRoot(screen);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto scanner = std::make_shared<ZbarScanViewController>();
  scanner->setDelegate(screen);
  nav->pushViewController(scanner, false);
  env.runUntilIdle();

  int n = 0;
  for (const CodeCase& c : codeCases()) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    auto code = qr_codes::image(c.bytes, c.eci);
    ASSERT_TRUE(code);

    // The camera frame, on the scanner screen.
    screen->read.clear();
    device::CameraCapture::showImage(code);
    env.runUntilIdle();
    auto alerts = ui::AlertView::visibleAlerts();
    if (c.text) {
      EXPECT_EQ(screen->read, std::vector<std::string>{*c.text});
      EXPECT_TRUE(alerts.empty());
    } else {
      EXPECT_TRUE(screen->read.empty());
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->message(), "不支持此条形码格式");
      // The alert has to go before the next entry, which counts visible alerts from zero again.
      alerts[0]->dismissWithClickedButtonIndex(0, false);
      env.runUntilIdle();
    }

    // The still image.
    EXPECT_EQ(NVQRView::create()->getQRResult(code), c.text.value_or("数据获取失败"));
    // The symbol is still found when its bytes are no text: the list has one element whose text is
    // empty, matching the empty optional in the table.
    auto symbols = decodeBarcodes(*code, BarcodeSymbologies::QRCodeOnly);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].text, c.text);

    if (c.zbarimgAgrees) {
      // The number advances just for entries the outside decoder reads, so the four of them write
      // code1.png to code4.png.
      const std::string path =
          platform::pathJoin(env.dataRoot(), "code" + std::to_string(++n) + ".png");
      EXPECT_EQ(qr_codes::zbarimgRead(*code, path), c.text);
    }
  }
}

}  // namespace
