// The identity photographs: the portrait and both sides of the identity
// card, taken with the camera (the front camera for the portrait, the rear
// one for the card), shrunk so that the shorter side is at most 1000
// points, kept as JPEG at quality 0.5, and sent together in
// "UserIdentityPicUpload" with the upper-case hexadecimal MD5 of each
// picture and the number of address-book entries. The example viewer
// opens by itself 0.8 s after loading (only while the screen is the top of
// its stack) and from the "示例" button. The delayed close after an
// unreadable reply acts only while the screen is on its stack and takes
// off whatever was opened over it too. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/account_navigation.h"
#include "app/screens/orin_view_controller.h"
#include "platform/device/image_picker.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/value_fwd.h"

namespace ui {
class Button;
class Control;
class Image;
}  // namespace ui

class UploadPhotoViewController : public OrinViewController,
                                  public device::ImagePickerControllerDelegate,
                                  public UserDetailInfoReceiver {
 public:
  // Which photograph: the tags of the three buttons.
  static constexpr int kPortrait = 1;
  static constexpr int kCardFront = 2;
  static constexpr int kCardBack = 3;
  static constexpr double kJpegQuality = 0.5;
  // The shorter side of a picture is brought down to this many points.
  static constexpr double kShorterSideLimit = 1000;

  // Built from the interface file "UploadPhotoViewController".
  UploadPhotoViewController();

  std::shared_ptr<device::ImagePickerController> imagePickerController;
  std::optional<platform::bytes::Bytes> headerPic;
  std::optional<platform::bytes::Bytes> pidPic;
  std::optional<platform::bytes::Bytes> pidAntPic;
  // Portrait, front, back: each shows its photograph once taken.
  std::vector<std::shared_ptr<ui::Button>> buttons;
  std::shared_ptr<ui::Button> nextBtn;
  // True when the real-name form opened the screen.
  bool isFromUserDetailInfo = false;
  // The photograph being taken (a button's tag).
  int currentType = 0;

  void setIsFromUserDetailInfo(bool from) override { isFromUserDetailInfo = from; }

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }

  // The photo buttons: the sender's tag says which photograph.
  void addPhoto(ui::Control& sender);
  // The submit button.
  void submitBtnTapped();
  // The checks, then "UserIdentityPicUpload".
  void upload();
  // Pushes the example viewer.
  void showExampleView();
  // Presents the picker with the source, when the device has it.
  void showImagePicker(device::ImagePickerSourceType source);

  // The picture drawn anew with its shorter side at most 1000 points (never
  // enlarged).
  static std::shared_ptr<const ui::Image> scaleImage(const ui::Image& image);
  // Base64 of the bytes, no line breaks.
  static std::string getImageBase(platform::bytes::ByteView bytes);
  // MD5 of the bytes as 32 upper-case hexadecimal digits.
  static std::string getImageSign(platform::bytes::ByteView bytes);

  void imagePickerControllerDidFinishPickingMediaWithInfo(
      device::ImagePickerController& picker, const device::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(device::ImagePickerController& picker) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleUserIdentityPicUpload(const platform::Value& answer);
};
