/*
 * Converts between stored fields and flat byte records: EmvParam and EmvConfig are written out,
 * EmvReturn is read in. The setters here refuse bad input before changing their field, and the
 * writers rely on that, using stored lengths and the table index unchecked. Variable parts carry a
 * length in front, so whatever follows them has no fixed position. The writers enlarge the
 * caller's buffer when needed and return the record's length, while the reader checks the lengths
 * against its input before it stores the fields they cover.
 */
#include "readers/terminal/arq/emv_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "readers/terminal/arq/arq_converts.h"

namespace {

// An amount in yuan as fen, to the nearest fen (0.29 yuan is 29 fen, though
// 0.29 x 100 is just under 29 as a double); nothing below 0.
std::int64_t emvAmountInFen(double yuan) {
  const double fen = yuan * 100.0;
  if (!(fen > 0)) return 0;  // negative, zero or not a number
  // The cap keeps llround within the 64-bit range, even for an infinite amount.
  return std::llround(std::min(fen, 1e17));
}

// Room for `count` bytes at `offset`; where they start.
std::uint8_t* emvRecordSpace(platform::bytes::Bytes& buffer, int offset, int count) {
  const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(count);
  if (buffer.size() < end) buffer.resize(end);
  // Taken after the resize, which may move the bytes. A buffer that is already long enough keeps
  // its size and whatever lies beyond the record.
  return buffer.data() + offset;
}

}  // namespace

// ---- EmvParam ----

int EmvParam::storeNonZero(int& field, int value) {
  // Zero is refused and the old value stays, so a field once set cannot be put back to 0 this way.
  if (value == 0) return -1;
  field = value;
  return 0;
}

int EmvParam::setTransMode(int mode) { return storeNonZero(transMode_, mode); }
int EmvParam::setTransEmvSeq(int sequence) { return storeNonZero(transEmvSeq_, sequence); }
int EmvParam::setTransReqAmt(int setting) { return storeNonZero(transReqAmt_, setting); }
int EmvParam::setRfTransId(int id) { return storeNonZero(rfTransId_, id); }
int EmvParam::setTransOnlineResult(int result) { return storeNonZero(transOnlineResult_, result); }

int EmvParam::setTransType(int type) {
  // outEmvParam uses the type as an index into TransTypeTable without a check, so the range is
  // enforced here. Type 0 passes this test but is then refused by storeNonZero.
  if (type < 0 || type >= static_cast<int>(TransTypeTable.size())) return -1;
  return storeNonZero(transType_, type);
}

int EmvParam::setAuthRespCode(platform::bytes::ByteView bytes, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) + 2 > bytes.size()) return -1;
  std::memcpy(authRespCode_.data(), bytes.data() + offset, 2);
  return 0;
}

int EmvParam::setRecvField55(platform::bytes::ByteView bytes, int offset, int length) {
  // A length of 0 within a non-empty view is accepted and empties the field; an empty view is
  // refused.
  if (bytes.empty() || offset < 0 || length < 0 || length > kMaxField55 ||
      static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > bytes.size())
    return -1;
  field55Length_ = length;
  std::memcpy(field55_.data(), bytes.data() + offset, static_cast<std::size_t>(length));
  return 0;
}

int EmvParam::setPinParam(const std::uint8_t* bytes, int length) {
  // A null pointer with length 0 is valid and clears the PIN parameters.
  if (length < 0 || (!bytes && length > 0)) return -1;
  pinParam_.assign(bytes, bytes + length);
  return 0;
}

