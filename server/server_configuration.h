// Where the payment server is and how it is trusted: read at start-up from
// the deployment's configuration file, never built into the code.
//
//   { "endpoint": "https://127.0.0.1:5556/unifiedAction.do",
//     "caFile": "/…/pki/ca.pem",
//     "passwordKey": "/…/pki/password.pub.pem",
//     "pinKey": "/…/pki/pin.pub.pem",
//     "noCardKey": "/…/pki/nocard.pub.pem",
//     "newsBaseUrl": "http://127.0.0.1:5557",
//     "newsPagesBaseUrl": "http://127.0.0.1:5557",
//     "partnerStartPage": "https://licai.partner.example/index.php?app=mobile",
//     "partnerOrigin": "https://licai.partner.example",
//     "payCodeHost": "pay.orinpay.example",
//     "firmwareHost": "firmware.zf200.example",
//     "lotterySite": "https://caipiao.partner.example",
//     "eshopSite": "https://eshop.partner.example",
//     "movieSite": "https://movie.partner.example",
//     "movieCampaign": { "utm_campaign": "orinpay", "utm_medium": "app", "utm_source": "orin" },
//     "walletBillHost": "billpay.wallet.example" }
//
// Relative file names are read from the configuration file's directory.
// The wealth-management partner's site is optional; its origin defaults to
// the start page's. Only pages of that origin get the user's login token
// and identity record, so a deployment should give an HTTPS origin. The
// pay-code host is the host name of the pay codes the application scans
// (optional: without it no scanned web pay code is taken for one). The
// firmware host serves the Bluetooth terminal's firmware-update page over
// HTTPS (optional: without it the update is offered but opens nothing).
// The lottery, e-shop and movie partners' sites are HTTPS origins
// ("https://host[:port]", optional each: without one its screen shows no
// page); only pages of a partner's own origin are answered and may order.
// The movie page is opened with the campaign values. The wallet bill host
// serves the outside utility-bill page over HTTPS (optional).
// The news platform's web pages (the points lessons, the feedback form)
// are on the news platform's host at their own ports 7002 and 7005, or,
// when the optional pages base is given, under that address.
#pragma once

#include <optional>
#include <string>

struct ServerConfiguration {
  std::string endpoint;         // the unified action URL
  std::string caFile;           // empty: the system's certificate authorities
  std::string passwordKeyFile;  // PEM public key of the login password
  std::string pinKeyFile;       // PEM public key of the card PIN
  std::string noCardKeyFile;    // PEM public key of card-not-present card texts; empty: none
  std::string newsBaseUrl;      // the news platform
  std::string newsPagesBaseUrl;  // the news platform's web pages; empty: its host, the pages' ports
  std::string partnerStartPage;  // the wealth-management partner's start page; empty: none
  std::string partnerOrigin;     // "scheme://host[:port]" of the partner's pages; empty: the start page's
  std::string payCodeHost;       // the host name of scanned pay codes; empty: none
  std::string firmwareHost;      // the host of the terminal's firmware page; empty: none
  std::string lotterySite;       // "https://host[:port]" of the lottery partner; empty: none
  std::string eshopSite;         // of the e-shop partner; empty: none
  std::string movieSite;         // of the movie-ticket partner; empty: none
  std::string movieCampaign;     // the movie page's utm_campaign, utm_medium and utm_source
  std::string movieMedium;
  std::string movieSource;
  std::string walletBillHost;    // the host of the wallet's bill-payment site; empty: none

  // Nothing, with the reason in `error`, for a missing or malformed file
  // (a partner address that is not an http or https URL, a shop partner's
  // site that is not an HTTPS origin, or a pay-code, firmware or wallet
  // bill host that is not a host name, included).
  static std::optional<ServerConfiguration> load(const std::string& path, std::string* error = nullptr);

  // Makes the connection use it: the endpoint as PyConn's base URL, the
  // certificate authority of the HTTP client and the public keys (the
  // card-not-present key when one is named), and the news pages' base. Answers false, with the
  // reason, when a key file is missing or not a key.
  bool apply(std::string* error = nullptr) const;

  // The PEM text of the card-not-present key in use (the form's card text
  // is encrypted under it); empty when none is configured. Any thread.
  static std::string noCardPublicKey();
  // False, and the key before kept, for a text that holds no RSA public key
  // of at most 1024 bits; the empty text removes the key.
  static bool setNoCardPublicKey(const std::string& pem);
};
