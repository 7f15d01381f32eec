// orin: the application in a terminal. The host composes the application
// from its libraries: every screen opened by class name, the readers'
// adapters and the deployment's server configuration; then it
// launches the application delegate.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "account/account_screens.h"
#include "app/shell/app_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "checkout/request_order_view_controller.h"
#include "platform/audio/audio_session.h"
#include "platform/ble/simulated_radio.h"
#include "platform/device/contacts.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_file.h"
#include "platform/foundation/value.h"
#include "platform/ui/driver.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "readers/second_vendor/audio/audio_tavro.h"
#include "readers/second_vendor/bluetooth/bt_dfb.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/adapter/bt_zf.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/py_conn_request_target.h"
#include "server/server_configuration.h"
#include "services/partner_pages/partner_sites.h"
#include "services/service_screens.h"
#include "shop/shop_screens.h"
#include "shop/gifts/gift_screens.h"
#include "tools/orin/camera_command.h"
#include "tools/orin/checkout_commands.h"
#include "tools/orin/clock_command.h"
#include "tools/orin/console_commands.h"
#include "tools/orin/host.h"
#include "tools/orin/reader_commands.h"
#include "tools/orin/scan_command.h"
#include "tools/orin/signature_command.h"
#include "tools/orin/terminal_commands.h"
#include "travel/travel_screens.h"

namespace {

std::shared_ptr<ui::ApplicationDelegate> composeApplication(const orin::HostOptions& options) {
  // The phone in the terminal stands in Shanghai, and its owner allows
  // the application to use its location when asked; the geocoding service
  // names the place.
  auto location = device::LocationServices::shared();
  location->setPromptAnswer(true);
  location->moveTo(31.2304, 121.4737);
  device::Placemark place;
  place.name = "人民广场";
  place.thoroughfare = "人民大道";
  place.locality = "上海市";
  place.subLocality = "黄浦区";
  place.administrativeArea = "上海市";
  place.postalCode = "200003";
  place.country = "中国";
  place.isoCountryCode = "CN";
  place.formattedAddressLines = {"中国上海市黄浦区人民大道"};
  location->setGeocodeAnswer(std::vector<device::Placemark>{place});
  // The owner also lets the application read the contacts when asked (the
  // identity photographs' upload counts them, waiting for the answer).
  device::ContactsStore::shared()->setPromptAnswer(true);

  registerAppScreens();
  registerCheckoutScreens();
  registerAccountScreens();
  registerServiceScreens();
  registerTravelScreens();
  registerShopScreens();
  registerGiftScreens();
  registerTerminalAdapter();
  registerAudioZEZUD();
  registerAudioKWPOSIC();
  registerBTKWPOS();
  registerTavroAudioAdapter();
  registerTavroBluetoothAdapter();

  auto delegate = std::make_shared<OrinAppDelegate>();
  std::string path = options.config.empty() ? orin::defaultConfigPath() : options.config;
  std::string error;
  auto configuration = ServerConfiguration::load(path, &error);
  if (configuration && configuration->apply(&error)) {
    delegate->setDeployment({configuration->endpoint, configuration->newsBaseUrl,
                             configuration->partnerStartPage, configuration->partnerOrigin,
                             configuration->payCodeHost});
    BTZF::setFirmwareHost(configuration->firmwareHost);
    setPartnerSites({.lottery = configuration->lotterySite,
                     .eshop = configuration->eshopSite,
                     .movie = configuration->movieSite,
                     .movieCampaign = configuration->movieCampaign,
                     .movieMedium = configuration->movieMedium,
                     .movieSource = configuration->movieSource,
                     .walletBillHost = configuration->walletBillHost});
  } else {
    std::cerr << "orin: " << error << "; the servers are not configured (scripts/setup writes "
              << orin::defaultConfigPath() << ")\n";
  }
  return delegate;
}

// The sign-in screen presented over the window's root, if it is.
std::shared_ptr<ui::ViewController> presentedSignIn() {
  auto app = OrinAppDelegate::defaultDelegate();
  auto window = app ? app->window() : nullptr;
  auto root = window ? window->rootViewController() : nullptr;
  auto presented = root ? root->presentedViewController() : nullptr;
  if (!presented) return nullptr;
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
  auto first = nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : presented;
  return first->className() == OrinAppDelegate::kLoginScreen ? presented : nullptr;
}

// "sign-in MOBILE PASSWORD": the "UserLogin" exchange through the
// application's own connection (the password travels encrypted), then what
// the sign-in screen does after a sign-in: the session is stored, the
// screen (if it is up) goes, and whatever waited for a sign-in goes on.
class HostSignIn : public PyConnRequestTarget {
 public:
  HostSignIn(std::string mobileNo, orin::Host::Done done)
      : mobileNo_(std::move(mobileNo)), done_(std::move(done)) {}

  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    auto answer = PyConn::parseRequest(request);
    if (!answer) return done_("the sign-in answer could not be read");
    if (platform::stringOf(*answer, "respCode") != "0000")
      return done_("sign-in refused: " + platform::stringOf(*answer, "respDesc"));
    ModelUserInfo::userDidLogin(*answer);
    ModelUserInfo::setLastLoginAccount(mobileNo_);
    if (auto screen = presentedSignIn()) screen->dismissViewController(false);
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    done_("");
  }
  void requestFailed(const std::shared_ptr<net::Request>&) override { done_("网络连接失败"); }
  bool respondsToRequestFailed() const override { return true; }

