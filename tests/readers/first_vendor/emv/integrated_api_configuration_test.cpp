/*
 * Checks the dictionaries that gather the versions and build numbers of the three controllers, and
 * that the swiper controller gives the same answers once answerSwiperQueries has installed them.
 */
#include "readers/first_vendor/emv/integrated_api_configuration.h"

#include <gtest/gtest.h>

#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"
#include "tests/support/orin_test.h"

namespace {

class IntegratedApiConfigurationTest : public OrinTest {
 protected:
  // The queries are set through a static function and would outlast the test, so they are taken
  // out again.
  ~IntegratedApiConfigurationTest() override { DOzuzuzController::setIntegratedApiQueries(nullptr, nullptr); }
};

TEST_F(IntegratedApiConfigurationTest, SwiperAnswersWithTheSdkDictionariesOnceInstalled) {
  auto swiper = DOzuzuzController::sharedController();
  const platform::Value version = IntegratedAPI_Configuration::getIntegratedApiVersion();
  const platform::Value build = IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
  EXPECT_EQ(version, (platform::Value{{"DOzuzuz", "2.20.1"}, {"RezUzova", "2.5.0-Beta6"}, {"DireRuz", "2.6.0-Beta13"}}));
  // Build numbers are compared with what the controllers report themselves, so the test need not
  // repeat them.
  EXPECT_EQ(build["DOzuzuz"], swiper->getApiBuildNumber());
  EXPECT_EQ(build["RezUzova"], RezUzovaController::sharedController()->getApiBuildNumber());
  EXPECT_EQ(build["DireRuz"], DireRuzController::sharedController()->getApiBuildNumber());

  // Must run before the swiper is asked, since this call connects it to the dictionaries.
  IntegratedAPI_Configuration::answerSwiperQueries();
  EXPECT_EQ(swiper->getIntegratedApiVersion(), version);
  EXPECT_EQ(swiper->getIntegratedApiBuildNumber(), build);
}

}  // namespace
