/*
 * Builds reader command strings by handing each request to the shared command set, and remembers
 * the one piece of state that outlives a request: the four-byte MAC expected in the answer to a
 * MAC check. A builder returns text or nullopt, and nothing is sent from here. Request_CheckMac
 * stores the MAC, Request_GetMac and Request_CheckMac2 clear it, and expectedMac reads it back, so
 * the caller has to read it before building another of those commands. mutex_ guards that field
 * alone; the command set is called without it.
 */
#include "readers/second_vendor/bluetooth/handle_data.h"

#include "platform/foundation/singleton.h"
#include "readers/second_vendor/audio/vcom.h"

using tavro::TavroCommandStrings;

// The function-local static is initialised once even when several threads arrive together. Callers
// share ownership of one object, and with it one expected MAC, so two users who build MAC commands
// at the same time overwrite each other's value.
std::shared_ptr<HandleData> HandleData::getInstance() {
  static platform::Singleton<HandleData> s;
  return s.get([] { return std::make_shared<HandleData>(); });
}

HandleData::Text HandleData::Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen) {
  return TavroCommandStrings::Request_ReNewVT(vendor, vendorLen, terid, teridLen);
}

HandleData::Text HandleData::Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time) {
  return TavroCommandStrings::Request_GetDes(mode, keyIndex, random, randomLen, time);
}

HandleData::Text HandleData::Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random,
                                            int randomLen, ByteView panData, int pandDataLen, int time) {
  return TavroCommandStrings::Request_GetPin(mode, keyIndex, cash, cashLen, random, randomLen, panData, pandDataLen,
                                             time);
}

// The expected MAC is cleared before the command is built, so a build that yields nullopt has
// still dropped the value of an earlier check.
HandleData::Text HandleData::Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data,
                                            int dataLen) {
  {
    // The inner block ends the lock before the command set runs; only the reset needs it.
    std::lock_guard lock(mutex_);
    expectedMac_.reset();
  }
  return TavroCommandStrings::Request_GetMac(mode, keyIndex, random, randomLen, data, dataLen);
}

// Here the command set returns a pair, the command text and an optional MAC, and the two are
// split: the MAC stays in this object and only the text goes to the caller.
HandleData::Text HandleData::Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data,
                                              int dataLen) {
  auto built = TavroCommandStrings::Request_CheckMac(mode, keyIndex, random, randomLen, data, dataLen);
  // A failed build leaves before the field is touched, so the MAC of an earlier check remains
  // stored.
  if (!built) return std::nullopt;
  // A command built without a MAC also leaves the stored value as it was; it does not clear it.
  if (built->expectedMac) {
    std::lock_guard lock(mutex_);
    expectedMac_ = built->expectedMac;
  }
  return built->command;
}

// The caller supplies the MAC to compare with, so nothing is kept for later and any earlier
// expectation is dropped before the build.
HandleData::Text HandleData::Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data,
                                               int dataLen, ByteView mac, int maclen) {
  {
    std::lock_guard lock(mutex_);
    expectedMac_.reset();
  }
  return TavroCommandStrings::Request_CheckMac2(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen);
}

// Unlike Request_CheckMac2, this variant neither clears nor sets the expected MAC.
HandleData::Text HandleData::Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen,
                                                ByteView data, int dataLen, ByteView mac, int maclen) {
  return TavroCommandStrings::Request_CheckMacEx(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen);
}

HandleData::Text HandleData::Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random,
                                           int randomLen, ByteView title, int titleLen) {
  return TavroCommandStrings::Get_Userinput(mode, timeout, min, max, keyindex, random, randomLen, title, titleLen);
}

HandleData::Text HandleData::Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey,
                                              int MacKeyLen, ByteView DesKey, int DesKeyLen) {
  return TavroCommandStrings::Request_ReNewKey(mode, PinKey, PinKeyLen, MacKey, MacKeyLen, DesKey, DesKeyLen);
}

HandleData::Text HandleData::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                                    int CtrlMode, ByteView ParameterRandom, int ParameterRandomLen,
                                                    ByteView cash, int cashLen, ByteView appendData,
                                                    int appendDataLen, int time) {
  return TavroCommandStrings::Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode,
                                                     ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                                                     appendDataLen, time);
}

HandleData::Text HandleData::Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen,
                                             ByteView cash, int cashLen, ByteView appendData, int appendDataLen,
                                             int time) {
  return TavroCommandStrings::Request_ConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                                              appendDataLen, time);
}

HandleData::Text HandleData::Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen,
                                                ByteView cash, int cashLen, ByteView appendData, int appendDataLen,
                                                int time) {
  return TavroCommandStrings::Request_ExtConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen,
                                                 appendData, appendDataLen, time);
}

HandleData::Text HandleData::Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom,
                                             int ParameterRandomLen, ByteView data, int dataLen) {
  return TavroCommandStrings::Request_DataEnc(keyIndex, TimeOut, Mode, ParameterRandom, ParameterRandomLen, data,
                                              dataLen);
}

HandleData::Text HandleData::display(const std::string& text, int timer) {
  return TavroCommandStrings::display(text, timer);
}

HandleData::Text HandleData::Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen) {
  return TavroCommandStrings::Request_PrtData(package, totalPackage, count, data, dataLen);
}

// Works on a reply rather than a request, and uses no member state, which is why it can be static
// and needs no lock.
int HandleData::GetEnPinData(ByteView buf, int bufLen, tavro::Bytes& pin) { return vcom::GetEnPinData(buf, bufLen, pin); }

std::optional<std::array<std::uint8_t, 4>> HandleData::expectedMac() const {
  std::lock_guard lock(mutex_);
  // The copy is made while the lock is still held, so a caller never sees a half-written MAC. An
  // empty result means no MAC is stored.
  return expectedMac_;
}
