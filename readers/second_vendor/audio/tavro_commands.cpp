/*
 * Builds the reader's commands as hex text; sending them is left to the caller. A builder collects
 * its parameters in a CommandData, in the order the reader expects, and commandString puts the
 * six-byte header in front. Data that does not fit is remembered by CommandData and turns into an
 * empty optional in commandString, so callers must check the result. The file also splits print
 * text into packages and translates the reader's status codes into messages.
 */
#include "readers/second_vendor/audio/tavro_commands.h"

#include <algorithm>
#include <map>

#include "platform/foundation/date_format.h"
#include "platform/foundation/encoding.h"
#include "readers/second_vendor/audio/transactioninfo.h"

namespace tavro {

namespace {

// The part of a block a length argument names.
ByteView leading(ByteView block, int length) {
  // A zero or negative length gives an empty view, and one beyond the block is cut to it: length 8
  // on a 5-byte block gives 5 bytes. The builders can therefore pass on a caller's length without
  // reading past the end.
  const std::size_t n = length <= 0 ? 0 : std::min(block.size(), static_cast<std::size_t>(length));
  return block.first(n);
}

// Packs two decimal digits into one byte: 59 becomes (5 << 4) | 9 = 0x59. Meant for 0 to 99; a
// hundreds digit is dropped.
std::uint8_t bcd(int value) { return static_cast<std::uint8_t>(((value / 10 % 10) << 4) | (value % 10)); }

}  // namespace

// Keeps the low 8 bits, so 300 would go out as 0x2C.
CommandData& CommandData::byte(int value) {
  data_.push_back(static_cast<std::uint8_t>(value & 0xFF));
  return *this;
}

// Adds the bytes with no length in front. The reader can find their end only from a fixed width or
// from the payload length in the header, unlike with block below.
CommandData& CommandData::bytes(ByteView block, int length) {
  ByteView part = leading(block, length);
  data_.insert(data_.end(), part.begin(), part.end());
  return *this;
}

CommandData& CommandData::block(ByteView block, int length) {
  ByteView part = leading(block, length);
  // The length has to fit in one byte. A larger part adds nothing and marks the whole command as
  // unfit, so a chain of calls can run on and commandString refuses the result. An empty part
  // still writes its zero length, which keeps the fields after it in place.
  if (part.size() > 0xFF) {
    fits_ = false;
    return *this;
  }
  data_.push_back(static_cast<std::uint8_t>(part.size()));
  data_.insert(data_.end(), part.begin(), part.end());
  return *this;
}

std::optional<std::string> commandString(unsigned commandClass, unsigned sub, int timeout,
                                         const CommandData& data) {
  const std::size_t n = data.data().size();
  if (!data.fits() || 6 + n > kCommandWorkArea) return std::nullopt;
  // Header: class (high byte first), sub-command, timeout, payload length (high byte first).
  // Request_GetCardNo(30) has no payload and gives 00 03 00 1E 00 00.
  Bytes command = {static_cast<std::uint8_t>(commandClass >> 8), static_cast<std::uint8_t>(commandClass),
                   static_cast<std::uint8_t>(sub), static_cast<std::uint8_t>(timeout & 0xFF),
                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  command.insert(command.end(), data.data().begin(), data.data().end());
  return bytesToHex(command);
}

std::array<std::uint8_t, 8> fold8(ByteView data) {
  std::array<std::uint8_t, 8> out{};
  // XORs the data in 8-byte columns: of 10 bytes, the ninth goes onto the first and the tenth onto
  // the second, the same as padding with zeros. Empty data would give eight zeros, which is why
  // the MAC builders test for it first.
  for (std::size_t i = 0; i < data.size(); ++i) out[i % 8] ^= data[i];
  return out;
}

std::string statusText(int status) {
  static const std::map<int, std::string> texts = {
      {0x00, ""},
      {0x01, "通信超时"},
      {0x02, "PSAM卡认证失败"},
      {0x03, "Psam卡上电失败或者不存在"},
      {0x04, "刷卡器硬件暂不支持该命令！"},
      {0x0A, "用户退出"},
      {0x0B, "MAC校验失败"},
      {0x0C, "终端加密失败"},
      {0x0E, "用户按了取消健"},
      {0x0F, "Psam卡状态异常"},
      {0x20, "不匹配的主命令码"},
      {0x21, "不匹配的子命令码"},
      {0x40, "打印机缺纸!"},
      {0x42, "没有打印机"},
      {0x50, "获取电池电量失败"},
      {0x80, "数据接收正确"},
      {0xE0, "重传数据无效"},
      {0xE1, "终端设置待机信息失败"},
      {0xF0, "不识别的包头"},
      {0xF1, "不识别的主命令码"},
      {0xF2, "不识别的子命令码!"},
      {0xF3, "该版本不支持此指令"},
      {0xF4, "随机数长度错误!"},
      {0xF5, "不支持的部件"},
      {0xF6, "不支持的模式"},
      {0xF7, "数据域长度错误!"},
      {0xFC, "数据域内容错误!"},
      {0xFD, "终端ID错误"},
      {0xFE, "MAC_TK校验失败"},
      {0xFF, "校验和错误"},
  };
  auto it = texts.find(status);
  // A code missing from the table gets the general "unknown error" text, so a non-zero status does
  // not come back as an empty message.
  return it == texts.end() ? "未知错误" : it->second;
}

// A package is a count of lines, then for each line a format byte, a text length and the text. Any
// refusal clears the packages already made, so a caller gets the whole print or none of it.
PrintPackages printPackages(const std::vector<std::string>& lines) {
  constexpr std::size_t kLineLimit = 200;
  constexpr std::size_t kPackageLimit = 200;
  constexpr std::size_t kTextLimit = 1500;
  PrintPackages out;
  Bytes package = {0};
  std::size_t text = 0;
  for (const auto& line : lines) {
    auto encoded = platform::encoding::toGB18030(line);
    // The limit covers the two format characters as well, so a line's text has at most 198 bytes
    // and its length fits in one byte.
    if (!encoded || encoded->size() > kLineLimit) {
      out.lineRefused = true;
      out.packages.clear();
      return out;
    }
    const ByteView bytes = platform::bytes::view(*encoded);
    // The first two bytes give the line's format byte (a missing one counts
    // as 0); the rest is its text.
    const std::uint8_t first = bytes.size() > 0 ? bytes[0] : 0;
    // The low halves of the two characters make the format byte: '1' and '2' (0x31, 0x32) give
    // 0x12.
    const std::uint8_t second = bytes.size() > 1 ? bytes[1] : 0;
    const ByteView rest = bytes.size() > 2 ? bytes.subspan(2) : ByteView{};
    package[0] = static_cast<std::uint8_t>(package[0] + 1);
    package.push_back(static_cast<std::uint8_t>(((first & 0x0F) << 4) | (second & 0x0F)));
    package.push_back(static_cast<std::uint8_t>(rest.size()));
    package.insert(package.end(), rest.begin(), rest.end());
    // Counts text bytes only; format and length bytes do not count towards the 1500 tested after
    // the loop.
    text += rest.size();
    // Tested after the line went in, so lines are never split and a package may pass 200: one of
    // exactly 200 bytes can still take 2 + 198 and reach 400.
    if (package.size() > kPackageLimit) {
      out.packages.push_back(std::move(package));
      package = {0};
    }
  }
  if (text > kTextLimit) {
    out.textTooLong = true;
    out.packages.clear();
    return out;
  }
  // The last package is added even when it holds no line, so an empty input gives one package with
  // a lone zero count.
  out.packages.push_back(std::move(package));
  return out;
}

using Text = TavroCommandStrings::Text;

// ---- Class 0x0002 ----

Text TavroCommandStrings::Request_GetKsn() { return commandString(kClassCard, 0x00, 3, {}); }

// The same command as Request_GetKsn, but with timeout 0 in the header instead of 3.
Text TavroCommandStrings::f2f_getksn() { return commandString(kClassCard, 0x00, 0, {}); }

Text TavroCommandStrings::Request_GetRandom(int randomLength) {
  return commandString(kClassCard, 0x02, 4, CommandData().byte(randomLength));
}

Text TavroCommandStrings::startDetector(int mode, ByteView random, int randomLen, ByteView data, int datalen,
                                        int time) {
  // Both blocks carry their length. With 3 random and 8 data bytes the payload is 1 + 4 + 9 = 14
  // bytes, so the header's length is 00 0E.
  return commandString(kClassCard, 0x03, time,
                       CommandData().byte(mode).block(random, randomLen).block(data, datalen));
}

Text TavroCommandStrings::f2f_getMiWenCiKa(int mode, int tiemout, int randLen, ByteView rand, int fjLen,
                                           ByteView fjData) {
  // The same bytes as startDetector; only the parameters come in another order, with each length
  // ahead of its block.
  return commandString(kClassCard, 0x03, tiemout,
                       CommandData().byte(mode).block(rand, randLen).block(fjData, fjLen));
}

Text TavroCommandStrings::Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom,
                                          int ParameterRandomLen, ByteView data, int dataLen) {
  // The data goes last and without a length of its own, so it is not held to 255 bytes; the
  // header's payload length marks its end.
  return commandString(
      kClassCard, 0x04, TimeOut,
      CommandData().byte(Mode).byte(keyIndex).block(ParameterRandom, ParameterRandomLen).bytes(data, dataLen));
}

Text TavroCommandStrings::Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random,
                                         int randomLen, ByteView panData, int pandDataLen, int time) {
  CommandData d;
  d.byte(mode).byte(keyIndex).block(cash, cashLen).block(random, randomLen);
  // This field has a fixed width of 8 bytes and no length. Anything but a full 8 bytes is replaced
  // by zeros so that the payload keeps its shape.
  if (pandDataLen == 8 && panData.size() >= 8) {
    d.bytes(panData, 8);
  } else {
    const std::uint8_t zeros[8] = {};
    d.bytes(zeros);
  }
  return commandString(kClassCard, 0x05, time, d);
}

