#include <gtest/gtest.h>

#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

TEST_F(EmvReaderTest, OperationOnAFreshControllerRunsAfterTheInitResult) {
  reader->firmware().setProduct("0301", "0200");
  reader->firmware().replyTo("8238", {ksnResult()});
  getKsn(*controller);
  const Calls calls = callsAfter(1);
  EXPECT_EQ(calls, (Calls{"generic PS_onReturnKsn:"}));
  EXPECT_EQ(reader->firmware().initCount(), 1);
  EXPECT_EQ(reader->firmware().heardCommands(), (std::vector<std::string>{"8238"}));
  EXPECT_EQ(record->commandHistoryArray_Received(),
            (platform::Value{"DeviceResult_Init_0x5001", "DeviceResult_GetKsn_0x0239"}));
  EXPECT_EQ(platform::stringOf(record->deviceProductDict(), kKey_deviceProductDict_deviceProductID), "0301");
}

}  // namespace