int EmvParam::outEmvParam(platform::bytes::Bytes& buffer, int offset) const {
  if (offset < 0) return 0;
  const int pinLength = static_cast<int>(pinParam_.size());
  // The layout below takes 31 bytes before field 55 and 3 between it and the PIN parameters, so
  // with 10 bytes of the one and 8 of the other the record is 52 bytes long.
  const int count = kFixedLength + field55Length_ + pinLength;
  std::uint8_t* p = emvRecordSpace(buffer, offset, count);
  p[0] = static_cast<std::uint8_t>(transMode_);
  p[1] = TransTypeTable[static_cast<std::size_t>(transType_)];
  p[2] = static_cast<std::uint8_t>(transEmvSeq_);
  p[3] = static_cast<std::uint8_t>(transReqAmt_);
  p[4] = static_cast<std::uint8_t>(rfTransId_);
  p[5] = forceOnline_ ? 1 : 0;
  p[6] = accountSelection_ ? 1 : 0;
  // Six bytes hold twelve digits: 12.34 yuan is 1234 fen, written as 00 00 00 00 12 34.
  ArqConverts::dec2Bcd(emvAmountInFen(cash_), p, 7, 6);
  ArqConverts::dec2Bcd(emvAmountInFen(secondCash_), p, 13, 6);
  std::memcpy(p + 19, sevenBytes_.data(), sevenBytes_.size());
  std::memcpy(p + 26, authRespCode_.data(), authRespCode_.size());
  p[28] = static_cast<std::uint8_t>(transOnlineResult_);
  ArqConverts::dec2Bcd(field55Length_, p, 29, 2);
  std::memcpy(p + 31, field55_.data(), static_cast<std::size_t>(field55Length_));
  // The rest moves with field 55: when that holds 5 bytes, the algorithm byte is at 36 and the PIN
  // length at 37.
  std::uint8_t* tail = p + 31 + field55Length_;
  tail[0] = static_cast<std::uint8_t>(pinAlgorithm_);
  ArqConverts::dec2Bcd(pinLength, tail, 1, 2);
  if (pinLength > 0) std::memcpy(tail + 3, pinParam_.data(), pinParam_.size());
  return count;
}

// ---- EmvReturn ----

int EmvReturn::inEmvReturn(platform::bytes::ByteView buffer, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) + 2 > buffer.size()) return -1;
  const std::uint8_t* in = buffer.data() + offset;
  const std::size_t size = buffer.size() - static_cast<std::size_t>(offset);
  // On a non-zero response code only transRet_ changes. The other fields keep what an earlier
  // record left, so they must not be read as this one's.
  if (in[0] != 0 || in[1] != 0) {
    transRet_ = -1;
    return 0;
  }
  std::size_t at = 14;  // the response code, two numbers, three flags and the PIN flag
  if (size < at) return -1;
  const bool pinExists = in[13] != 0;
  // With the PIN flag set, eight PIN bytes start at 14, which moves the data length from 14 to 22.
  if (pinExists) at += 8;
  if (size < at + 2) return -1;
  const int dataLength = static_cast<int>(ArqConverts::bcd2Dec(in, static_cast<int>(at), 2));
  // The subtraction cannot wrap below zero, because the check above ensured at least `at` + 2
  // bytes.
  if (dataLength > kMaxData || size - at - 2 < static_cast<std::size_t>(dataLength)) return -1;
  // Both numbers travel with 10000 added, which lets them be negative: the digits 00009999 mean
  // -1. They are stored only now, after the length checks, so a truncated record changes nothing.
  transRet_ = static_cast<int>(ArqConverts::bcd2Dec(in, 2, 4) - 10000);
  result_ = static_cast<int>(ArqConverts::bcd2Dec(in, 6, 4) - 10000);
  for (std::size_t i = 0; i < flags_.size(); ++i) flags_[i] = in[10 + i] != 0;
  pinExists_ = pinExists;
  if (pinExists) std::memcpy(pin_.data(), in + 14, pin_.size());
  dataLength_ = dataLength;
  std::memcpy(data_.data(), in + at + 2, static_cast<std::size_t>(dataLength));
  // The bytes used: without a PIN and with 5 data bytes, 14 + 2 + 5 = 21.
  return static_cast<int>(at) + 2 + dataLength;
}

// ---- EmvConfig ----

int EmvConfig::setStatus(int status) {
  if (status == 0) return -1;
  status_ = status;
  return 0;
}

int EmvConfig::storeDol(std::string_view hex, std::array<std::uint8_t, kMaxDol>& field,
                        int& length) {
  // Two hex digits make one byte, so this limit keeps the copy below within the field.
  if (hex.empty() || hex.size() > 2 * kMaxDol) return -1;
  const auto bytes = platform::bytes::hexDecode(hex);
  if (!bytes) return -1;
  std::copy(bytes->begin(), bytes->end(), field.begin());
  // Bytes of a longer earlier value may remain behind the new one; outEmvConfig writes just
  // `length` of them.
  length = static_cast<int>(bytes->size());
  return 0;
}

