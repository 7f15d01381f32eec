// The request envelope: one server transaction's parameters become the
// signed "RLPay" XML element. Pure over its inputs, so the exact bytes can
// be checked; PyConn gathers the inputs from the session, the device and
// the configuration.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/clock.h"
#include "platform/foundation/value_fwd.h"
#include "server/shell_services.h"

struct EnvelopeInputs {
  // Configuration of PyConn.
  std::string appUser;
  std::string clientVersion;
  std::string signKey;
  // Device and installation.
  std::string systemVersion;
  std::string model;
  std::string deviceName;
  std::string bundleIdentifier;
  std::string partnerBundleIdentifier;  // clientType "03" when equal
  std::string internalBundleMarker;     // clientType "04" when contained
  std::string userIP;
  std::string deviceIdentifier;
  LocationTexts location;
  // Session: phone and token of a signed-in user with a mobile number.
  bool signedIn = false;
  std::optional<std::string> sessionMobile;
  std::optional<std::string> sessionToken;
  // Time of the request and the device's time zone (empty: the device's).
  platform::TimeInterval now = 0;
  std::string timeZone;
  // The next transaction log number (used when the caller gave none).
  std::function<std::string()> transLogo;
  // RSA encryption of the login password block and the card PIN block:
  // 256 hex digits, or the empty text on failure.
  std::function<std::string(const std::string&)> encryptPassword;
  std::function<std::string(const std::string&)> encryptCardPin;
};

struct Envelope {
  std::string text;                        // the signed request text
  std::optional<std::string> loadingText;  // obj_loading, when given
  bool autoClear = false;                  // obj_isautoclear was given
  std::string action;                      // the action code
};

// Why a request could not be built; it is then not sent.
struct EnvelopeError {
  std::string reason;
};

// `osType` is "%@|%@|%@" over the system version, the model and the device
// name stripped of the 23 characters !$&'()*+,-./:;=?@_~%#[]
std::string strippedDeviceName(const std::string& name);

std::variant<Envelope, EnvelopeError> buildEnvelope(const platform::Value& params,
                                                    const EnvelopeInputs& inputs);

// Steps of the signature, for those who check it: the digest of a request
// text S is the upper-case MD5 of S strictly percent-encoded with every
// "%20" turned into "+".
std::string envelopeDigest(const std::string& text);