Text TavroCommandStrings::Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data,
                                         int dataLen) {
  CommandData d;
  // The 0x00 after the mode asks for a MAC to be calculated; the builders that send a MAC along
  // put 0x01 there.
  d.byte(mode).byte(0x00).byte(keyIndex).block(random, randomLen);
  ByteView part = leading(data, dataLen);
  // The reader gets the 8-byte fold, not the data itself. With no data the fold is left out
  // altogether rather than sent as zeros.
  if (!part.empty()) d.bytes(fold8(part));
  return commandString(kClassCard, 0x06, 4, d);
}

std::optional<CheckMacCommand> TavroCommandStrings::Request_CheckMac(int mode, int keyIndex, ByteView random,
                                                                     int randomLen, ByteView data, int dataLen) {
  CheckMacCommand out;
  ByteView part = leading(data, dataLen);
  // Sends the same command as Request_GetMac and leaves the comparison with expectedMac to the
  // caller. Of 20 bytes, the first 12 are folded and bytes 13 to 16 are expected back. Below 12
  // bytes nothing is split off and all of it is folded.
  if (part.size() >= 12) {
    // The last 8 bytes carry the MAC: its first 4 are what the reader must
    // answer, and they stay out of the fold.
    ByteView mac = part.last(8);
    out.expectedMac = std::array<std::uint8_t, 4>{mac[0], mac[1], mac[2], mac[3]};
    part = part.first(part.size() - 8);
  }
  CommandData d;
  d.byte(mode).byte(0x00).byte(keyIndex).block(random, randomLen);
  if (!part.empty()) d.bytes(fold8(part));
  auto command = commandString(kClassCard, 0x06, 4, d);
  if (!command) return std::nullopt;
  out.command = *command;
  return out;
}

