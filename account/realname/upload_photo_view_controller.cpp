/*
 * Collects three photographs one at a time and sends them together in a single request. A photo
 * button leaves its tag in currentType, and the picker's answer uses that tag to choose both the
 * buffer to fill and the button to redraw. Submission goes ahead only when the three buffers are
 * filled. The reply then decides where the user ends up: at the root screen after a success, on
 * the previous screen after some refusals, or still here with the server's text.
 */
#include "account/realname/upload_photo_view_controller.h"

#include <algorithm>
#include <cmath>

#include "account/realname/photo_example_view_controller.h"
#include "app/device/nv_address_book.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/application.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

constexpr const char* kPhotoUploadTradeKey = "UserIdentityPicUpload.Req_1111111111_1111111111";
constexpr platform::TimeInterval kExampleDelaySeconds = 0.8;
constexpr platform::TimeInterval kPhotoCloseSeconds = 2;
const ui::Color kPhotoSubmitColor = ui::Color::rgb255(230, 66, 57);

// The ratio that brings one side down to the limit; 1 when it is within.
float photoSideRatio(double side) {
  return side > UploadPhotoViewController::kShorterSideLimit
             ? static_cast<float>(UploadPhotoViewController::kShorterSideLimit / side)
             : 1.0f;
}

}  // namespace

UploadPhotoViewController::UploadPhotoViewController() : OrinViewController("UploadPhotoViewController") {
  declareOutlet("nextBtn", nextBtn);
  declareAction("addPhoto", &UploadPhotoViewController::addPhoto);
  declareAction("submitBtnTapped", &UploadPhotoViewController::submitBtnTapped);
}

void UploadPhotoViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setFor7();
  setTitle("实名认证");
  initBackTitle(*this, "back");
  // The handler is kept by the screen's own navigation item, so a strong capture would form a
  // cycle and the screen would not be freed.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "示例", ui::BarButtonItemStyle::Bordered, "showExampleView", [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) static_cast<UploadPhotoViewController&>(*self).showExampleView();
      }));
  // The order of the tags puts the button with tag n at index n - 1, which the picker callback
  // relies on. A view that is absent or not a button leaves a null entry, so the later positions
  // do not shift.
  buttons.clear();
  for (int tag : {kPortrait, kCardFront, kCardBack})
    buttons.push_back(std::dynamic_pointer_cast<ui::Button>(view()->viewWithTag(tag)));
  nextBtn->setBackgroundImage(imageWithColor(kPhotoSubmitColor));
  setCornerRadius(*nextBtn, 2);

  imagePickerController = std::make_shared<device::ImagePickerController>();
  imagePickerController->setDelegate(std::dynamic_pointer_cast<UploadPhotoViewController>(shared_from_this()));

  // Not over a viewer opened meanwhile by "示例", nor over anything else.
  performWhileOnStack(shared_from_this(), kExampleDelaySeconds, [](ui::ViewController& screen) {
    auto nav = screen.navigationController();
    if (nav && nav->topViewController().get() == &screen)
      static_cast<UploadPhotoViewController&>(screen).showExampleView();
  });
}

void UploadPhotoViewController::addPhoto(ui::Control& sender) {
  // Set before the picker opens: the value selects the camera now and the buffer when the picture
  // comes back.
  currentType = sender.tag();
  showImagePicker(device::ImagePickerSourceType::Camera);
}

void UploadPhotoViewController::showImagePicker(device::ImagePickerSourceType source) {
  using device::ImagePickerCameraDevice;
  using device::ImagePickerController;
  // A source the device lacks ends the call without a message, before the picker is changed.
  if (!ImagePickerController::isSourceTypeAvailable(source)) return;
  imagePickerController->setSourceType(source);
  if (source == device::ImagePickerSourceType::Camera) {
    if (currentType == kPortrait) {
      if (ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Front))
        imagePickerController->setCameraDevice(ImagePickerCameraDevice::Front);
    } else {
      // One picker serves all three photographs, so the rear camera has to be set again after a
      // portrait has switched it to the front.
      imagePickerController->setCameraDevice(ImagePickerCameraDevice::Rear);
    }
  }
  // The picker is presented from the window's root, not from this screen; without a window or a
  // root nothing is shown.
  auto window = OrinAppDelegate::defaultDelegate()->window();
  auto root = window ? window->rootViewController() : nullptr;
  if (root) root->presentViewController(imagePickerController, true);
}

std::shared_ptr<const ui::Image> UploadPhotoViewController::scaleImage(const ui::Image& image) {
  const ui::Size size = image.size();
  // The larger ratio belongs to the shorter side, so that side meets the limit and the longer one
  // may exceed it. A picture of 3000 by 4000 gives 0.333 and 0.25, takes 0.333 and becomes about
  // 1000 by 1333. One of 800 by 4000 gives 1 and 0.25 and keeps its size.
  const float factor = std::max(photoSideRatio(size.width), photoSideRatio(size.height));
  // A picture of scale 1 is sampled straight into the new bitmap; others
  // are drawn into one of scale 1.
  if (image.scale() == 1) return image.resized({size.width * factor, size.height * factor});
  ui::ImageContext context({size.width * factor, size.height * factor}, 1);
  context.drawImage(image, {0, 0, context.size().width, context.size().height});
  return context.makeImage();
}

