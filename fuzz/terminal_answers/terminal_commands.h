// The terminal's command groups and the commands whose answers the
// terminal-answer harness reads: one table, shared with the program that
// records the simulated terminal's answers as seeds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_encryption.h"
#include "readers/terminal/arq/arq_file.h"
#include "readers/terminal/arq/arq_icc.h"
#include "readers/terminal/arq/arq_input.h"
#include "readers/terminal/arq/arq_key.h"
#include "readers/terminal/arq/arq_key_rel.h"
#include "readers/terminal/arq/arq_magc.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/arq/arq_security.h"
#include "readers/terminal/arq/emv_records.h"
#include "readers/terminal/emv_tlv.h"

namespace terminal_commands {

using platform::bytes::Bytes;
using Data = std::optional<Bytes>;

// The groups are all built from one link, so whichever command runs sends its requests over that
// same DataTransmit.
struct Groups {
  explicit Groups(const std::shared_ptr<DataTransmit>& link)
      : misc(link), key(link), input(link), keyRel(link), security(link), file(link), magc(link),
        icc(link), encryption(link), emvLib(link), emvCommon(link), emvFile(link) {}
  ArqMisc misc;
  ArqKey key;
  ArqInput input;
  ArqKeyRel keyRel;
  ArqSecurity security;
  ArqFile file;
  ArqMagc magc;
  ArqIcc icc;
  ArqEncryption encryption;
  ArqEmvLib emvLib;
  ArqEmvCommon emvCommon;
  ArqEmvFile emvFile;
};

// The tags the card flow asks of the EMV kernel.
inline constexpr std::array<int, 8> kEmvTags = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95, 0x5A, 0x5F34};

// Runs command `command` (0 to kCommands - 1) with the parameter byte.
inline void run(Groups& g, int command, std::uint8_t parameter) {
  // Stands in wherever a command below takes an eight-byte block. It is declared as Data because
  // those parameters may be absent; out starts absent too, which is why case 2 tests it before
  // reading.
  const Data eight = Bytes(8, 0x11);
  Data out;
  switch (command) {
    case 0: {
      MagcCard card;
      g.magc.magcRead(&card);
      break;
    }
    case 1: {
      EmvParam param;
      EmvReturn result;
      g.emvLib.startEmv(&param, &result);
      break;
    }
    case 2: {
      // The count stays within 1 to 8, so the call is never told of more tags than the array
      // holds: parameter 0 gives 1, 7 gives 8, and 8 gives 1 again.
      const int count = 1 + parameter % static_cast<int>(kEmvTags.size());
      if (g.emvLib.getEmvData(count, kEmvTags.data(), out, 1000) >= 0 && out) {
        // Looks up all eight tags even if fewer were asked for, so the lookup also meets tags the
        // request left out. With parameter 2, three are requested and eight looked up.
        for (int tag : kEmvTags) emvTlvValue(*out, static_cast<std::uint32_t>(tag));
      }
      break;
    }
    case 3:
      g.icc.iccPresent(out);
      break;
    case 4:
      g.security.getStatus(out);
      break;
    case 5: {
      std::uint8_t key = 0;
      g.key.getKey(&key, 1000);
      break;
    }
    case 6:
      g.key.getAsciiStrNWriteAtX(0, 0, 1, parameter, 1, 0, 1000, out);
      break;
    case 7:
      g.key.getTransAmountAtX(0, 0, 1000, out);
      break;
    case 8: {
      PinInput_II pin;
      pin.setPan("6222021234567890");
      g.input.pinInput(&pin, out);
      break;
    }
    case 9: {
      PinInput_II pin;
      g.input.commPinInput(parameter, &pin, eight, out);
      break;
    }
    case 10:
      g.keyRel.getCurKeyGroup(out);
      break;
    case 11: {
      std::uint8_t status = 0;
      g.keyRel.getKeyGroupStatusFid(1, parameter, &status);
      break;
    }
    case 12:
      g.keyRel.getCurrKsn(out);
      break;
    case 13:
      g.misc.getDate();
      break;
    case 14:
      g.misc.getRnd(out, parameter);
      break;
    case 15:
      g.misc.readNvSramOffset(parameter, parameter * 3, out);
      break;
    case 16:
      g.misc.getSystemInfoIndex(parameter, out);
      break;
    case 17:
      g.misc.getRdpVer(out);
      break;
    case 18:
      // The low bit picks the digest and the whole byte is the length: 5 hashes five bytes with
      // sha256, 4 hashes four with sha1, and 0 hashes empty data.
      if (parameter & 1) {
        g.encryption.sha256(Bytes(parameter, 0x31), out);
      } else {
        g.encryption.sha1(Bytes(parameter, 0x31), out);
      }
      break;
    case 19:
      // The low bit picks the cipher and the other seven bits the mode, 0 to 127: 7 runs des3 with
      // mode 3, 6 runs des with mode 3.
      if (parameter & 1) {
        g.encryption.des3OperationMode(parameter >> 1, Bytes(16, 0x22), eight, out);
      } else {
        g.encryption.desOperationMode(parameter >> 1, eight, eight, out);
      }
      break;
    case 20:
      // One byte serves as both index and data length here and in cases 22 to 24, so index 0 goes
      // with empty data.
      g.encryption.macCalculateIndex(parameter, Bytes(parameter, 0x33), eight, out);
      break;
    case 21:
      g.encryption.pinCipherTextIndex(parameter, std::string("123456"), std::string("6222021234567890"), out);
      break;
    case 22:
      g.encryption.trackEncryptIndex(parameter, Bytes(parameter, 0x34), eight, out);
      break;
    case 23:
      g.encryption.commMac(parameter, Bytes(parameter, 0x35), eight, out);
      break;
    case 24:
      g.encryption.commDataEncrypt(parameter, Bytes(parameter, 0x36), eight, out);
      break;
    case 25:
      g.encryption.commTrackEncrypt(parameter, std::string("6222021234567890=25121010000000000000"),
                                    std::string(), eight, out);
      break;
    case 26: {
      // The four calls run in this order whatever each returns, so the read and the close also
      // meet the result of an open that failed.
      const int handle = g.file.FileOpen("emv.param", parameter);
      g.file.FileGetFileSize("emv.param");
      g.file.FileRead(handle, out, parameter * 4);
      g.file.FileClose(handle);
      break;
    }
    case 27:
      g.emvCommon.emvInit(parameter);
      g.emvLib.stopEmv(parameter, 0);
      break;
    // Takes command 28, the one number below kCommands without a case of its own.
    default: {
      EmvConfig config;
      g.emvFile.emvConfigSet(config);
      g.emvFile.emvAidUpdate(Bytes(parameter, 0x9F));
      break;
    }
  }
}

// One more than the highest command: cases 0 to 27, and 28 through default. Raise it with each new
// case. The harness takes the input's byte modulo this count, so raising it also changes what
// saved inputs run: byte 29 picks command 0 now, but would pick 29 with a count of 30.
inline constexpr int kCommands = 29;

}  // namespace terminal_commands
