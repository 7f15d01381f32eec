/*
 * Turns XML property lists into Value trees and back. Reading has two stages: readDocument() has
 * libxml2 build a node tree, then rootValue() and the recursive parseValue() walk it. What the
 * walk refuses is thrown as ParseFailure by fail() and turned into an Error by parse() or
 * parseEntries(), so callers see a result and not that exception. Writing needs no libxml2:
 * writeValue() recurses over the Value and appends to one string, which serialize() wraps and
 * writeFile() puts on disk atomically.
 */
#include "platform/foundation/plist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/foundation/xml_library.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"

namespace platform::plist {

namespace {

// ---------------------------------------------------------------- dates

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  // An era is a block of 400 years, 146097 days long. The - 399 makes the division round down for
  // negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March: (153 * k + 2) / 5 gives the days before the k-th month after
  // March, for example 306 for January (k = 10).
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. That last date gives era 4 and doe
  // 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The same steps undone. For z = 0, era is 4, doe 135080, yoe 369 and doy 306, so mp is 10 and the
// date comes out as 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing, since a plain doe / 365 would run ahead near
  // the end of some years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12; parseDate() tests the month before it calls this.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool readDigits(std::string_view s, std::size_t pos, std::size_t count, unsigned& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

// "2024-05-06T02:00:00Z", optionally with a fraction of a second.
std::optional<TimeInterval> parseDate(std::string_view s) {
  unsigned year, month, day, hour, minute, second;
  if (!readDigits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !readDigits(s, 5, 2, month) ||
      s[7] != '-' || !readDigits(s, 8, 2, day) || s[10] != 'T' || !readDigits(s, 11, 2, hour) ||
      s[13] != ':' || !readDigits(s, 14, 2, minute) || s[16] != ':' ||
      !readDigits(s, 17, 2, second))
    return std::nullopt;
  std::size_t pos = 19;
  double fraction = 0;
  if (s[pos] == '.') {
    std::size_t start = pos;
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start + 1) return std::nullopt;
    std::from_chars(s.data() + start, s.data() + pos, fraction);
  }
  if (pos + 1 != s.size() || s[pos] != 'Z') return std::nullopt;
  // A second of 60 is let through, as leap seconds have it, and runs into the next minute:
  // 23:59:60 gives the same instant as 00:00:00 of the next day.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  const std::int64_t days = daysFromCivil(year, month, day);
  // "2024-05-06T02:00:00Z" is day 19849, so it gives 19849 * 86400 + 7200 = 1714960800.
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

std::string formatDate(TimeInterval instant) {
  // Instants the four-digit form cannot hold are clamped to its range.
  constexpr double kFirst = -62135596800.0;  // 0001-01-01T00:00:00Z
  constexpr double kLast = 253402300799.0;   // 9999-12-31T23:59:59Z
  // Clamping does not remove a NaN, and converting one to an integer is undefined; it is written
  // as the start of 1970.
  if (std::isnan(instant)) instant = 0;
  instant = std::clamp(instant, kFirst, kLast);
  // Rounds down, not towards zero, so the fraction is never negative: -0.5 becomes -1 and 0.5,
  // written 1969-12-31T23:59:59.5Z.
  const double whole = std::floor(instant);
  const std::int64_t seconds = static_cast<std::int64_t>(whole);
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Integer division truncates towards zero, so an instant before 1970 can leave a negative rest:
  // -1 second gives day 0 and rest -1, mended to day -1 and rest 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(y), m, d,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  std::string out = buf;
  // A fraction of a second is written with the fewest digits that read back
  // as the same instant.
  const double fraction = instant - whole;
  for (int digits = 1; fraction > 0 && digits <= 17; ++digits) {
    auto r = std::to_chars(buf, buf + sizeof buf, fraction, std::chars_format::fixed, digits);
    if (buf[0] != '0') continue;  // rounded up to a whole second
    double back = 0;
    std::from_chars(buf + 1, r.ptr, back);
    if (whole + back == instant || digits == 17) {
      std::string text(buf + 1, r.ptr);
      while (text.size() > 2 && text.back() == '0') text.pop_back();
      out += text;
      break;
    }
  }
  out += 'Z';
  return out;
}

// ---------------------------------------------------------------- reading

struct ParseFailure {
  std::string message;
};

// Being [[noreturn]], it may end a switch case without a break and parseValue() without a return.
// A null node leaves the line number out of the message.
[[noreturn]] void fail(const xmlNode* node, const std::string& what) {
  std::string message = node ? "line " + std::to_string(xmlGetLineNo(node)) + ": " + what : what;
  throw ParseFailure{std::move(message)};
}

std::string nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

bool isBlank(const xmlChar* text) {
  if (!text) return true;
  for (const xmlChar* p = text; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  }
  return true;
}

// The result points into the caller's text, which must outlive it; hence the named `content`
// strings in the value parsers.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return s;
}

// The element children of a container; only white space and comments may
// stand between them.
std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* c = node->children; c; c = c->next) {
    switch (c->type) {
      case XML_ELEMENT_NODE:
        out.push_back(c);
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!isBlank(c->content)) fail(c, "unexpected text inside <" + nameOf(node) + ">");
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      // readDocument() does not ask for substitution, so a reference to a declared entity shows up
      // as a node of its own. The predefined ones, such as that for the ampersand, arrive as text.
      case XML_ENTITY_REF_NODE:
        fail(c, "entity reference &" + nameOf(c) + "; is not supported");
      default:
        fail(c, "unexpected content inside <" + nameOf(node) + ">");
    }
  }
  return out;
}

