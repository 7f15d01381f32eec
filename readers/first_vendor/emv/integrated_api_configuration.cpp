/*
 * Builds both dictionaries afresh on each call by asking the three shared controllers in turn. The
 * reader classes are reached from here, and the swiper is given two callbacks so that its link
 * code needs no reference back to them.
 */
#include "readers/first_vendor/emv/integrated_api_configuration.h"

#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

platform::Value IntegratedAPI_Configuration::getIntegratedApiVersion() {
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = DOzuzuzController::sharedController()->getApiVersion();
  out["RezUzova"] = RezUzovaController::sharedController()->getApiVersion();
  out["DireRuz"] = DireRuzController::sharedController()->getApiVersion();
  return out;
}

platform::Value IntegratedAPI_Configuration::getIntegratedApiBuildNumber() {
  platform::Value out = platform::Value::object();
  out["DOzuzuz"] = DOzuzuzController::sharedController()->getApiBuildNumber();
  out["RezUzova"] = RezUzovaController::sharedController()->getApiBuildNumber();
  out["DireRuz"] = DireRuzController::sharedController()->getApiBuildNumber();
  return out;
}

void IntegratedAPI_Configuration::answerSwiperQueries() {
  // Passes the functions themselves, not their results, so registering builds no dictionary and a
  // later call through either pointer reads the controllers at that time.
  DOzuzuzController::setIntegratedApiQueries(&IntegratedAPI_Configuration::getIntegratedApiVersion,
                                             &IntegratedAPI_Configuration::getIntegratedApiBuildNumber);
}
