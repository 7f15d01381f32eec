// The request envelope as the server reads it, its signatures, and the
// answer document.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace payserver {

// The signing key shared with the app; it never travels on the wire.
inline constexpr std::string_view kSignKey = "c03e7a1b92d85f46e0a4b7c21d963f58";
// Appended to the inner signature input of shop actions.
inline constexpr std::string_view kInnerSalt = "7F9F2F0F";

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Envelope {
  std::string action;  // the application attribute without ".Req"
  Fields attributes;   // the thirteen root attributes, in order
  Fields fields;       // child elements before the signature, in order
  std::string sign;    // text of the last child

  const std::string* attribute(std::string_view name) const;
  const std::string* field(std::string_view name) const;
};

// The thirteen root attributes, in the order the app writes them.
const std::vector<std::string_view>& envelopeAttributeNames();

// Reads the text posted as requestXml. Nothing, with the reason, when it is
// not an envelope: not XML, root not "RLPay", attributes missing or out of
// order, an application without ".Req", or a last child other than "sign".
// A document with a DTD or a reference to an entity other than the five of
// XML is refused where the parser meets it, before anything is expanded; one
// with a start tag of more attributes than the root's thirteen, with an
// element or attribute name of more than 128 bytes, with a namespace
// declaration, or with more than a thousand elements, comments,
// processing instructions and CDATA sections together (the XML declaration
// is none of them), with a character XML cannot carry, with more than four
// thousand character and entity references, with more than 4 KiB of blanks
// in its markup (between its tags, and inside a tag every blank of a run
// but its first), or with more "]]>" than CDATA sections, before the parser
// reads it: refusing any text costs time in proportion to its length.
struct ParseResult {
  std::optional<Envelope> envelope;
  std::string problem;
  std::string action;  // what could be read of the action, for the answer
  // The bytes the reading ahead of the parser read, each of its passes
  // and each byte it read again counted: its cost, as the tests and benches
  // judge it.
  std::size_t bytesReadAhead = 0;
};
ParseResult parseEnvelope(std::string_view text);

// Strict percent-encoding over UTF-8: letters, digits and "-._~" stay,
// every other byte is "%XX" in upper case.
std::string strictPercentEncode(std::string_view text);

// The outer signature: the request text with the signing key put back in
// place of the digest, percent-encoded strictly with "%20" read as "+",
// MD5 in upper-case hexadecimal.
std::string outerSignature(std::string_view textWithKey);
bool checkOuterSignature(std::string_view requestText, const Envelope& envelope);

// The inner signature of shop actions, checked from the `parameter` field.
// Answers nothing when the envelope carries no `parameter`.
struct InnerSignatureCheck {
  bool ok = false;
  std::vector<std::string> signedKeys;
  std::string problem;
};
std::optional<InnerSignatureCheck> checkInnerSignature(const Envelope& envelope);

// One answer to the app.
struct Answer {
  std::string action;
  std::string respCode;
  std::string respDesc;
  Fields fields;
  // A JSON object sent as `data` with `dataType` "json"; null when absent.
  std::string jsonData;
};

// The answer document: root "RLPay" with application = action + ".Rsp",
// then respCode, respDesc, the fields, and dataType/data when present.
std::string serializeAnswer(const Answer& answer);

}  // namespace payserver
