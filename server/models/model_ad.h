// ModelAD: the home pictures of the application's edition on the news
// platform, kept as the last good list in the user default "ADList".
// Nothing in the application shows them yet.
#pragma once

#include <functional>
#include <string>

#include "platform/foundation/value_fwd.h"

class ModelAD {
 public:
  ModelAD() = delete;

  // The path of the home pictures on the news platform, and the address of
  // one picture by its id.
  static constexpr const char* kHomePicPath = "/newsManagePlatform/QKShowHomePic2App";
  static constexpr const char* kPicturePath = "/newsManagePlatform/showHomePic?id=%@";

  // The stored or new list of pictures.
  using ADsCallback = std::function<void(const platform::Value& ads)>;

  // Asks the news platform (ModelAgent's address) for the edition's
  // (ModelAgent's appUser) pictures. A successful answer's `newsPictures`,
  // each given its picture address (the platform's address followed by
  // kPicturePath over its `id`) under "IMAGE_URL", becomes the stored list
  // and goes to the callback on the main thread; the answer's
  // `versionstatus` is kept. Failures change nothing and show nothing.
  static void newAdsArray(ADsCallback callback);
  // Gives the stored list to the callback at once, when it is not empty.
  static void oldADsArray(const ADsCallback& callback);

  // The list under "ADList", written out at once; anything but an array
  // changes nothing. The stored list, or an empty array.
  static void setADList(const platform::Value& list);
  static platform::Value getADList();
  // The `versionstatus` of the last good answer ("" before one).
  static std::string versionstatus();
};
