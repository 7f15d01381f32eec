// The one result record every Tavro reply is parsed into: fixed fields,
// cleared before each parse. A byte field holds raw bytes (not text) and its
// length field counts them; a copy never goes beyond the field's width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

struct TavroResult {
  std::uint8_t rawData[1024];
  std::int32_t rawLen;
  std::int32_t status;
  std::uint8_t command[2];  // the class's low byte and the sub-command
  std::uint8_t psamNo[100];
  std::int32_t psamNoLen;
  std::uint8_t pan[20];
  std::int32_t panLen;
  std::uint8_t hardSerialNo[40];
  std::int32_t hardSerialNoLen;
  std::uint8_t cardPlaintext[50];
  std::int8_t cardPlaintextLen;
  std::uint8_t cardEncryption[50];
  std::uint8_t cardEncryptionLen;
  std::uint8_t trackEncryption[200];
  std::int32_t trackEncryptionLen;
  std::uint8_t trackPlaintext[200];
  std::int32_t trackPlaintextLen;
  std::uint8_t trackA[100];
  std::int32_t trackALen;
  std::uint8_t trackB[100];
  std::int32_t trackBLen;
  std::uint8_t pinBlock[50];
  std::int32_t pinBlockLen;
  bool macOk;
  std::uint8_t vendorId[200];
  std::int32_t vendorIdLen;
  std::uint8_t terminalId[100];
  std::int32_t terminalIdLen;
  std::uint8_t userInput[100];
  std::int32_t userInputLen;
  std::uint8_t random[20];
  std::uint8_t cardNo[40];
  std::uint8_t encTracks[500];
  std::int32_t track1Len;
  std::int32_t track2Len;
  std::int32_t track3Len;
  std::int32_t randomLen;
  std::int32_t cardNoLen;
  std::int32_t encTracksLen;
  std::uint8_t ksn[40];
  std::int32_t ksnLen;
  std::uint8_t version[20];
  std::int32_t versionLen;
  std::uint8_t mac[50];
  std::int32_t macLen;
  std::int32_t expiryDateLen;
  std::uint8_t expiryDate[4];
  std::int32_t data55Len;
  std::uint8_t data55[300];
  std::int32_t cardSerialLen;
  std::uint8_t cardSerial[16];
  std::int32_t cvmDataLen;
  std::uint8_t cvmData[3];
  std::uint8_t encData[100];
  std::int32_t encDataLen;
  std::int32_t passThroughLen;
  std::int32_t passThroughCode;
  std::uint8_t passThroughData[500];
  std::int32_t icResult;
  std::int32_t resScriptLen;
  std::uint8_t resScript[20];
  std::int32_t icDataLen;
  std::uint8_t icData[255];
  std::int32_t paramDataLen;
  std::uint8_t paramData[500];
  std::int32_t deviceKindLen;
  std::uint8_t deviceKind[2];
  std::int32_t cardTypeLen;
  std::uint8_t cardType[2];
  std::int32_t bleNameLen;
  std::uint8_t bleName[100];
  std::int32_t bleMacLen;
  std::uint8_t bleMac[100];
  std::int32_t bleVerLen;
  std::uint8_t bleVer[100];
  std::int32_t verDateLen;
  std::uint8_t verDate[100];
  std::int32_t masterKeyLoaded;
  std::int32_t macKeyLoaded;
  std::int32_t dataKeyLoaded;
  std::int32_t pinKeyLoaded;

  void clear() { std::memset(this, 0, sizeof *this); }

  // Copies at most the field's width of `from` into it and answers the
  // count copied.
  template <std::size_t N>
  static int put(std::uint8_t (&field)[N], std::span<const std::uint8_t> from) {
    const std::size_t n = std::min(N, from.size());
    std::copy_n(from.begin(), n, field);
    return static_cast<int>(n);
  }
};
