// The version texts of the first vendor's public reader controllers, as
// one dictionary by controller name.
#pragma once

#include "platform/foundation/value.h"

class IntegratedAPI_Configuration {
 public:
  // {"DOzuzuz", "RezUzova", "DireRuz": each public controller's API
  // version}. Asking makes the controllers that do not exist yet.
  static platform::Value getIntegratedApiVersion();
  // The same with each controller's build number.
  static platform::Value getIntegratedApiBuildNumber();
  // From now on the swiper answers its version queries with these
  // dictionaries (the link layer cannot reach this library itself).
  static void answerSwiperQueries();
};
