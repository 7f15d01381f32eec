// The builder of most Tavro Bluetooth command strings (hex text): the
// layouts are the command set's (TavroCommandStrings); this object also
// keeps the MAC a MAC-check command expects the reader to answer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "readers/second_vendor/audio/tavro_commands.h"

class HandleData {
 public:
  using Text = std::optional<std::string>;
  using ByteView = tavro::ByteView;

  // The one instance, made on first use.
  static std::shared_ptr<HandleData> getInstance();

  Text Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen);
  Text Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time);
  Text Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random, int randomLen,
                      ByteView panData, int pandDataLen, int time);
  // Clears the expected MAC.
  Text Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen);
  // Sets the expected MAC when the data carries one (12 bytes or more).
  Text Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen);
  // Clears the expected MAC.
  Text Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                         ByteView mac, int maclen);
  Text Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                          ByteView mac, int maclen);
  Text Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random, int randomLen,
                     ByteView title, int titleLen);
  Text Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey, int MacKeyLen, ByteView DesKey,
                        int DesKeyLen);
  Text Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                              ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                              ByteView appendData, int appendDataLen, int time);
  Text Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                       ByteView appendData, int appendDataLen, int time);
  Text Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                          ByteView appendData, int appendDataLen, int time);
  Text Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom, int ParameterRandomLen,
                       ByteView data, int dataLen);
  Text display(const std::string& text, int timer);
  Text Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen);
  // The data of a reply frame of 9 bytes or more (its length from frame
  // bytes 7 and 8, as far as the frame holds it): its count; 0 for a
  // shorter frame.
  static int GetEnPinData(ByteView buf, int bufLen, tavro::Bytes& pin);

  // The MAC the last MAC-check command expects.
  std::optional<std::array<std::uint8_t, 4>> expectedMac() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::array<std::uint8_t, 4>> expectedMac_;
};