Text TavroCommandStrings::Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data,
                                            int dataLen, ByteView mac, int maclen) {
  CommandData d;
  d.byte(mode).byte(0x01).byte(keyIndex).block(random, randomLen);
  ByteView part = leading(data, dataLen);
  // Fold and MAC go together: without data neither is sent.
  if (!part.empty()) {
    d.bytes(fold8(part));
    // The first 8 bytes of the MAC, zeros where it is shorter.
    std::uint8_t first[8] = {};
    // The cap at 8 keeps the copy within the array, whatever maclen says.
    ByteView given = leading(mac, std::min(maclen, 8));
    std::copy(given.begin(), given.end(), first);
    d.bytes(first);
  }
  return commandString(kClassCard, 0x06, 4, d);
}

Text TavroCommandStrings::Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen,
                                             ByteView data, int dataLen, ByteView mac, int maclen) {
  CommandData d;
  d.byte(mode).byte(0x01).byte(keyIndex).block(random, randomLen);
  ByteView part = leading(data, dataLen);
  if (!part.empty()) d.bytes(fold8(part));
  // Unlike Request_CheckMac2, the MAC goes out in its given length without padding, and also when
  // there is no data.
  d.bytes(mac, maclen);
  return commandString(kClassCard, 0x06, 4, d);
}