// The character content of a leaf element.
std::string textContent(const xmlNode* node) {
  std::string out;
  for (const xmlNode* c = node->children; c; c = c->next) {
    switch (c->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (c->content) out += reinterpret_cast<const char*>(c->content);
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      case XML_ENTITY_REF_NODE:
        fail(c, "entity reference &" + nameOf(c) + "; is not supported");
      case XML_ELEMENT_NODE:
        fail(c, "unexpected element <" + nameOf(c) + "> inside <" + nameOf(node) + ">");
      default:
        fail(c, "unexpected content inside <" + nameOf(node) + ">");
    }
  }
  return out;
}

// Gives a signed value when the number fits std::int64_t and an unsigned one above that, up to
// 18446744073709551615. Only decimal digits after one optional sign are taken.
Value parseInteger(const xmlNode* node) {
  const std::string content = textContent(node);
  std::string_view s = trimmed(content);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) fail(node, "empty <integer>");
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') fail(node, "malformed <integer> \"" + content + "\"");
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, as the product could wrap. After 1844674407370955161 a digit 5
    // still fits, while a 6 lowers the limit to 1844674407370955160 and fails.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      fail(node, "<integer> out of range \"" + content + "\"");
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude > kMinMagnitude) fail(node, "<integer> out of range \"" + content + "\"");
    // 2^63 has no positive std::int64_t, so the lowest value cannot come from the negation below.
    if (magnitude == kMinMagnitude) return Value(std::numeric_limits<std::int64_t>::min());
    return Value(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return Value(magnitude);
  return Value(static_cast<std::int64_t>(magnitude));
}

Value parseReal(const xmlNode* node) {
  const std::string content = textContent(node);
  std::string_view s = trimmed(content);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double d = 0;
  // from_chars takes no leading plus, so the sign is read by hand above. The sign tests that
  // follow refuse a second one, as in "--5", whose remaining "-5" would otherwise parse.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || s.front() == '+' || s.front() == '-' || end != s.data() + s.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range))
    fail(node, "malformed <real> \"" + content + "\"");
  // from_chars leaves `d` untouched in this case, so strtod() tells the two apart: 1e400 gives
  // infinity and 1e-400 gives 0.
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite; too small is zero.
    d = std::fabs(std::strtod(std::string(s).c_str(), nullptr));
  }
  return Value(negative ? -d : d);
}

Value parseValue(const xmlNode* node, int depth);

Value parseDict(const xmlNode* node, int depth) {
  Value dict = Value::object();
  const auto children = elementChildren(node);
  for (std::size_t i = 0; i < children.size(); i += 2) {
    const xmlNode* key = children[i];
    if (nameOf(key) != "key") fail(key, "expected <key> in <dict>, found <" + nameOf(key) + ">");
    std::string name = textContent(key);
    if (i + 1 >= children.size()) fail(key, "key \"" + name + "\" has no value");
    const xmlNode* value = children[i + 1];
    // parseValue() would refuse a key here too, but this names the key that lacks its value.
    if (nameOf(value) == "key") fail(key, "key \"" + name + "\" has no value");
    // A repeated key keeps its last value.
    dict[name] = parseValue(value, depth + 1);
  }
  return dict;
}

