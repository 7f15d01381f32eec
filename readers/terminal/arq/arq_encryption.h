// The terminal's encryption commands (type 0x06): every digest and cipher
// is computed inside the terminal. SHA-1 and SHA-256 over messages sent in
// chunks, DES and triple DES with a key the caller gives, and MACs, a PIN
// block and encryptions under a key the terminal keeps, named by its index
// (with an optional parameter block the terminal interprets).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// Results: 0 or a count; -1 exchange failed; -2 bad arguments (nothing is
// sent) or an answer longer than the buffer; -3000 - nn for a response code
// 0x83nn of the commands under a terminal key; then per command.
class ArqEncryptionCpp : public ArqServerFunction {
 public:
  static constexpr int kChunk = 1023;  // message bytes of one digest request
  static constexpr int kMaxTrackText = 255;

  using ArqServerFunction::ArqServerFunction;

  // The digest into `out` (20 or 32 bytes at least): 0. -3 when a chunk's
  // answer counts another chunk, -4 for a non-zero code, -5 when the last
  // answer is not the counter and the digest.
  int sha1(const std::uint8_t* msg, int length, std::uint8_t* out, int outLength);
  int sha256(const std::uint8_t* msg, int length, std::uint8_t* out, int outLength);
  // DES with the first 8 bytes of the key over whole blocks: the count of
  // bytes processed. -3 the key was refused (0x0601), -4 the operation failed
  // (0x0602), -5 another code or an answer longer than `out`.
  int desOperation(int mode, const std::uint8_t* key, int keyLength, const std::uint8_t* data,
                   int dataLength, std::uint8_t* out, int outLength);
  // The same with a 16- or 24-byte key (0x0603, 0x0604).
  int des3Operation(int mode, const std::uint8_t* key, int keyLength, const std::uint8_t* data,
                    int dataLength, std::uint8_t* out, int outLength);
  // An 8-byte MAC: 0; -3 another code or an answer of another length.
  int macCalculate(int index, const std::uint8_t* mac, int length, const std::uint8_t* para,
                   int paraLength, std::uint8_t* out, int outLength);
  // The 8-byte block of a PIN of 4 to 12 characters and an account number
  // (none: null or empty): 0; -3 another code or length.
  int pinCipherText(int index, const char* pin, const char* pan, std::uint8_t* out, int outLength);
  // Encrypted bytes: their count; -3 another code.
  int trackEncrypt(int index, const std::uint8_t* input, int length, const std::uint8_t* para,
                   int paraLength, std::uint8_t* out, int outLength);
  // As macCalculate (the card flow's MAC).
  int commMac(int index, const std::uint8_t* mac, int length, const std::uint8_t* para,
              int paraLength, std::uint8_t* out, int outLength);
  // As trackEncrypt (the card flow's data encryption).
  int commDataEncrypt(int index, const std::uint8_t* data, int length, const std::uint8_t* para,
                      int paraLength, std::uint8_t* out, int outLength);
  // Track 2 (1 to 255 bytes) and track 3 (none, or up to 255 bytes), each
  // behind its one-byte length: the count of encrypted bytes; -3 another
  // code.
  int commTrackEncrypt(int index, const char* track2, const char* track3, const std::uint8_t* para,
                       int paraLength, std::uint8_t* out, int outLength);

 private:
  int digest(std::uint8_t id, int size, const std::uint8_t* msg, int length, std::uint8_t* out,
             int outLength);
  // A key command's checks of its out buffer: 0, or -2 (logged).
  static int checkedOut(const std::uint8_t* out, int outLength, const char* tag);
  // DES (8 bytes of the key) or triple DES (16 or 24).
  int cipherOperation(bool triple, int mode, const std::uint8_t* key, int keyLength,
                      const std::uint8_t* data, int dataLength, std::uint8_t* out, int outLength);
  // The MACs and encryptions under a terminal key: index, the data behind
  // its 4-digit BCD length, the parameter block; the answer is 8 bytes or
  // as many as the terminal sends.
  int keyedCommand(std::uint8_t id, const char* tag, bool eightBytes, int index,
                   const std::uint8_t* data, int length, const std::uint8_t* para, int paraLength,
                   std::uint8_t* out, int outLength);
  // The parameter block behind its length; 00 00 without one.
  static void appendPara(ArqTransceiver& t, const std::uint8_t* para, int paraLength);
  // The exchange of a request built, and its answer's code: 0; -1,
  // -3000 - nn, or -3 for any other non-zero code.
  int keyedAnswer(ArqTransceiver& t, std::uint8_t id, const char* tag);
};

// Data objects that may be absent are optional (an absent one is a missing
// argument); outputs are set only on success.
class ArqEncryption {
 public:
  using Data = std::optional<platform::bytes::Bytes>;
  explicit ArqEncryption(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqEncryption();

  int sha1(const Data& msg, Data& returnData);
  int sha256(const Data& msg, Data& returnData);
  int desOperationMode(int mode, const Data& key, const Data& data, Data& returnData);
  int des3OperationMode(int mode, const Data& key, const Data& data, Data& returnData);
  int macCalculateIndex(int index, const Data& mac, const Data& para, Data& returnData);
  // The PIN and account number go as their UTF-8 bytes.
  int pinCipherTextIndex(int index, const std::optional<std::string>& password,
                         const std::optional<std::string>& pan, Data& returnData);
  int trackEncryptIndex(int index, const Data& input, const Data& para, Data& retrun);
  int commMac(int index, const Data& mac, const Data& para, Data& returnData);
  int commDataEncrypt(int index, const Data& iData, const Data& para, Data& returnData);
  // The track texts go as GB 18030 bytes.
  int commTrackEncrypt(int index, const std::optional<std::string>& withTk2,
                       const std::optional<std::string>& withTk3, const Data& para, Data& retrun);

 private:
  std::unique_ptr<ArqEncryptionCpp> pCppObj;
};
