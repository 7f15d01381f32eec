// Pay URLs: how other applications, the application's web apps and scanned
// pay codes ask for a payment, "<scheme>://<host>/pay?<name>=<value>&...".
// The scheme (the application's "app" or "sdk" scheme) chooses which
// names are read; the host is not examined.
//
// Names and values travel escaped by payURLEscaped, so that a value holding
// "&", "=", "+" or spaces arrives whole; the reader undoes exactly that
// escaping and leaves any other "%XX" text as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// "%", "&", "=", "+" and the space written as "%25", "%26", "%3D", "%2B"
// and "%20"; every other byte as it is.
std::string payURLEscaped(std::string_view text);
// Undoes payURLEscaped: those five sequences (hexadecimal digits in either
// case) are decoded, any other text stays unchanged.
std::string payURLUnescaped(std::string_view text);

// scheme "://" host "/pay?" and the members of the dictionary as
// name=value parts in its order, joined by "&", names and values escaped
// (values that are not texts written as their printed text).
std::string payURLWithArguments(std::string_view scheme, std::string_view host,
                                const platform::Value& arguments);

// The scheme of a URL text: what stands before its first ":", as written;
// empty when there is none.
std::string urlSchemeOf(std::string_view url);
// The path of a URL text: what follows the scheme's ":" and, after "//",
// the host, up to the first "?" or "#".
std::string urlPathOf(std::string_view url);
// Whether the path, with "/" trimmed off both ends, is "pay".
bool isPayPath(std::string_view path);

// The URL's amount (the value of `name`: "total_fee" or "orderAmt") in
// fen, when it is a whole number of fen that can be paid: digits only,
// above zero, within 64 bits ("1500"). Nothing for anything else ("15.5",
// "1e3", "-5", "", an absent value): such an amount cannot be paid as the
// caller wrote it.
std::optional<std::int64_t> payURLAmountFen(std::string_view url, std::string_view name);

// Fill the shared current order from a pay URL, by the names of the "sdk"
// scheme (merchant "0004000005", product_id, total_fee, out_trade_no, memo,
// feeCode) or of the "app" scheme (merchantId, merchantName decoded,
// productId, orderAmt, orderDesc, orderRemark). Both set the order type
// (payment), the session's mobile number and the two pay types; a missing
// or empty value leaves its field empty. The amount is payURLAmountFen's
// (0 when it has none): callers refuse such a URL first.
void fillOrderFromSdkPayURL(std::string_view url);
void fillOrderFromAppPayURL(std::string_view url);
