// Pay URLs as other applications, web apps and scanned codes hand them to
// the application: scheme, path, query parts, the escaping, the amount, and
// the current order filled from the URL by the names of either scheme.
//
// Input: byte 0 even fills the order by the "sdk" scheme's names, odd by
// the "app" scheme's; then the URL text.
#include <cstdint>
#include <string>

#include "app/shell/pay_url.h"
#include "app/shell/url_parser.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool appScheme = in.byte() & 1;
  const std::string url = in.restText();
  // The order and the session live in the services of one world, with a
  // data root of its own; each URL fills every field of the order anew.
  platform::TestEnvironment& env = fuzz::processEnvironment();

  urlSchemeOf(url);
  isPayPath(urlPathOf(url));
  const URLParser parser(url);
  for (const std::string& part : parser.variables()) payURLUnescaped(part);
  payURLAmountFen(url, "total_fee");
  payURLAmountFen(url, "orderAmt");
  if (appScheme) {
    fillOrderFromAppPayURL(url);
  } else {
    fillOrderFromSdkPayURL(url);
  }
  env.runUntilIdle();
  return 0;
}