 private:
  std::string mobileNo_;
  orin::Host::Done done_;
};

void addSignIn(orin::Host& host) {
  host.addCommand("sign-in", {2, 2, {{"sign-in MOBILE PASSWORD", "sign in at the payment server"}}},
                  [](const std::vector<std::string>& words, orin::Host::Done done) {
                    auto target = std::make_shared<HostSignIn>(words[0], done);
                    auto request = PyConn::AsyncRequest(target, PyConn::baseUrl(),
                                                        {{"application", "UserLogin"},
                                                         {"mobileNo", words[0]},
                                                         {"password", words[1]},
                                                         {"encodetype", "userpassword"}});
                    if (!request) done("the sign-in could not be sent (are the servers configured?)");
                  });
}

// "open CLASS": a screen registered by class name pushed on the visible
// navigation stack, as a menu entry opens it.
void addOpen(orin::Host& host) {
  host.addCommand("open", {1, 1, {{"open CLASS", "push the screen registered as CLASS"}}},
                  [](const std::vector<std::string>& words, orin::Host::Done done) {
                    try {
                      orin::refuseUnderPopup("the screen");
                    } catch (const ui::DriverError& covered) {
                      return done(covered.what());
                    }
                    auto app = OrinAppDelegate::defaultDelegate();
                    auto nav = app ? app->navigationController() : nullptr;
                    if (!nav) return done("no navigation stack is visible");
                    auto screen = ui::createScreen(words[0]);
                    if (!screen) return done("no screen is registered as " + words[0]);
                    nav->pushViewController(screen, true);
                    done("");
                  });
}

// The simulated readers as the host ends them: every reader goes, as a
// person unplugs it or walks away with it, so that the readers' operations
// end.
void addReaderShutdown(orin::Host& host) {
  host.addShutdown([] {
    auto radio = ble::SimulatedRadio::shared();
    for (const auto& peripheral : radio->peripherals()) radio->removePeripheral(peripheral);
    auto session = audio::AudioSession::sharedInstance();
    if (session->jackDevice()) session->unplug();
  });
}

// The system's log where the host sends it: the terminal library's lines
// too, which it would write on standard output between the screens. The
// library writes the driver's texts for answers that every payment gets
// ("Arq.EmvInit, other error: ...") as errors; they keep their texts and go
// to the log as information, as its other lines do, so that a normal
// payment logs no error.
void routeTerminalLog() {
  Log::setSink([](const std::string& line) {
    if (!platform::logEnabled(platform::LogLevel::Info)) return;
    std::string_view text = line;
    for (std::string_view level : {"ERROR: ", "INFO: "}) {
      if (text.starts_with(level)) text.remove_prefix(level.size());
    }
    while (text.ends_with('\n')) text.remove_suffix(1);
    platform::logMessage(platform::LogLevel::Info, "terminal", text);
  });
}

}  // namespace

int main(int argc, char** argv) {
  auto options = orin::parseHostOptions(argc, argv, std::cerr);
  if (!options) return 2;
  // A log that cannot be written ends the host before anything starts:
  // the reader families below start threads that must not outlive main.
  if (!options->logFile.empty() && !platform::setLogFile(options->logFile, options->verbose)) {
    std::cout << "orin: cannot write the log " << options->logFile << "\n" << std::flush;
    return 2;
  }
  // Between the screens only warnings; a log asked for (a file, or
  // --verbose) keeps the info lines too, the reader consoles' lines among
  // them.
  platform::setLogLevel(options->verbose || !options->logFile.empty() ? platform::LogLevel::Info
                                                                       : platform::LogLevel::Warning);
  routeTerminalLog();
  orin::Host host(*options, [&options] { return composeApplication(*options); }, std::cout);
  addSignIn(host);
  addCheckoutCommands(host);
  addTerminalCommands(host, std::cout);
  addOpen(host);
  orin::addConsoleCommands(host);
  orin::addClockCommand(host, std::cout, options->controlSecretFile);
  orin::addSwiperReaderFamily();
  orin::addTavroReaderFamily();
  orin::addEmvReaderFamily();
  orin::addTavroBleReaderFamily();
  orin::addReaderCommands(host);
  orin::addSignatureCommand(host);
  orin::addScanCommand(host);
  addReaderShutdown(host);
  orin::addCameraCommand(host);
  orin::addSwipeCommand(host);
  return host.run();
}
