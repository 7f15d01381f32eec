/*
 * Draws on the terminal's display by sending it commands with coordinates, texts and images, and
 * reports whether it accepted them. Commands made of a few plain bytes share one helper, while
 * those with a text or an image write a length before the data. Texts enter the wrapper class as
 * UTF-8 and are converted to GB18030 before the command is built, so the lengths sent count
 * converted bytes. As a rule -1 stands for a failed exchange and -2 for a refusal or an unusable
 * text.
 */
#include "readers/terminal/arq/arq_lcd.h"

#include <cstring>

#include "platform/foundation/encoding.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kLcdType = 0x01;

}  // namespace

void MposDialogContent::setTitle(int x, std::optional<std::string> withTitleContext) {
  // Position and text are replaced together; passing no text also clears an earlier one.
  titleX = x;
  title = std::move(withTitleContext);
}

void MposDialogContent::setLine1(int x, std::optional<std::string> withLine1Context) {
  line1X = x;
  line1 = std::move(withLine1Context);
}

void MposDialogContent::setLine2(int x, std::optional<std::string> withLine2Context) {
  line2X = x;
  line2 = std::move(withLine2Context);
}

void MposDialogContent::setLine3(int x, std::optional<std::string> withLine3Context) {
  line3X = x;
  line3 = std::move(withLine3Context);
}

// Writes the bytes in the order given, so the caller's list is the layout of the request. Any
// response code other than 0 becomes -2, and the code itself is not passed on.
int ArqLcdCpp::simple(std::uint8_t id, const char* tag, bool defaultTimeOut,
                      std::initializer_list<int> bytes) {
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // A caller that passes false, as lcdBacklight does, leaves the transceiver's waiting time as it
  // is.
  if (defaultTimeOut) t->setArqTimeOut();
  for (int b : bytes) t->write(b);
  if (exchange(kLcdType, id, *t, tag) < 0) return -1;
  return t->getFrameRespond() == 0 ? 0 : -2;
}

int ArqLcdCpp::lcdClear() {
  constexpr const char* tag = "ArqLcdCpp.lcdClear";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  // Calls sendRecvMessage directly instead of going through simple, so that both the response code
  // and the return value can be logged.
  const int ret = sendRecvMessage(kLcdType, 0x01, t.get());
  if (ret < 0) {
    Log::e(tag, "IO Error!");
    return -1;
  }
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "unknown error: respond = %d ret = %d", respond, ret);
    return -2;
  }
  return 0;
}

int ArqLcdCpp::lcdReverse(int value) {
  return simple(0x02, "ArqLcdCpp.lcdReverse", true, {value});
}

int ArqLcdCpp::lcdBacklight(int value) {
  return simple(0x03, "ArqLcdCpp.lcdBacklight", false, {value});
}

int ArqLcdCpp::lcdGrayCtrl(int value) {
  return simple(0x04, "ArqLcdCpp.lcdGrayCtrl", true, {value});
}

int ArqLcdCpp::lcdVline(int x, int y, int height) {
  return simple(0x05, "ArqLcdCpp.lcdVline", true, {x, y, height});
}

int ArqLcdCpp::lcdHline(int x, int y, int width) {
  return simple(0x06, "ArqLcdCpp.lcdHline", true, {x, y, width});
}

int ArqLcdCpp::lcdString(int x, int y, const char* text) {
  constexpr const char* tag = "ArqLcdCpp.lcdString";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // Counts bytes up to the first zero byte, not characters. A common Chinese character takes 3
  // bytes in UTF-8 but 2 in GB18030, so two of them give a length of 4. A null text is sent with
  // length 0.
  const int length = text ? static_cast<int>(std::strlen(text)) : 0;
  t->setArqTimeOut();
  t->write(x);
  t->write(y);
  t->appendParameterDec2Bcd(length, 2);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(text), length);
  if (exchange(kLcdType, 0x07, *t, tag) < 0) return -1;
  return t->getFrameRespond() == 0 ? 0 : -2;
}

int ArqLcdCpp::lcdImg(int x, int y, int width, int height, const std::uint8_t* image,
                      int imageLength) {
  constexpr const char* tag = "ArqLcdCpp.lcdImg";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // A null image or a length that isn't positive becomes 0, so the header is still sent, with no
  // image bytes after it.
  const int length = image && imageLength > 0 ? imageLength : 0;
  t->setArqTimeOut();
  t->write(x);
  t->write(y);
  t->write(width);
  t->write(height);
  t->appendParameterDec2Bcd(length, 2);
  t->appendParameter(image, length);
  if (exchange(kLcdType, 0x08, *t, tag) < 0) return -1;
  return t->getFrameRespond() == 0 ? 0 : -2;
}