// `depth` counts the dictionaries and arrays around the node.
Value parseValue(const xmlNode* node, int depth) {
  const std::string name = nameOf(node);
  // Tested before going down, which bounds the recursion. The root has depth 0, so kMaxValueDepth
  // containers may be nested; strings and numbers inside the innermost are still read.
  if ((name == "dict" || name == "array") && depth >= kMaxValueDepth)
    fail(node, "nested deeper than " + std::to_string(kMaxValueDepth) + " levels");
  if (name == "dict") return parseDict(node, depth);
  if (name == "array") {
    Value array = Value::array();
    for (const xmlNode* child : elementChildren(node))
      array.push_back(parseValue(child, depth + 1));
    return array;
  }
  if (name == "string") return Value(textContent(node));
  if (name == "integer") return parseInteger(node);
  if (name == "real") return parseReal(node);
  if (name == "true" || name == "false") {
    if (!elementChildren(node).empty()) fail(node, "<" + name + "> must be empty");
    return Value(name == "true");
  }
  if (name == "date") {
    const std::string content = textContent(node);
    auto instant = parseDate(trimmed(content));
    if (!instant) fail(node, "malformed <date> \"" + content + "\"");
    return makeDate(*instant);
  }
  if (name == "data") {
    auto bytes = bytes::base64Decode(textContent(node));
    if (!bytes) fail(node, "malformed Base64 in <data>");
    return makeData(*bytes);
  }
  if (name == "key") fail(node, "<key> outside a <dict>");
  fail(node, "unknown element <" + name + ">");
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// ---------------------------------------------------------------- writing

// Appends `s` as XML character data. Sequences that are not UTF-8 and
// characters XML cannot carry become U+FFFD, so the document always reads
// back.
void appendEscaped(std::string& out, std::string_view s) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        // Character data may not contain "]]>"; escaping the closing bracket wherever it stands
        // rules that out.
        case '>':
          out += "&gt;";
          break;
        // A parser turns a bare carriage return into a line feed, so it goes out as a character
        // reference to survive reading.
        case '\r':
          out += "&#13;";
          break;
        case '\t':
        case '\n':
          out += static_cast<char>(c);
          break;
        default:
          // XML 1.0 has no way to carry these, not even as references.
          if (c < 0x20) {
            out += kReplacement;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t cp;
    // The lead byte gives the length and the first bits. 0x80 to 0xC1 and 0xF5 to 0xFF cannot
    // begin a valid sequence and end in the last branch.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    bool valid = i + length <= s.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        valid = false;
      } else {
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = cp << 6 | (cc & 0x3F);
      }
    }
    if (valid) {
      // Refuses long forms of shorter characters, such as E0 80 80, and code points that XML
      // leaves out. Two-byte sequences need no length test, as 0xC0 and 0xC1 are not taken as lead
      // bytes.
      const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
      const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
      valid = !overlong && !surrogate && cp <= 0x10FFFF && cp != 0xFFFE && cp != 0xFFFF;
    }
    if (!valid) {
      out += kReplacement;
      // Steps over one byte only, so the bytes after a broken lead are looked at afresh: E2 82 41
      // gives two replacements and then A.
      ++i;
      continue;
    }
    out.append(s.substr(i, length));
    i += length;
  }
}

// to_chars without a precision gives the shortest digits that read back as the same double. The
// words for NaN and infinity are ones that parseReal() takes.
std::string realText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-infinity" : "+infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

void writeValue(std::string& out, const Value& v, int depth) {
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  out += indent;
  switch (v.type()) {
    case Value::value_t::object: {
      bool any = false;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.value().is_null()) continue;
        // The opening tag waits for the first member that is not null, so a dictionary holding
        // only nulls comes out as one empty element.
        if (!any) out += "<dict>\n";
        any = true;
        out += indent;
        out += "\t<key>";
        appendEscaped(out, it.key());
        out += "</key>\n";
        writeValue(out, it.value(), depth + 1);
      }
      out += any ? indent + "</dict>\n" : "<dict/>\n";
      return;
    }
    case Value::value_t::array: {
      bool any = false;
      for (const Value& item : v) {
        if (item.is_null()) continue;
        if (!any) out += "<array>\n";
        any = true;
        writeValue(out, item, depth + 1);
      }
      out += any ? indent + "</array>\n" : "<array/>\n";
      return;
    }
    case Value::value_t::string:
      out += "<string>";
      appendEscaped(out, v.get_ref<const std::string&>());
      out += "</string>\n";
      return;
    case Value::value_t::number_integer:
      out += "<integer>" + std::to_string(v.get<std::int64_t>()) + "</integer>\n";
      return;
    // Reads back as signed when it fits, since parseInteger() keeps unsigned for values above the
    // signed range.
    case Value::value_t::number_unsigned:
      out += "<integer>" + std::to_string(v.get<std::uint64_t>()) + "</integer>\n";
      return;
    case Value::value_t::number_float:
      out += "<real>" + realText(v.get<double>()) + "</real>\n";
      return;
    case Value::value_t::boolean:
      out += v.get<bool>() ? "<true/>\n" : "<false/>\n";
      return;
    case Value::value_t::binary:
      // Dates and data share the binary type, so the date test must come first, or dates would go
      // out as Base64.
      if (auto instant = dateOf(v)) {
        out += "<date>" + formatDate(*instant) + "</date>\n";
      } else {
        out += "<data>" + bytes::base64Encode(v.get_binary()) + "</data>\n";
      }
      return;
    case Value::value_t::null:
    case Value::value_t::discarded:
      // Only a null root gets here; it is written as an empty dictionary.
      out += "<dict/>\n";
      return;
  }
}

}  // namespace

