// The Tavro readers' command set. A command string is hex text: the command
// class (2 bytes, big-endian), the sub-command, the time-out in seconds, the
// data length (2 bytes, big-endian) and the data. Every one-byte field is
// two digits. "len, x" in the layouts is one length byte and that many
// bytes of x.
//
// The builders answer the command string, or nothing when it cannot be
// built: a "len, x" block of more than 255 bytes, or a command longer than
// the 508-byte work area. Lengths given beside a byte block count what of
// it is sent; a negative one counts as 0 and one beyond the block as the
// block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "readers/second_vendor/audio/tavro_hex.h"

class Transactioninfo;

namespace tavro {

// A command with its header never exceeds this many bytes.
inline constexpr std::size_t kCommandWorkArea = 508;

// The command classes.
inline constexpr unsigned kClassCard = 0x0002;
inline constexpr unsigned kClassCardNumber = 0x0003;
inline constexpr unsigned kClassTerminal = 0x0009;
inline constexpr unsigned kClassPrinter = 0x000B;
inline constexpr unsigned kClassDisplay = 0x000D;

// The data of a command as it is assembled.
class CommandData {
 public:
  // One byte: the value's low 8 bits.
  CommandData& byte(int value);
  // `length` bytes of the block, no length byte.
  CommandData& bytes(ByteView block, int length);
  CommandData& bytes(ByteView block) { return bytes(block, static_cast<int>(block.size())); }
  // A length byte and `length` bytes of the block.
  CommandData& block(ByteView block, int length);
  bool fits() const { return fits_; }
  const Bytes& data() const { return data_; }

 private:
  Bytes data_;
  bool fits_ = true;
};

// The command string of class, sub-command, time-out and data.
std::optional<std::string> commandString(unsigned commandClass, unsigned sub, int timeout,
                                         const CommandData& data);

// The 8-byte fold of a data block: zero-padded to whole 8-byte blocks, the
// blocks combined by XOR.
std::array<std::uint8_t, 8> fold8(ByteView data);

// The text of a reply status: "" for 0, "未知错误" for a code without a
// text of its own.
std::string statusText(int status);

// A MAC-check command and the MAC the reply is expected to carry.
struct CheckMacCommand {
  std::string command;
  std::optional<std::array<std::uint8_t, 4>> expectedMac;
};

// A receipt cut into the print command's packages: each line in GB 18030
// becomes an entry (a format byte from the low nibbles of its first two
// bytes, the length of the rest, the rest); a package starts with its entry
// count and closes once it is over 200 bytes.
struct PrintPackages {
  std::vector<Bytes> packages;  // none when refused
  bool lineRefused = false;     // a line over 200 bytes, or text that is not UTF-8
  bool textTooLong = false;     // more than 1500 bytes of text in all
};
PrintPackages printPackages(const std::vector<std::string>& lines);

// The builders of every command, named as the command APIs name them. The
// link state a command records (Request_GetKsn's flag, the modes of the card
// commands) is the sending API's business.
struct TavroCommandStrings {
  using Text = std::optional<std::string>;

  // ---- Class 0x0002 ----
  static Text Request_GetKsn();
  static Text f2f_getksn();
  static Text Request_GetRandom(int randomLength);
  static Text startDetector(int mode, ByteView random, int randomLen, ByteView data, int datalen, int time);
  static Text f2f_getMiWenCiKa(int mode, int tiemout, int randLen, ByteView rand, int fjLen, ByteView fjData);
  static Text Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom, int ParameterRandomLen,
                              ByteView data, int dataLen);
  static Text Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random, int randomLen,
                             ByteView panData, int pandDataLen, int time);
  static Text Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen);
  static std::optional<CheckMacCommand> Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen,
                                                         ByteView data, int dataLen);
  static Text Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                                ByteView mac, int maclen);
  static Text Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                                 ByteView mac, int maclen);
  static Text Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time);
  static Text Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                              ByteView appendData, int appendDataLen, int time);
  static Text Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey, int MacKeyLen,
                               ByteView DesKey, int DesKeyLen);
  static Text Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen);
  static Text Request_VT();
  static Text Request_GetExtKsn();
  static Text Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random, int randomLen,
                            ByteView title, int titleLen);
  static Text Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash,
                                 int cashLen, ByteView appendData, int appendDataLen, int time);
  static Text Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                                     ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                                     ByteView appendData, int appendDataLen, int time);
  // The date and time of `now` in the device's zone go in as 7 BCD bytes.
  static Text stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                             const std::array<std::uint8_t, 4>& CtrlMode, ByteView ParameterRandom,
                             int ParameterRandomLen, ByteView cash, int cashLen, ByteView appendData,
                             int appendDataLen, int time, const Transactioninfo& transactioninfo,
                             platform::TimeInterval now);
  static Text Request_ThroughOrders(int orders, int OrdersIndex, ByteView OrdersData, int OrdersLegth, int TimeOut);

  // ---- Class 0x0003 ----
  static Text Request_GetCardNo(int timeout);
  static Text Request_GetTrackPlaintext(int timeout);

  // ---- Class 0x0009 ----
  static Text Request_Exit();
  static Text Request_BatLevel();
  static Text Request_ReTrans();
  static Text getTerminalType();
  static Text UpdateTerminalParameters(int parameters, int pageNum, ByteView data, int dataLen, int time);
  // The two bytes of `issuance` (big-endian), then the data: the length
  // field counts dataLength + 2.
  static Text secondIssuance(int issuance, ByteView data, int dataLength, int time);

  // ---- Class 0x000B ----
  static Text Request_PrtState();
  // The package number (high nibble) and total (low nibble) in one byte,
  // the copies, the package.
  static Text Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen);
  static Text cashboxControl(int timeout);

  // ---- Class 0x000D ----
  // The text in GB 18030; nothing for text that is not UTF-8.
  static Text display(const std::string& text, int timer);
};

}  // namespace tavro
