// The terminal's key store commands (type 0x0A): key groups addressed by
// fid and gid, main, working and DUKPT keys with their check values, the
// current group, a group's status, the current key serial number (KSN) and
// the terminal's own key and CRL injection. Key material passes through as
// arguments only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// Results: 0 or a count; -1 exchange failed; -2 bad arguments (nothing is
// sent); -3000 - nn for a response code 0x83nn; -2 to -7 for the
// terminal's refusals, by command.
class ArqKeyRelCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  int clearAllKeyGroups();
  int clearSpeKeyGroup(int fid, int gid);
  // A key of 8 or 16 bytes; with check data (its length above 0) the check
  // value's first 4 bytes follow it.
  int importMainKeyGroup(int fid, int gid, const std::uint8_t* keys, int keyLength,
                         const std::uint8_t* checkData, int checkDataLength,
                         const std::uint8_t* checkValue);
  int importWorkKeyGroup(int fid, int gid, int type, const std::uint8_t* keys, int keyLength,
                         const std::uint8_t* checkData, int checkDataLength,
                         const std::uint8_t* checkValue);
  int setCurKeyGroup(int fid, int gid);
  // The 2 bytes of the current group.
  int getCurKeyGroup(std::uint8_t* buffer, int capacity);
  int getKeyGroupStatus(int fid, int gid, std::uint8_t* status);
  // The terminal's count once its procedure ends (up to 90 s).
  int keyInjection();
  int crlInjection();
  // A key of 16 or 32 bytes and a KSN (up to 255 bytes); with check data
  // (its length above 0) a check value of at least 4 bytes is required.
  int importDukptKeyGroup(int gid, const std::uint8_t* key, int keyLength,
                          const std::uint8_t* checkData, int checkDataLength,
                          const std::uint8_t* checkValue, int checkValueLength,
                          const std::uint8_t* ksn, int ksnLength, const std::uint8_t* ksnCheckData,
                          int ksnCheckDataLength, const std::uint8_t* ksnCheckValue,
                          int ksnCheckValueLength);
  // The KSN's length, the KSN into the buffer.
  int getCurrKsn(std::uint8_t* buffer, int capacity);

 private:
  // Main keys and working keys (with their type) share checks and layout.
  int importKey(bool work, int fid, int gid, int type, const std::uint8_t* keys, int keyLength,
                const std::uint8_t* checkData, int checkDataLength, const std::uint8_t* checkValue);
};

// Data objects that may be absent are optional: an absent one passes no
// bytes, a present empty one passes 0 bytes.
class ArqKeyRel {
 public:
  using Data = std::optional<platform::bytes::Bytes>;
  explicit ArqKeyRel(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqKeyRel();

  int clearAllKeyGroups();
  int clearSpeKeyGroupFid(int fid, int gid);
  // With check data, `val` must hold at least 4 bytes (else -2).
  int importMainKeyGroupFid(int fid, int gid, const Data& keys, const Data& verify,
                            const Data& val);
  int importWorkKeyGroupFid(int fid, int gid, int type, const Data& keys, const Data& verify,
                            const Data& val);
  int setCurKeyGroupFid(int fid, int gid);
  int getCurKeyGroup(Data& returnBuffer);
  int getKeyGroupStatusFid(int fid, int gid, std::uint8_t* returnStatus);
  int keyInjection();
  int crlInjection();
  int importDukptKeyGroup(int gid, const Data& withStrKeyBuf, const Data& withStrCheckData,
                          const Data& withStrCheckValue, const Data& withStrKsn,
                          const Data& withStrKsnCheckData, const Data& withStrKsnCheckValue);
  int getCurrKsn(Data& returnBuffer);

 private:
  std::unique_ptr<ArqKeyRelCpp> pCppObj;
};
