// The terminal's display commands (type 0x01): clear, reverse, backlight,
// grey level, lines, text, images, the four-line dialog and the terminal's
// own idle screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// One dialog: a title and three lines, each at its own horizontal
// position. An absent text is sent as an empty entry.
struct MposDialogContent {
  int titleX = 0;
  std::optional<std::string> title;
  int line1X = 0;
  std::optional<std::string> line1;
  int line2X = 0;
  std::optional<std::string> line2;
  int line3X = 0;
  std::optional<std::string> line3;

  void setTitle(int x, std::optional<std::string> withTitleContext);
  void setLine1(int x, std::optional<std::string> withLine1Context);
  void setLine2(int x, std::optional<std::string> withLine2Context);
  void setLine3(int x, std::optional<std::string> withLine3Context);
};

// Positions and sizes go out as their low 8 bits. Results: 0, -1 when the
// exchange failed, -2 for any other response code than 0.
class ArqLcdCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  int lcdClear();
  int lcdReverse(int value);
  // Keeps the time-out the previous command left.
  int lcdBacklight(int value);
  int lcdGrayCtrl(int value);
  int lcdVline(int x, int y, int height);
  int lcdHline(int x, int y, int width);
  // A zero-terminated byte string (GB 18030); none counts as empty.
  int lcdString(int x, int y, const char* text);
  int lcdImg(int x, int y, int width, int height, const std::uint8_t* image, int imageLength);
  // Each text's length goes out modulo 256, followed by that many bytes.
  int lcdShowDialog(int titleX, const char* title, int line1X, const char* line1, int line2X,
                    const char* line2, int line3X, const char* line3);
  // 0 whenever the terminal answers at all.
  int lcdShowDesk();

 private:
  int simple(std::uint8_t id, const char* tag, bool defaultTimeOut, std::initializer_list<int> bytes);
};

// The application's face: UTF-8 texts are shown as GB 18030 (a text that is
// not valid UTF-8 gives -2 and is not sent).
class ArqLcd {
 public:
  explicit ArqLcd(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqLcd();

  int lcdClear();
  int lcdReverse(int value);
  int lcdBacklight(int value);
  int lcdGrayCtrl(int value);
  int lcdVline(int x, int withY, int withH);
  int lcdHline(int x, int withY, int withW);
  int lcdString(int x, int withY, const std::string& withString);
  int lcdImg(int x, int withY, int withW, int withH, const platform::bytes::Bytes& withImageData);
  int lcdShowDialog(const MposDialogContent& content);
  int lcdShowDesk();

 private:
  std::unique_ptr<ArqLcdCpp> pCppObj;
};