Text TavroCommandStrings::Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time) {
  return commandString(kClassCard, 0x07, time, CommandData().byte(mode).byte(keyIndex).block(random, randomLen));
}

namespace {

// The payload shared by sub-commands 0x08 and 0x88; a change here alters both.
Text tavroConsumption(unsigned sub, int mode, ByteView random, int randomLen, ByteView cash, int cashLen,
                      ByteView appendData, int appendDataLen, int time) {
  return commandString(
      kClassCard, sub, time,
      CommandData().byte(mode).block(random, randomLen).block(cash, cashLen).block(appendData, appendDataLen));
}

}  // namespace

Text TavroCommandStrings::Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash,
                                          int cashLen, ByteView appendData, int appendDataLen, int time) {
  return tavroConsumption(0x08, mode, ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                          appendDataLen, time);
}

Text TavroCommandStrings::Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey,
                                           int MacKeyLen, ByteView DesKey, int DesKeyLen) {
  struct Key {
    int tag;
    ByteView bytes;
  };
  const Key keys[] = {{1, leading(PinKey, PinKeyLen)}, {2, leading(MacKey, MacKeyLen)}, {3, leading(DesKey, DesKeyLen)}};
  CommandData d;
  int given = 0;
  // The count stands ahead of the keys, so they are counted in a pass of their own. With the MAC
  // key empty the payload has count 2 and the tags 1 and 3; the tags tell the reader which key was
  // left out.
  for (const auto& k : keys) given += k.bytes.empty() ? 0 : 1;
  d.byte(mode).byte(given);
  for (const auto& k : keys) {
    if (!k.bytes.empty()) d.byte(k.tag).block(k.bytes, static_cast<int>(k.bytes.size()));
  }
  return commandString(kClassCard, 0x10, 4, d);
}

Text TavroCommandStrings::Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen) {
  return commandString(kClassCard, 0x11, 4, CommandData().block(vendor, vendorLen).block(terid, teridLen));
}

Text TavroCommandStrings::Request_VT() { return commandString(kClassCard, 0x12, 4, {}); }

// The reply to this command reaches AudioTavro as kind "0280", which settles the reader type
// there.
Text TavroCommandStrings::Request_GetExtKsn() { return commandString(kClassCard, 0x80, 4, {}); }

Text TavroCommandStrings::Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random,
                                        int randomLen, ByteView title, int titleLen) {
  // The input limits and the key index go in the payload, while the timeout travels in the header.
  return commandString(kClassCard, 0x87, timeout,
                       CommandData().byte(mode).byte(min).byte(max).byte(keyindex).block(random, randomLen).block(
                           title, titleLen));
}

Text TavroCommandStrings::Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen,
                                             ByteView cash, int cashLen, ByteView appendData, int appendDataLen,
                                             int time) {
  return tavroConsumption(0x88, mode, ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                          appendDataLen, time);
}

Text TavroCommandStrings::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                                 int CtrlMode, ByteView ParameterRandom, int ParameterRandomLen,
                                                 ByteView cash, int cashLen, ByteView appendData,
                                                 int appendDataLen, int time) {
  // CtrlMode comes second on the wire although it is the fifth parameter; the three key indexes
  // follow it. The reply is what AudioTavro handles as kind "0293".
  return commandString(kClassCard, 0x93, time,
                       CommandData()
                           .byte(mode)
                           .byte(CtrlMode)
                           .byte(PINKeyIndex)
                           .byte(DESKeyInex)
                           .byte(MACKeyIndex)
                           .block(ParameterRandom, ParameterRandomLen)
                           .block(cash, cashLen)
                           .block(appendData, appendDataLen));
}