int ArqLcdCpp::lcdShowDialog(int titleX, const char* title, int line1X, const char* line1,
                             int line2X, const char* line2, int line3X, const char* line3) {
  constexpr const char* tag = "ArqLcdCpp.lcdShowDialog";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  const std::pair<int, const char*> entries[] = {
      {titleX, title}, {line1X, line1}, {line2X, line2}, {line3X, line3}};
  // All four entries are written in this fixed order, absent ones with length 0. They carry no
  // number of their own, so leaving one out would shift the following texts to the wrong line.
  for (const auto& [x, text] : entries) {
    const int length = text ? static_cast<int>(std::strlen(text) % 256) : 0;
    t->write(x);
    // The length written is also the number of bytes appended, and the two must agree for the next
    // entry to be found.
    t->write(length);
    t->appendParameter(reinterpret_cast<const std::uint8_t*>(text), length);
  }
  if (exchange(kLcdType, 0x09, *t, tag) < 0) return -1;
  return t->getFrameRespond() == 0 ? 0 : -2;
}

int ArqLcdCpp::lcdShowDesk() {
  constexpr const char* tag = "ArqLcdCpp.lcdShowDesk";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  // The result depends on the exchange alone; the response code is not consulted.
  const int ret = sendRecvMessage(kLcdType, 0x0A, t.get());
  if (ret < 0) {
    Log::e(tag, "IO Error! ret %d", ret);
    return -1;
  }
  return 0;
}

// ---- ArqLcd ----

ArqLcd::ArqLcd(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqLcdCpp>(arqInstallGroup(transmit))) {}

ArqLcd::~ArqLcd() = default;

int ArqLcd::lcdClear() { return pCppObj->lcdClear(); }
int ArqLcd::lcdReverse(int value) { return pCppObj->lcdReverse(value); }
int ArqLcd::lcdBacklight(int value) { return pCppObj->lcdBacklight(value); }
int ArqLcd::lcdGrayCtrl(int value) { return pCppObj->lcdGrayCtrl(value); }
int ArqLcd::lcdVline(int x, int withY, int withH) { return pCppObj->lcdVline(x, withY, withH); }
int ArqLcd::lcdHline(int x, int withY, int withW) { return pCppObj->lcdHline(x, withY, withW); }

int ArqLcd::lcdString(int x, int withY, const std::string& withString) {
  // The conversion gives no value for text that isn't valid UTF-8, and the call then ends before
  // anything is sent.
  const auto text = platform::encoding::toGB18030(withString);
  if (!text) {
    Log::e("ArqLcd.lcdString", "Bad args: the text is not UTF-8.");
    return -2;
  }
  return pCppObj->lcdString(x, withY, text->c_str());
}

int ArqLcd::lcdImg(int x, int withY, int withW, int withH,
                   const platform::bytes::Bytes& withImageData) {
  return pCppObj->lcdImg(x, withY, withW, withH, withImageData.data(),
                         static_cast<int>(withImageData.size()));
}

int ArqLcd::lcdShowDialog(const MposDialogContent& content) {
  // The converted texts live in this array until the call at the end has returned, because only
  // pointers into them are passed on.
  std::optional<std::string> texts[4];
  const std::optional<std::string>* sources[4] = {&content.title, &content.line1, &content.line2,
                                                  &content.line3};
  for (int i = 0; i < 4; ++i) {
    // An absent text is skipped and stays absent, so an empty slot after the conversion below can
    // only mean that it failed. One bad text refuses the whole dialog before anything is sent.
    if (!*sources[i]) continue;
    texts[i] = platform::encoding::toGB18030(**sources[i]);
    if (!texts[i]) {
      Log::e("ArqLcd.lcdShowDialog", "Bad args: a text is not UTF-8.");
      return -2;
    }
  }
  // Takes the text by reference: a copy would be destroyed on return and leave the pointer
  // dangling.
  const auto bytesOf = [](const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
  };
  return pCppObj->lcdShowDialog(content.titleX, bytesOf(texts[0]), content.line1X,
                                bytesOf(texts[1]), content.line2X, bytesOf(texts[2]),
                                content.line3X, bytesOf(texts[3]));
}

int ArqLcd::lcdShowDesk() { return pCppObj->lcdShowDesk(); }
