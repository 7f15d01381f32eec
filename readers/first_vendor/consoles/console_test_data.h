// The fixed test data the consoles' device, chip, contactless and printer
// buttons send: session key, encryption data, sample PINs, echo and update
// data, key-injection patterns, APDUs and their batches, contactless and
// FeliCa commands, and the two receipts. Texts are sent exactly as they
// stand here (hex in the case shown).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

namespace consoles {

// ---- Session key and encryption ----
inline constexpr const char* kSampleEncryptedSessionKey = "9a1c47e0d25bf386a0c5e17b94d28f03";
inline constexpr const char* kSampleKeyCheckValue = "8e1a04";
// {encSK: the sample key, kcv: its check value, index: 1}, in that order.
platform::Value sessionKeyDictionary();
// The 80 bytes 00, 01 ... 4F as 160 upper-case hex characters.
std::string emvDeviceEncryptionData();
// The audio reader's and the PIN pad's encryption data: "1" 480 times, then
// "2" ... "9" and "0" 480 times each, then "1" 16 times (4,816 characters).
std::string twinEncryptionData();
inline constexpr const char* kEmvDeviceSamplePin = "9274";
inline constexpr const char* kEmvDeviceSamplePan = "9876543210987654321";
inline constexpr const char* kRezUzovaSamplePin = "908172635405";
inline constexpr const char* kRezUzovaSamplePan = "6217009876543210123";
// "F" 1,198 times (599 bytes FF).
std::string echoData();
// "AA11BB22CC33DD44EE55" 250 times (5,000 characters).
std::string otaData();

// ---- Key injection ----
// The most bytes one key-injection message carries; a larger count typed
// by the tester gives no data rather than a text of gigabytes.
inline constexpr int kMaxKeyInjectionBytes = 65535;
// Upper-case hex text of N bytes, N the decimal integer the field's text
// starts with (no data when it is not positive or above the limit), in the
// chosen pattern: 0 all AA, 1 all BB, 2 all CC, 3 the bytes 00, 01 ... FE
// and again from 00 (FF never occurs); another pattern gives no data.
std::string keyInjectionData(std::string_view byteCountText, int pattern);

// ---- Chip card ----
inline constexpr const char* kSampleApdu = "9a9077f43030b50b";
// The audio reader console's APDU data: "5" 480 times (240 bytes 55).
std::string rezUzovaSendApduData();
inline constexpr const char* kReadRecordApdu = "00B2011400000000";
inline constexpr const char* kVovodApdu1 = "101BFF0000000D801A1301082014080611191380";
inline constexpr const char* kVovodApdu2 = "101BFF0000001580FA00001036323134343431303030303130313239";
// The date-time field of every batch entry (yyyyMMddHHmmss).
inline constexpr const char* kBatchDateTimeField = "20130307111735";
inline constexpr const char* kBatchApduA = "80FA00001036323030313030303336333436343132";
// "80FA000008" and the PIN block "06" "583026" "FFFFFFFF".
std::string batchApduB();
// "80FA", P1, "00", Lc and then the same 120 data bytes whatever Lc says:
// 8 bytes 00, 109 ASCII characters (a date-time, then 32, 40 and 20
// upper-case hex digits, separated by blanks), 80 00 00.
std::string batchApduC(std::string_view p1, std::string_view lc);
// Five entries under the keys "1" to "5", each [key index, date-time
// field, APDU]: "13" APDU A, "14" APDU B, then "15" with APDU C of P1 07,
// 03, 01 (Lc 78 each) on the unified console, of P1 05 with Lc 78, 38, 18
// on the audio reader console.
platform::Value emvDeviceBatchDictionary();
platform::Value rezUzovaBatchDictionary();

// ---- Contactless ----
inline constexpr const char* kNfcPowerOnDataPlain = "0100";
inline constexpr const char* kNfcPowerOnDataFelica = "010100FFFF0100";
// FeliCa frames: length, command (06 read without encryption, 04 request
// response), the card's IDm, then for reads the services and the blocks.
inline constexpr const char* kFelicaRead10Blocks = "2206010107019511310E010F090A8000800180028003800480058006800780088009";
inline constexpr const char* kFelicaRequestResponse = "0a04010107019511310E";
inline constexpr const char* kFelicaRead3Blocks = "1406010107019511310E010F0903800080018002";
// "1006" + the IDm + "011701018000": one block of service 1701 read from
// the card with that IDm.
std::string felicaReadByIdm(std::string_view idm);
inline constexpr const char* kFelicaCardDataRequestSequence = "FFFF00010F09010F090280008001";
inline constexpr const char* kFelicaCardDataRequestSingle = "FFFF000512081608500856089008010F090580008001800280038004";
// The commands of the FeliCa sequence in the order they are listed (they
// go out from the end): read 10 blocks twice, request response, read 10
// blocks four times, read 3 blocks twice.
std::vector<std::string> felicaCommandSequence();
// SELECT of a payment scheme's published credit/debit application:
// "00a4040007" and the 7-byte application identifier.
std::string emvContactlessSelectCommand();

// ---- Printing ----
// Receipt 1 or 2, built anew on every call: ESC @ (1B 40), "Receipt " and
// the receipt's digit 22 times in GB 18030, a line feed (33 bytes).
platform::bytes::Bytes receiptData(int receiptNumber);

}  // namespace consoles
