// The checkout with a simulated EMV audio reader in the jack as reader type
// 6: detected once its adapter has connected it. The fixture of each
// firmware names its simulated reader.
#pragma once

#include <gtest/gtest.h>

#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "tests/support/jack_reader_checkout.h"

class EmvAudioCheckoutTest : public JackReaderCheckoutTest {
 protected:
  void registerAdapter() override { registerAudioKWPOSIC(); }
  int readerType() const override { return AudioKWPOSIC::kPosType; }
  void awaitDetection() override {
    ASSERT_TRUE(waitFor([] { return AudioKWPOSIC::sharedAudioPosInstance()->isConnected(); }, 10))
        << driver.screen();
  }
};
