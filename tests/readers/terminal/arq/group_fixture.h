// Every command group's wrapper on one simulated terminal.
#pragma once

#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_encryption.h"
#include "readers/terminal/arq/arq_file.h"
#include "readers/terminal/arq/arq_icc.h"
#include "readers/terminal/arq/arq_input.h"
#include "readers/terminal/arq/arq_key.h"
#include "readers/terminal/arq/arq_key_rel.h"
#include "readers/terminal/arq/arq_lcd.h"
#include "readers/terminal/arq/arq_magc.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/arq/arq_security.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"

// Builds one wrapper per command group on the same link. Making a wrapper installs a new
// transceiver in the shared service, so after construction the last member declared decides which
// one the groups use.
struct TerminalGroups {
  explicit TerminalGroups(const std::shared_ptr<DataTransmit>& link)
      : misc(link),
        lcd(link),
        key(link),
        input(link),
        keyRel(link),
        security(link),
        file(link),
        magc(link),
        icc(link),
        encryption(link),
        emvLib(link),
        emvCommon(link),
        emvFile(link) {}
  ArqMisc misc;
  ArqLcd lcd;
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

class TerminalGroupTest : public TerminalTest {
 protected:
  // link belongs to the base class, so it exists before this initializer uses it. The fixture
  // object is made anew for each test, and the wrappers with it.
  TerminalGroups groups{link};
};
