// What the server connection needs of the layers above it: the
// application shell (sign-in, failure messages, the shared progress
// indicator, the location texts). The shell installs its parts at
// start-up; until then the connection goes without (empty texts, nothing
// shown).
#pragma once

#include <functional>
#include <memory>
#include <string>

class PyConnRequestTarget;

struct LocationTexts {
  std::string latitude;    // latitudeStr
  std::string longitude;   // longitudeStr
  std::string address;     // address
  std::string postalCode;  // postalCode
};

struct ShellServices {
  // OrinAppDelegate showLoginPanel: — the first tab, then sign-in.
  std::function<void()> showLoginPanel;
  // OrinAppDelegate openLoginViewController: — sign-in over the current screen.
  std::function<void()> openLoginViewController;
  // OrinAppDelegate connectdFail: — "网络连接失败" over the target when it is
  // a screen or a view; nothing for other targets (or none).
  std::function<void(const std::shared_ptr<PyConnRequestTarget>&)> connectdFail;
  // MsgHelp stopHUDmessage and showHUDmessage: (a short-lived notice).
  std::function<void()> stopHUDmessage;
  std::function<void(const std::string&)> showHUDmessage;
  // MsgHelp startHUDmessage: — the spinner with a text, until stopHUDmessage.
  std::function<void(const std::string&)> startHUDmessage;
  // Replaces the log counter of user defaults (nextTransLogNumber) for the
  // numbers of requests that bring none.
  std::function<std::string()> transLogo;
  // The location texts of NVLocation that every request carries.
  std::function<LocationTexts()> location;
  // The edition's customer hotline, where the user reaches the company.
  std::function<std::string()> hotline;
};

// A copy of the installed services; safe from any thread.
ShellServices shellServices();
// Installs every service given (an empty one leaves the installed one).
void installShellServices(const ShellServices& services);