int EmvConfig::setDefaultDdol(std::string_view hex) { return storeDol(hex, ddol_, ddolLength_); }
int EmvConfig::setDefaultTdol(std::string_view hex) { return storeDol(hex, tdol_, tdolLength_); }

template <std::size_t N>
int EmvConfig::storePadded(std::string_view text, std::array<std::uint8_t, N>& field) {
  if (text.empty() || text.size() > N) return -1;
  // Clears the tail of a longer earlier text. A text of exactly N characters fills the field and
  // leaves no terminating zero.
  field.fill(0);
  std::memcpy(field.data(), text.data(), text.size());
  return 0;
}

int EmvConfig::setTerminalId(std::string_view text) { return storePadded(text, terminalId_); }
int EmvConfig::setMerchantId(std::string_view text) { return storePadded(text, merchantId_); }
int EmvConfig::setIfdSerialNum(std::string_view text) { return storePadded(text, ifdSerialNum_); }

int EmvConfig::setMerchantName(std::string_view text) {
  if (text.empty() || text.size() > merchantName_.size()) return -1;
  std::memcpy(merchantName_.data(), text.data(), text.size());
  merchantNameLength_ = static_cast<int>(text.size());
  return 0;
}

int EmvConfig::outEmvConfig(platform::bytes::Bytes& buffer, int offset) const {
  if (offset < 0) return 0;
  // Has to match what is written below: if a fixed field changes size, kFixedLength must follow,
  // or the writes run past the space reserved here.
  const int count = kFixedLength + ddolLength_ + tdolLength_ + merchantNameLength_;
  std::uint8_t* p = emvRecordSpace(buffer, offset, count);
  // Status 48 to 53 selects one of bits 0 to 5, so 50 gives 1 << 2 = 4; any other status is
  // written as 0.
  p[0] = status_ >= 48 && status_ <= 53 ? static_cast<std::uint8_t>(1u << (status_ - 48)) : 0;
  p[1] = ecIndicator_ ? 1 : 0;
  p[2] = smIndicator_ ? 1 : 0;
  ArqConverts::dec2Bcd(transRefConv_, p, 3, 4);
  p[7] = type_;
  ArqConverts::dec2Bcd(transCurrCode_, p, 8, 2);
  ArqConverts::dec2Bcd(transCurrExp_, p, 10, 1);
  ArqConverts::dec2Bcd(transRefCurrCode_, p, 11, 2);
  ArqConverts::dec2Bcd(transRefCurrExp_, p, 13, 1);
  ArqConverts::dec2Bcd(termCountryCode_, p, 14, 2);
  p[16] = statusCheck_ ? 1 : 0;
  // A moving cursor from here on, as the positions depend on the lengths before them: a 3-byte
  // ddol_ puts the length byte of tdol_ at 21.
  std::uint8_t* q = p + 17;
  const auto put = [&q](const std::uint8_t* bytes, std::size_t n) {
    std::memcpy(q, bytes, n);
    q += n;
  };
  *q++ = static_cast<std::uint8_t>(ddolLength_);
  put(ddol_.data(), static_cast<std::size_t>(ddolLength_));
  *q++ = static_cast<std::uint8_t>(tdolLength_);
  put(tdol_.data(), static_cast<std::size_t>(tdolLength_));
  ArqConverts::dec2Bcd(acqId_, q, 0, 6);
  q += 6;
  put(terminalId_.data(), terminalId_.size());
  ArqConverts::dec2Bcd(merCategoryCode_, q, 0, 2);
  q += 2;
  put(merchantId_.data(), merchantId_.size());
  *q++ = static_cast<std::uint8_t>(merchantNameLength_);
  put(merchantName_.data(), static_cast<std::size_t>(merchantNameLength_));
  put(ifdSerialNum_.data(), ifdSerialNum_.size());
  put(unnamed1_.data(), unnamed1_.size());
  put(unnamed2_.data(), unnamed2_.size());
  put(unnamed3_.data(), unnamed3_.size());
  put(unnamed4_.data(), unnamed4_.size());
  *q++ = static_cast<std::uint8_t>(posEntry_);
  *q++ = static_cast<std::uint8_t>(fallbackPosEntry_);
  return count;
}