namespace {

using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// The document as libxml2 reads it, or why it could not.
std::variant<DocPtr, Error> readDocument(std::string_view xml) {
  // xmlCtxtReadMemory() takes the size as an int.
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) return Error{"document too large"};
  initXmlLibrary();
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return Error{"out of memory"};
  // No network, no external DTD, and entities are never substituted.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), "plist.xml",
                               nullptr, options));
  if (!doc) {
    std::string message = "malformed XML";
    // The error belongs to the context, so its text is copied before `ctxt` is freed.
    if (const xmlError* error = xmlCtxtGetLastError(ctxt.get())) {
      message = "line " + std::to_string(error->line) + ": ";
      std::string text = error->message ? std::string(trimmed(error->message)) : "malformed XML";
      std::replace(text.begin(), text.end(), '\n', ' ');
      message += text;
    }
    return Error{std::move(message)};
  }
  if (!xmlDocGetRootElement(doc.get())) return Error{"empty document"};
  return doc;
}

// The element of the document's value: the one child of <plist>, or a
// root of another name itself.
const xmlNode* rootValue(const xmlDoc& doc) {
  // Nodes belong to the document, so what this returns is good only while `doc` lives.
  const xmlNode* root = xmlDocGetRootElement(&doc);
  if (nameOf(root) != "plist") return root;
  const auto children = elementChildren(root);
  if (children.empty()) fail(root, "<plist> holds no value");
  if (children.size() > 1) fail(children[1], "<plist> holds more than one value");
  return children.front();
}

// The file read by `read`; errors name the file.
template <class Parse>
std::variant<Value, Error> parseFile(const std::string& path, Parse read) {
  // Qualified, since plain readFile would name this namespace's own function.
  auto contents = platform::readFile(path);
  if (!contents) return Error{"cannot read " + path};
  auto result = read(*contents);
  if (auto* error = std::get_if<Error>(&result)) error->message = path + ": " + error->message;
  return result;
}

}  // namespace

std::variant<Value, Error> parse(std::string_view xml) {
  auto doc = readDocument(xml);
  if (auto* error = std::get_if<Error>(&doc)) return std::move(*error);
  try {
    return parseValue(rootValue(*std::get<DocPtr>(doc)), 0);
  } catch (const ParseFailure& failure) {
    // ParseFailure does not derive from std::exception, so it needs a handler of its own.
    return Error{failure.message};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

std::variant<Value, Error> readFile(const std::string& path) {
  return parseFile(path, [](std::string_view xml) { return parse(xml); });
}

std::variant<Value, Error> parseEntries(std::string_view xml,
                                        std::vector<UnreadableEntry>& unreadable) {
  auto doc = readDocument(xml);
  if (auto* error = std::get_if<Error>(&doc)) return std::move(*error);
  try {
    const xmlNode* dict = rootValue(*std::get<DocPtr>(doc));
    if (nameOf(dict) != "dict") fail(dict, "the document holds <" + nameOf(dict) + ">, not <dict>");
    Value entries = Value::object();
    // Outside the inner try: stray text between the entries fails the whole document, not one
    // entry.
    const auto children = elementChildren(dict);
    // Steps by one, not by pairs, to find its footing after a bad entry. For key a, key b, integer
    // 1, `a` is reported as having no value and `b` still reads as 1.
    for (std::size_t i = 0; i < children.size(); ++i) {
      std::string key;
      try {
        const xmlNode* node = children[i];
        if (nameOf(node) != "key")
          fail(node, "expected <key> in <dict>, found <" + nameOf(node) + ">");
        key = textContent(node);
        if (i + 1 >= children.size() || nameOf(children[i + 1]) == "key")
          fail(node, "key \"" + key + "\" has no value");
        // Moves on to the value before reading it, so that a value that fails is passed over and
        // not taken for the next key.
        ++i;
        // The right side runs before entries[key], so a failing value leaves no empty entry
        // behind. Depth starts again at 0, as the outer dictionary does not count.
        entries[key] = parseValue(children[i], 0);
      } catch (const ParseFailure& failure) {
        unreadable.push_back({std::move(key), failure.message});
      }
    }
    return entries;
  } catch (const ParseFailure& failure) {
    return Error{failure.message};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

std::variant<Value, Error> readEntries(const std::string& path,
                                       std::vector<UnreadableEntry>& unreadable) {
  return parseFile(path, [&](std::string_view xml) { return parseEntries(xml, unreadable); });
}

std::string serialize(const Value& value) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n";
  writeValue(out, value, 0);
  out += "</plist>\n";
  return out;
}

bool writeFile(const std::string& path, const Value& value) {
  // When this answers false, the file at `path` keeps its old content.
  return writeFileAtomically(path, serialize(value));
}

}  // namespace platform::plist
