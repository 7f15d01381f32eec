// The records that carry the EMV kernel's data between the phone and the
// terminal: EmvParam (the parameters of one pass, sent with the start
// command), EmvReturn (the pass's outcome, read from its answer) and
// EmvConfig (the terminal's EMV configuration). Plain values; numbers go as
// packed BCD, most significant digits first, digits above a field's width
// dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

// The byte sent for each transaction type (the index, 0 to 32).
inline constexpr std::array<std::uint8_t, 33> TransTypeTable = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0-9
    0x0C, 0x01, 0x02, 0x21, 0x22, 0x23, 0x24, 0x0A, 0x25, 0x26,  // 10-19
    0x27, 0x01, 0x02, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,  // 20-29
    0x0A, 0x38, 0x27,                                            // 30-32
};

class EmvParam {
 public:
  static constexpr int kMaxField55 = 512;
  static constexpr int kFixedLength = 34;  // without field 55 and the PIN parameter

  // 0 is refused (-1, the field unchanged); any other value is stored (0).
  int setTransMode(int mode);
  int setTransEmvSeq(int sequence);
  int setTransReqAmt(int setting);
  int setRfTransId(int id);
  int setTransOnlineResult(int result);
  // An index of TransTypeTable other than 0 (0 is the default); -1 for 0
  // and for a type outside 0 to 32.
  int setTransType(int type);

  void setForceOnline(bool value) { forceOnline_ = value; }
  void setAccounSel(bool value) { accountSelection_ = value; }
  // In yuan; sent to the nearest fen.
  void setCash(double amount) { cash_ = amount; }
  void setPinAlgorithm(int algorithm) { pinAlgorithm_ = algorithm; }

  // The two bytes at `offset`: 0; -1 when they are not there.
  int setAuthRespCode(platform::bytes::ByteView bytes, int offset);
  // `length` bytes (0 to 512) from `offset` of the bytes given: 0; -1 when
  // they lie outside the bytes, which may hold zero bytes.
  int setRecvField55(platform::bytes::ByteView bytes, int offset, int length);
  // A copy of the bytes: 0; -1 when `length` bytes are not there.
  int setPinParam(const std::uint8_t* bytes, int length);

  // Writes the record at buffer[offset] (the buffer grows to hold it) and
  // returns the count: 34 + the field 55 length + the PIN parameter's.
  int outEmvParam(platform::bytes::Bytes& buffer, int offset) const;

 private:
  static int storeNonZero(int& field, int value);

  int transMode_ = 0;
  int transType_ = 0;
  int transEmvSeq_ = 8;
  int transReqAmt_ = 0;
  int rfTransId_ = 0;
  bool forceOnline_ = false;
  bool accountSelection_ = false;
  double cash_ = 0.0;
  double secondCash_ = 0.0;
  std::array<std::uint8_t, 7> sevenBytes_{};
  std::array<std::uint8_t, 2> authRespCode_{};
  int transOnlineResult_ = 0;
  int field55Length_ = 0;
  std::array<std::uint8_t, kMaxField55> field55_{};
  int pinAlgorithm_ = 0;
  platform::bytes::Bytes pinParam_;
};

class EmvReturn {
 public:
  static constexpr int kMaxData = 512;

  int getTransRet() const { return transRet_; }
  int getResult() const { return result_; }
  int isPinExist() const { return pinExists_ ? 1 : 0; }
  // The 8 bytes of the PIN block.
  const std::uint8_t* getPin() const { return pin_.data(); }

  // Reads a start answer at buffer[offset]: two bytes standing for the
  // response code, the transaction return and the result (each as 8 BCD
  // digits of the value + 10,000), three flags, the PIN flag, the 8-byte PIN
  // block when the flag is set, the data's 2-byte BCD length D and D bytes.
  // Returns the bytes consumed, the leading two included. A non-zero
  // leading pair sets the transaction return to -1 and consumes 0. -1,
  // leaving the record as it was, for an answer that ends early or a D
  // above 512.
  int inEmvReturn(platform::bytes::ByteView buffer, int offset);

 private:
  int transRet_ = 0;
  int result_ = -1;
  std::array<bool, 3> flags_{};
  bool pinExists_ = false;
  std::array<std::uint8_t, 8> pin_{};
  int dataLength_ = 0;
  std::array<std::uint8_t, kMaxData> data_{};
};

