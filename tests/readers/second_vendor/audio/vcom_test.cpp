// vcom over the simulated jack with the simulated reader, in virtual time.
#include "readers/second_vendor/audio/vcom.h"

#include <gtest/gtest.h>

#include "platform/foundation/timer.h"
#include "readers/second_vendor/audio/tavro_hex.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"

namespace {

using tavro_test::VcomTest;

TEST_F(VcomTest, KeySerialNumberRoundTripInEachCoding) {
  plug("2");
  api->setMode(0, 0);
  EXPECT_EQ(api->Request_GetKsn(), 0);
  api->StartRec();
  env.advance(1.0);
  const std::string ksn = tavro::bytesToHex(reader->ksn());
  EXPECT_TRUE(listener->saw("onGetKsnCompleted " + ksn)) << testing::PrintToString(listener->events());
}

TEST_F(VcomTest, FourK) {
  plug("2");
  api->setF2F4k(true);
  EXPECT_EQ(api->Request_GetExtKsn(), 0);
  api->StartRec();
  env.advance(1.0);
  EXPECT_EQ(reader->commands().size(), 1u);
  EXPECT_TRUE(listener->saw("dataArrive 0 status=0")) << testing::PrintToString(listener->events());
}

TEST_F(VcomTest, Fsk) {
  plug("2");
  api->setMode(1, 0);
  EXPECT_EQ(api->Request_GetExtKsn(), 0);
  api->StartRec();
  env.advance(1.0);
  ASSERT_EQ(reader->commands().size(), 1u);
  EXPECT_TRUE(reader->commands()[0].macOk);
  EXPECT_TRUE(listener->saw("dataArrive 0 status=0")) << testing::PrintToString(listener->events());
}

TEST_F(VcomTest, FskBothWays) {
  plug("2", true);
  api->setCommmunicatinMode(3);
  EXPECT_EQ(api->Request_GetExtKsn(), 0);
  api->StartRec();
  env.advance(1.5);
  ASSERT_EQ(reader->commands().size(), 1u);
  EXPECT_TRUE(listener->saw("dataArrive 0 status=0")) << testing::PrintToString(listener->events());
}

}  // namespace