Text TavroCommandStrings::stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                         const std::array<std::uint8_t, 4>& CtrlMode, ByteView ParameterRandom,
                                         int ParameterRandomLen, ByteView cash, int cashLen, ByteView appendData,
                                         int appendDataLen, int time, const Transactioninfo& transactioninfo,
                                         platform::TimeInterval now) {
  const platform::CalendarFields at = platform::calendarFields(now);
  // The year takes two bytes: 2030 gives 0x20 and 0x30. The other five fields take one byte each,
  // seven in all, and go out with no length.
  const std::uint8_t when[7] = {bcd(at.year / 100), bcd(at.year % 100), bcd(at.month), bcd(at.day),
                                bcd(at.hour),       bcd(at.minute),     bcd(at.second)};
  // The TLVs without the count in front of them.
  const Bytes tlvs = hexToBytes(std::string_view(transactioninfo.getString()).substr(2));
  // The TLVs were cut after the first two hex digits, so getString must return at least two
  // characters or substr throws. They are added raw, without a length, between two blocks that
  // have one.
  CommandData d;
  d.byte(mode)
      .bytes(CtrlMode)
      .bytes(when)
      .byte(PINKeyIndex)
      .byte(DESKeyInex)
      .byte(MACKeyIndex)
      .block(ParameterRandom, ParameterRandomLen)
      .block(cash, cashLen)
      .bytes(tlvs)
      .block(appendData, appendDataLen);
  return commandString(kClassCard, 0xA0, time, d);
}

Text TavroCommandStrings::Request_ThroughOrders(int orders, int OrdersIndex, ByteView OrdersData, int OrdersLegth,
                                                int TimeOut) {
  // Passes the caller's bytes through unchanged behind the two order bytes, with no length of
  // their own.
  return commandString(kClassCard, 0xFF, TimeOut,
                       CommandData().byte(orders).byte(OrdersIndex).bytes(OrdersData, OrdersLegth));
}

// ---- Class 0x0003 ----

Text TavroCommandStrings::Request_GetCardNo(int timeout) {
  // Class 0x0003 with sub-command 0x00 is answered as kind "0300", where AudioTavro looks for the
  // card number.
  return commandString(kClassCardNumber, 0x00, timeout, {});
}

Text TavroCommandStrings::Request_GetTrackPlaintext(int timeout) {
  return commandString(kClassCardNumber, 0x01, timeout, {});
}

// ---- Class 0x0009 ----

Text TavroCommandStrings::Request_Exit() { return commandString(kClassTerminal, 0x07, 4, {}); }

Text TavroCommandStrings::Request_BatLevel() { return commandString(kClassTerminal, 0x08, 4, {}); }

Text TavroCommandStrings::Request_ReTrans() { return commandString(kClassTerminal, 0x09, 4, {}); }

Text TavroCommandStrings::getTerminalType() { return commandString(kClassTerminal, 0x1B, 3, {}); }

Text TavroCommandStrings::UpdateTerminalParameters(int parameters, int pageNum, ByteView data, int dataLen,
                                                   int time) {
  return commandString(kClassTerminal, 0x22, time, CommandData().byte(parameters).byte(pageNum).bytes(data, dataLen));
}

Text TavroCommandStrings::secondIssuance(int issuance, ByteView data, int dataLength, int time) {
  // The issuance number is 16 bits, high byte first: 0x0102 goes out as 01 02.
  return commandString(kClassTerminal, 0x23, time,
                       CommandData().byte(issuance >> 8).byte(issuance).bytes(data, dataLength));
}

// ---- Class 0x000B ----

Text TavroCommandStrings::Request_PrtState() { return commandString(kClassPrinter, 0x00, 4, {}); }

Text TavroCommandStrings::Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen) {
  // Package number and total share one byte, four bits each: package 2 with a total of 3 gives
  // 0x23. Values above 15 lose their upper bits.
  return commandString(kClassPrinter, 0x01, 25,
                       CommandData().byte(((package & 0x0F) << 4) | (totalPackage & 0x0F)).byte(count).bytes(
                           data, dataLen));
}

Text TavroCommandStrings::cashboxControl(int timeout) { return commandString(kClassPrinter, 0x02, timeout, {}); }

// ---- Class 0x000D ----

Text TavroCommandStrings::display(const std::string& text, int timer) {
  auto encoded = platform::encoding::toGB18030(text);
  // Text that cannot be encoded as GB18030 gives no command at all, rather than a display with
  // parts missing.
  if (!encoded) return std::nullopt;
  return commandString(kClassDisplay, 0x00, timer, CommandData().bytes(platform::bytes::view(*encoded)));
}

}  // namespace tavro
