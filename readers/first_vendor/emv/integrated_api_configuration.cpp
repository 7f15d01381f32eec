#include "readers/first_vendor/emv/integrated_api_configuration.h"

#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

platform::Value IntegratedAPI_Configuration::getIntegratedApiVersion() {
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = DOzuzuzController::sharedController()->getApiVersion();
  return out;
}

platform::Value IntegratedAPI_Configuration::getIntegratedApiBuildNumber() {
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = DOzuzuzController::sharedController()->getApiBuildNumber();
  return out;
}

void IntegratedAPI_Configuration::answerSwiperQueries() {
  DOzuzuzController::setIntegratedApiQueries(&IntegratedAPI_Configuration::getIntegratedApiVersion,
                                             &IntegratedAPI_Configuration::getIntegratedApiBuildNumber);
}
