/*
 * Builds the texts, bytes and dictionaries the test buttons send, from the header's constants and
 * a few repeated or counted patterns. A batch dictionary is put together in steps: batchApduC
 * wraps the fixed data bytes in a command header, batchEntry sets the APDU beside its key index
 * and time, and batchDictionary numbers the entries. Nothing is kept between calls, so a caller
 * may change or use up what it gets.
 */
#include "readers/first_vendor/consoles/console_test_data.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/consoles/console_helpers.h"

namespace consoles {

namespace {

// `times` must not be negative: converted to std::size_t it would become a huge number and the
// reserve would fail. Zero gives "".
std::string repeated(std::string_view part, int times) {
  std::string out;
  out.reserve(part.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The 120 data bytes of every batch APDU C, as hex.
std::string batchApduCData() {
  const std::string text = std::string("20130305101829") + " " + "0123456789ABCDEF0123456789ABCDEF" + " " +
                           "FEDCBA9876543210FEDCBA9876543210FEDCBA98" + " " + "13579BDF02468ACE1357";
  // 8 zero bytes, 109 characters and 3 closing bytes make 120, which is hex 78, the Lc of the
  // full-length batch APDUs. A change to the text's length breaks that match.
  std::string hex = repeated("00", 8);
  // Each character goes out as its ASCII code, so "2" becomes "32". The step through unsigned char
  // keeps a character above 0x7F from being widened to a negative int and printed with more than
  // two digits.
  for (const char c : text) hex += platform::format("%02X", static_cast<int>(static_cast<unsigned char>(c)));
  return hex + "800000";
}

platform::Value batchEntry(const char* keyIndex, const std::string& apdu) {
  return platform::Value::array({keyIndex, kBatchDateTimeField, apdu});
}

// Entries 1 and 2 are the same for both consoles; only the APDUs of entries 3 to 5 come from the
// caller.
platform::Value batchDictionary(const std::string& apdu3, const std::string& apdu4, const std::string& apdu5) {
  platform::Value batch = platform::Value::object();
  batch["1"] = batchEntry("13", kBatchApduA);
  batch["2"] = batchEntry("14", batchApduB());
  batch["3"] = batchEntry("15", apdu3);
  batch["4"] = batchEntry("15", apdu4);
  batch["5"] = batchEntry("15", apdu5);
  return batch;
}

}  // namespace

platform::Value sessionKeyDictionary() {
  platform::Value dict = platform::Value::object();
  dict["encSK"] = kSampleEncryptedSessionKey;
  dict["kcv"] = kSampleKeyCheckValue;
  dict["index"] = 1;
  return dict;
}

std::string emvDeviceEncryptionData() {
  std::string hex;
  for (int byte = 0x00; byte <= 0x4F; ++byte) hex += platform::format("%02X", byte);
  return hex;
}

std::string twinEncryptionData() {
  std::string data;
  for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) data += repeated(digit, 480);
  return data + repeated("1", 16);
}

std::string echoData() { return repeated("F", 1198); }

std::string otaData() { return repeated("AA11BB22CC33DD44EE55", 250); }

std::string keyInjectionData(std::string_view byteCountText, int pattern) {
  const int count = platform::text::intValue(byteCountText);
  // Checked before anything is reserved or indexed: the limit keeps the text to 131,070
  // characters, and the pattern's range keeps the look-up below inside its table.
  if (count <= 0 || count > kMaxKeyInjectionBytes || pattern < 0 || pattern > 3) return "";
  static constexpr int kFixedBytes[] = {0xAA, 0xBB, 0xCC};
  std::string hex;
  hex.reserve(static_cast<std::size_t>(count) * 2);
  // Pattern 3 never reaches the three-entry table. Its remainder is taken by 255, not 256: i = 254
  // gives FE and i = 255 gives 00 again.
  for (int i = 0; i < count; ++i) hex += platform::format("%02X", pattern == 3 ? i % 0xFF : kFixedBytes[pattern]);
  return hex;
}

std::string rezUzovaSendApduData() { return repeated("5", 480); }

std::string batchApduB() { return std::string("80FA000008") + "06" + "583026" + "FFFFFFFF"; }

std::string batchApduC(std::string_view p1, std::string_view lc) {
  return "80FA" + std::string(p1) + "00" + std::string(lc) + batchApduCData();
}

platform::Value emvDeviceBatchDictionary() {
  return batchDictionary(batchApduC("07", "78"), batchApduC("03", "78"), batchApduC("01", "78"));
}

platform::Value rezUzovaBatchDictionary() {
  return batchDictionary(batchApduC("05", "78"), batchApduC("05", "38"), batchApduC("05", "18"));
}

// The IDm is put in unchecked. The leading length byte 10 (16) fits only an IDm of 16 hex digits:
// length and command are 2 bytes, the IDm 8, the rest 6.
std::string felicaReadByIdm(std::string_view idm) { return platform::format("1006%@011701018000", std::string(idm)); }

std::vector<std::string> felicaCommandSequence() {
  return {kFelicaRead10Blocks, kFelicaRead10Blocks, kFelicaRequestResponse, kFelicaRead10Blocks, kFelicaRead10Blocks,
          kFelicaRead10Blocks, kFelicaRead10Blocks, kFelicaRead3Blocks,     kFelicaRead3Blocks};
}

// The 07 before the identifier is its length in bytes and has to change with it.
std::string emvContactlessSelectCommand() { return std::string("00a4040007") + "A0000000031010"; }

platform::bytes::Bytes receiptData(int receiptNumber) {
  const std::string digit = std::to_string(receiptNumber);
  platform::bytes::Bytes receipt = hexStringToBytes("1B40");
  // This helper encodes the text itself and reads no hex, unlike the calls around it. For receipt
  // 1 it gives 8 + 22 = 30 bytes, with 2 before and 1 after them. A two-digit number would double
  // the repeated part to 44 characters.
  const platform::bytes::Bytes text = hexStringToBytesUsingEncoding("Receipt " + repeated(digit, 22));
  receipt.insert(receipt.end(), text.begin(), text.end());
  const platform::bytes::Bytes lineFeed = hexStringToBytes("0A");
  receipt.insert(receipt.end(), lineFeed.begin(), lineFeed.end());
  return receipt;
}

}  // namespace consoles
