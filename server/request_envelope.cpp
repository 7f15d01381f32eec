/*
 * Turns a set of parameters into one signed XML element. The parameters are copied into an ordered
 * working list, and each stage takes out what it uses, so whatever remains at the end becomes
 * child elements. General data and identity go into attributes, passwords and PINs are encrypted
 * in place, and the signature is computed last over the serialized text. The order of the stages
 * matters: the shop stage feeds the token stage, and the phone, date and time found on the way go
 * into the encrypted blocks. A failed encryption or a missing PIN field ends the build with an
 * EnvelopeError.
 */
#include "server/request_envelope.h"

#include <libxml/tree.h>

#include <memory>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "server/string_encryption.h"
#include "server/url_encoding_additions.h"

using platform::Value;
namespace text = platform::text;

namespace {

// Parameter values as text: text as it is, anything else as it prints.
std::string textValue(const Value& v) { return v.is_string() ? v.get<std::string>() : platform::textOf(v); }

// The deleters free the libxml2 objects on each way out of buildEnvelope, including the early
// error returns. The nodes belong to the document and are freed with it.
struct DocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

// The pointer is valid only while the string lives. Passing a temporary is fine here because the
// libxml2 calls copy the text before they return.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// The working copy of the parameters: insertion-ordered, with removal.
class Params {
 public:
  explicit Params(const Value& v) {
    if (!v.is_object()) return;
    for (const auto& [k, value] : v.items()) set(k, textValue(value));
  }
  bool has(const std::string& k) const { return find(k) != nullptr; }
  std::optional<std::string> get(const std::string& k) const {
    const std::string* v = find(k);
    return v ? std::optional<std::string>(*v) : std::nullopt;
  }
  // An existing key keeps its place and only its value changes; a new key goes to the end. The
  // order of entries is the order of the XML children and so affects the signature.
  void set(const std::string& k, std::string v) {
    for (auto& e : entries_) {
      if (e.first == k) {
        e.second = std::move(v);
        return;
      }
    }
    entries_.emplace_back(k, std::move(v));
  }
  void remove(const std::string& k) {
    std::erase_if(entries_, [&](const auto& e) { return e.first == k; });
  }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  const std::string* find(const std::string& k) const {
    for (const auto& e : entries_) {
      if (e.first == k) return &e.second;
    }
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace

std::string GlobalInfo::xmlRoot() { return "RLPay"; }

std::string strippedDeviceName(const std::string& name) {
  // Spaces and letters stay: "Lab's Phone (2)" becomes "Labs Phone 2".
  static const std::string kRemoved = "!$&'()*+,-./:;=?@_~%#[]";
  std::string out;
  for (char c : name) {
    if (kRemoved.find(c) == std::string::npos) out += c;
  }
  return out;
}

std::string envelopeDigest(const std::string& text) {
  // A plus sign in the text is already "%2B" at this point, so the "+" put in for a space stays
  // distinct: "a b+c" gives "a+b%2Bc".
  std::string encoded = text::replaceAll(URLEncodedString(text), "%20", "+");
  return text::uppercase(md5(encoded));
}

std::variant<Envelope, EnvelopeError> buildEnvelope(const Value& given, const EnvelopeInputs& in) {
  Params p(given);
  Envelope out;

  // Root and the action.
  std::unique_ptr<xmlDoc, DocDeleter> doc(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, x(GlobalInfo::xmlRoot()), nullptr);
  xmlDocSetRootElement(doc.get(), root);
  // Removed from the list so that the action appears only as the attribute, for example
  // "MallList.Req", and not again as a child.
  out.action = p.get("application").value_or("");
  p.remove("application");
  // Values are written without the characters XML cannot carry, so that the
  // request stays well-formed and the signature covers exactly what is sent.
  auto attribute = [&](const char* name, const std::string& value) {
    // Attributes are serialized in the order of these calls, and the digest covers that text, so
    // moving a call changes the signature.
    xmlNewProp(root, BAD_CAST name, x(text::stripNonXmlCharacters(value)));
  };
  attribute("application", platform::format("%@.Req", out.action));
  attribute("version", in.clientVersion);
  attribute("osType", platform::format("%@|%@|%@", in.systemVersion, in.model,
                                       strippedDeviceName(in.deviceName)));
  std::string clientType = "01";
  // The empty checks matter: an empty marker would be found in any identifier and turn "01" into
  // "04". Equality with the partner identifier is tested first and wins when both apply.
  if (!in.partnerBundleIdentifier.empty() && in.bundleIdentifier == in.partnerBundleIdentifier) {
    clientType = "03";
  } else if (!in.internalBundleMarker.empty() &&
             in.bundleIdentifier.find(in.internalBundleMarker) != std::string::npos) {
    clientType = "04";
  }
  attribute("clientType", clientType);
  attribute("appUser", in.appUser);
  attribute("userIP", in.userIP);
  attribute("mobileSerialNum", in.deviceIdentifier);
  attribute("c_latitude", in.location.latitude);
  attribute("c_longitude", in.location.longitude);
  attribute("c_area", in.location.address);
  attribute("c_postcode", in.location.postalCode);

  // The loading view is the caller's business; the key goes.
  out.loadingText = p.get("obj_loading");
  p.remove("obj_loading");
  out.autoClear = p.has("obj_isautoclear");

  // Inner signature of the shop actions.
  if (text::hasPrefix(out.action, "Mall")) {
    Value inner = Value::object();
    inner["version"] = in.clientVersion;
    inner["osType"] = "01";
    inner["uuid"] = in.deviceIdentifier;
    // For shop actions "sign" arrives as a comma-separated list of keys, not as a signature. With
    // "a,b" the signed input is the client version, "01", the device identifier, the encoded
    // values of a and b, and a fixed ending. The order of the list counts, and a listed key
    // without a value is taken as empty text.
    std::vector<std::string> signedKeys = text::split(p.get("sign").value_or(""), ",");
    p.remove("sign");
    std::string input = in.clientVersion + "01" + in.deviceIdentifier;
    for (const auto& key : signedKeys) {
      if (key.empty()) continue;
      input += GlobalInfo::encodeurl(p.get(key).value_or(""));
    }
    input += "7F9F2F0F";
    p.set("sign", GlobalInfo::MD5(input));
    // Copied after the signature is set, so "sign" is inside the inner object. A parameter called
    // version, osType or uuid replaces the value set above.
    for (const auto& [k, v] : p.entries()) inner[k] = v;
    p.set("parameter", urlEncodedString(inner));
    // The token stage below finds this entry and therefore passes over the session for shop
    // actions; phone is then the given one or empty.
    p.set("token", "0003");
    p.remove("sign");
    // Signed keys now travel only inside "parameter"; the others are sent there and also as fields
    // of their own.
    for (const auto& key : signedKeys) {
      if (!key.empty()) p.remove(key);
    }
  }

  // Phone and token.
  std::string phone, token;
  // A given token comes first, then the session of a signed-in user with a mobile number, then
  // "0000" for both. Given values leave the list because they are sent as attributes.
  if (p.has("token")) {
    token = *p.get("token");
    phone = p.get("phone").value_or("");
    p.remove("token");
    p.remove("phone");
  } else if (in.signedIn && in.sessionMobile) {
    phone = *in.sessionMobile;
    token = in.sessionToken.value_or("");
  } else {
    phone = "0000";
    token = "0000";
  }
  attribute("phone", phone);
  attribute("token", token);

  // Date, time and log number.
  std::string zone = in.timeZone;
  std::string transDate = platform::formatDate(in.now, "yyyyMMdd", zone);
  std::string transTime = platform::formatDate(in.now, "HHmmss", zone);
  p.set("transDate", transDate);
  p.set("transTime", transTime);
  // A number given by the caller is kept, and transLogo is then not called, so no new number is
  // drawn.
  if (!p.has("transLogNo")) p.set("transLogNo", in.transLogo ? in.transLogo() : std::string());

  // Passwords and PINs.
  std::string encodetype = p.get("encodetype").value_or("");
  if (p.has("encodetype") && encodetype == "userpassword") {
    for (const char* field : {"password", "newPassword"}) {
      auto value = p.get(field);
      if (!value) continue;
      // The length has two digits and counts UTF-16 units: "abc123" gives "0000000006abc123",
      // followed by date, time and phone. Date and time are the ones sent as transDate and
      // transTime.
      std::string block = platform::format("%@%02d%@%@%@%@", "00000000",
                                           static_cast<int>(text::utf16Length(*value)), *value,
                                           transDate, transTime, phone);
      std::string cipher = in.encryptPassword ? in.encryptPassword(block) : std::string();
      if (cipher.empty()) return EnvelopeError{std::string("the ") + field + " could not be encrypted"};
      p.set(field, cipher);
    }
    p.remove("encodetype");
  } else if (p.has("cardPassword") && (encodetype == "cardpassword" || encodetype == "bankpassword")) {
    std::string account;
    if (encodetype == "cardpassword") {
      if (!p.has("cardNo") || !p.has("cardInfo"))
        return EnvelopeError{"a card PIN needs cardNo and cardInfo"};
      std::string accountText = *p.get("cardInfo");
      std::size_t length = text::utf16Length(accountText);
      // The account part has 16 units: a longer cardInfo keeps its last 16, a shorter one gets
      // zeros in front, so "12345" becomes eleven zeros and "12345". The orderId of a bank PIN is
      // used as it is.
      account = length > 16 ? text::utf16SubstringFrom(accountText, length - 16)
                            : std::string(16 - length, '0') + accountText;
    } else {
      if (!p.has("orderId")) return EnvelopeError{"a bank PIN needs orderId"};
      account = *p.get("orderId");
    }
    std::string block = platform::format("%@%@%@%@%@", "FFFFFFFF", account, *p.get("cardPassword"),
                                         transDate, transTime);
    std::string cipher = in.encryptCardPin ? in.encryptCardPin(block) : std::string();
    if (cipher.empty()) return EnvelopeError{"the card PIN could not be encrypted"};
    p.set("cardPassword", cipher);
    p.remove("encodetype");
  }

  // Fields, the key in place of the signature, and the text.
  for (const auto& [k, v] : p.entries()) {
    const std::string value = text::stripNonXmlCharacters(v);
    if (value.empty()) {
      xmlNewChild(root, nullptr, x(k), nullptr);
    } else {
      // This call escapes characters such as "&" and "<"; xmlNewChild would read its content as
      // markup with entities.
      xmlNewTextChild(root, nullptr, x(k), x(value));
    }
  }
  xmlNewTextChild(root, nullptr, BAD_CAST "sign", x(in.signKey));
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  // Level and format are 0, so no indentation or line breaks are added; the digest depends on the
  // exact bytes.
  xmlNodeDump(buffer.get(), doc.get(), root, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                static_cast<std::size_t>(xmlBufferLength(buffer.get())));

  // The signature replaces the key, which never leaves the device.
  std::string digest = envelopeDigest(s);
  out.text = text::replaceAll(s, platform::format("<sign>%@</sign>", in.signKey),
                              platform::format("<sign>%@</sign>", digest));
  return out;
}