std::string UploadPhotoViewController::getImageBase(platform::bytes::ByteView bytes) {
  return platform::bytes::base64Encode(bytes);
}

std::string UploadPhotoViewController::getImageSign(platform::bytes::ByteView bytes) {
  return platform::bytes::hexEncode(platform::bytes::md5(bytes), true);
}

void UploadPhotoViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    device::ImagePickerController& picker, const device::ImagePickerMediaInfo& info) {
  // currentType is 0 until a photo button is tapped, and the range test keeps the index below
  // inside the three buttons. Without a picture the picker just closes and the earlier photograph
  // stays.
  if (info.originalImage && currentType >= kPortrait && currentType <= kCardBack) {
    auto shrunk = scaleImage(*info.originalImage);
    if (shrunk) {
      platform::bytes::Bytes jpeg = shrunk->jpegData(kJpegQuality);
      // Taking a photograph again replaces the one held for that tag. The button is redrawn from
      // the same JPEG bytes, so the user sees the shrunk and compressed picture that will be sent.
      auto& buffer = currentType == kPortrait ? headerPic : currentType == kCardFront ? pidPic : pidAntPic;
      buffer = jpeg;
      if (auto button = buttons[static_cast<std::size_t>(currentType - 1)])
        button->setBackgroundImage(ui::Image::withData(jpeg));
    }
  }
  picker.dismissViewController(true);
}

void UploadPhotoViewController::imagePickerControllerDidCancel(device::ImagePickerController& picker) {
  picker.dismissViewController(true);
}

void UploadPhotoViewController::submitBtnTapped() { upload(); }

void UploadPhotoViewController::upload() {
  // Trade control is asked before the pictures are checked, so a skipped call shows no message
  // about a missing one.
  if (ModelTradeControl::skipByRequest(kPhotoUploadTradeKey)) return;
  // Names just the first missing picture, in the order portrait, front, back. Once this check has
  // passed, the three optionals hold values, and the dereferences below depend on that.
  const char* missing = !headerPic ? "请选择头像"
                        : !pidPic  ? "请选择身份证正面图片"
                        : !pidAntPic ? "请选择身份证反面图片"
                                     : nullptr;
  if (missing) {
    showInfo(missing);
    return;
  }
  auto book = NVAddressBook::sharedNVAddressBook();
  if (!book->checkAuthorizationStatus()) return;
  // Each signature is taken over the JPEG bytes, not over their Base64 text, so a receiver has to
  // decode a picture before comparing it.
  Value params = {
      {"application", "UserIdentityPicUpload"},
      {"obj_loading", "发送请求中,请稍候..."},
      {"contacts", platform::format("%d", static_cast<int>(book->peopleCount()))},
      {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
      {"pidImg", getImageBase(*pidPic)},
      {"pidAntiImg", getImageBase(*pidAntPic)},
      {"pic", getImageBase(*headerPic)},
      {"pidImgSign", getImageSign(*pidPic)},
      {"pidAntiImgSign", getImageSign(*pidAntPic)},
      {"picSign", getImageSign(*headerPic)},
  };
  PyConn::AsyncRequest(std::static_pointer_cast<UploadPhotoViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

void UploadPhotoViewController::showExampleView() {
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<PhotoExampleViewController>(), true);
}

void UploadPhotoViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    // The screen leaves with whatever was opened over it meanwhile.
    performWhileOnStack(shared_from_this(), kPhotoCloseSeconds, [](ui::ViewController& screen) {
      auto nav = screen.navigationController();
      // The stack is read when the delay ends, since it may have changed meanwhile. With A, this
      // screen and B on it, the search stops at index 1 and the pop goes to A, taking B off too.
      // If this screen is the root there is nothing below it and it stays.
      const auto stack = nav->viewControllers();
      auto at = std::find_if(stack.begin(), stack.end(), [&screen](const auto& each) { return each.get() == &screen; });
      if (at != stack.begin()) nav->popToViewController(*(at - 1), true);
    });
    return;
  }
  if (platform::stringOf(*answer, "application") == "UserIdentityPicUpload") {
    handleUserIdentityPicUpload(*answer);
    return;
  }
  showErrorMsg(platform::stringOf(*answer, "respDesc"));
}

void UploadPhotoViewController::handleUserIdentityPicUpload(const Value& answer) {
  // An absent status and a null one are treated alike, so neither can overwrite the stored
  // authenFlag with empty text.
  const Value* flag = platform::member(answer, "authenFlag");
  const bool hasFlag = flag && !flag->is_null();
  const std::string authenFlag = hasFlag ? platform::asString(*flag) : std::string();
  if (platform::stringOf(answer, "respCode") == "0000") {
    // Shown over the window: the screen leaves at once.
    showErrorMsg("上传成功");
    // A success without a status keeps the stored one.
    if (hasFlag) ModelUserInfo::setValueOfUserInfo(authenFlag, "authenFlag");
    if (auto nav = navigationController()) nav->popToRootViewController(false);
    return;
  }
  showErrorMsg(platform::stringOf(answer, "respDesc"));
  // A refusal with a status other than "1" stores it and leaves the screen. With "1", or with no
  // status, the session is untouched and the pictures stay in place for another attempt.
  if (hasFlag && authenFlag != "1") {
    ModelUserInfo::setValueOfUserInfo(authenFlag, "authenFlag");
    goBack();
  }
}