class EmvConfig {
 public:
  static constexpr int kMaxDol = 128;  // bytes of the DDOL and the TDOL
  static constexpr int kTerminalIdLength = 8;
  static constexpr int kMerchantIdLength = 15;
  static constexpr int kMaxMerchantName = 20;
  static constexpr int kIfdSerialLength = 8;
  static constexpr int kFixedLength = 80;  // without the DOLs and the name

  // 0 is refused (-1); any other value is stored. 48 to 53 go as one bit of
  // the first byte (0x01 to 0x20), any other as 0.
  int setStatus(int status);
  void setEcIndicator(bool value) { ecIndicator_ = value; }
  void setSmIndicator(bool value) { smIndicator_ = value; }
  void setStatusCheck(bool value) { statusCheck_ = value; }
  void setTransRefConv(std::int64_t value) { transRefConv_ = value; }
  void setAcqId(std::int64_t value) { acqId_ = value; }
  void setType(std::uint8_t value) { type_ = value; }
  void setTransCurrCode(int value) { transCurrCode_ = value; }
  void setTransCurrExp(int value) { transCurrExp_ = value; }
  void setTransRefCurrCode(int value) { transRefCurrCode_ = value; }
  void setTransRefCurrExp(int value) { transRefCurrExp_ = value; }
  void setTermCountryCode(int value) { termCountryCode_ = value; }
  void setMerCategoryCode(int value) { merCategoryCode_ = value; }
  void setPosEntry(int value) { posEntry_ = value; }
  void setFallbackPosentry(int value) { fallbackPosEntry_ = value; }

  // Hex text of 2 to 256 digits: 0; -1 (the field unchanged) for empty
  // text, an odd count, more digits or a character that is no hex digit.
  int setDefaultDdol(std::string_view hex);
  int setDefaultTdol(std::string_view hex);
  // 1 to 8 bytes, zero-padded: 0; else -1 and the field unchanged.
  int setTerminalId(std::string_view text);
  // 1 to 15 bytes, zero-padded.
  int setMerchantId(std::string_view text);
  // 1 to 20 bytes with their count.
  int setMerchantName(std::string_view text);
  // 1 to 8 bytes, zero-padded.
  int setIfdSerialNum(std::string_view text);

  // Writes the record at buffer[offset] (the buffer grows to hold it) and
  // returns the count: 80 + the DDOL, TDOL and merchant name lengths.
  int outEmvConfig(platform::bytes::Bytes& buffer, int offset) const;

 private:
  static int storeDol(std::string_view hex, std::array<std::uint8_t, kMaxDol>& field, int& length);
  template <std::size_t N>
  static int storePadded(std::string_view text, std::array<std::uint8_t, N>& field);

  int status_ = 48;
  bool ecIndicator_ = true;
  bool smIndicator_ = true;
  std::int64_t transRefConv_ = 0;
  std::uint8_t type_ = 0x22;
  int transCurrCode_ = 156;
  int transCurrExp_ = 2;
  int transRefCurrCode_ = 156;
  int transRefCurrExp_ = 2;
  int termCountryCode_ = 156;
  bool statusCheck_ = true;
  int ddolLength_ = 0;
  std::array<std::uint8_t, kMaxDol> ddol_{};
  int tdolLength_ = 0;
  std::array<std::uint8_t, kMaxDol> tdol_{};
  std::int64_t acqId_ = 0;
  std::array<std::uint8_t, kTerminalIdLength> terminalId_{};
  int merCategoryCode_ = 0;
  std::array<std::uint8_t, kMerchantIdLength> merchantId_{};
  int merchantNameLength_ = 0;
  std::array<std::uint8_t, kMaxMerchantName> merchantName_{};
  std::array<std::uint8_t, kIfdSerialLength> ifdSerialNum_{};
  std::array<std::uint8_t, 7> unnamed1_{};
  std::array<std::uint8_t, 3> unnamed2_{};
  std::array<std::uint8_t, 5> unnamed3_{};
  std::array<std::uint8_t, 4> unnamed4_{};
  int posEntry_ = 5;
  int fallbackPosEntry_ = 128;
};
