#include "tools/payserver/envelope.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/foundation/xml_library.h"

namespace payserver {

namespace {

std::string xmlText(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string nodeContent(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = xmlText(content);
  xmlFree(content);
  return out;
}

const std::string* find(const Fields& fields, std::string_view name) {
  for (const auto& [k, v] : fields) {
    if (k == name) return &v;
  }
  return nullptr;
}

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct ParserDeleter {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

// A parser context takes about as long to set up as a small request takes
// to read, so each request thread keeps one and reads every request with
// it (xmlCtxtReadMemory resets it first). Its dictionary keeps each name
// it met; one that met more names than the app's requests hold is
// replaced, so that requests of made-up names do not grow it without end.
constexpr int kMostKeptNames = 2048;

struct ThreadParser {
  ParserPtr parser;
  // What stopped the request being read (the callbacks below); empty while
  // nothing did.
  std::string refusal;
};

ThreadParser& threadParser() {
  thread_local ThreadParser kept;
  return kept;
}

// The app writes no DTD and no entity of its own (only the five of XML
// itself and character references), while a DTD's entities can grow a
// small request into gigabytes as they are expanded. The parser is stopped
// where it meets a DOCTYPE or a reference to any other entity, before any
// of it is read further; what stopped it goes to the thread's refusal.
void refuseDtd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  threadParser().refusal = "the request carries a DTD";
  xmlStopParser(static_cast<xmlParserCtxt*>(context));
}

xmlEntity* refuseEntity(void* context, const xmlChar* name) {
  std::string& refusal = threadParser().refusal;
  if (refusal.empty()) {
    std::string entity = xmlText(name);
    if (entity.size() > 64) entity = std::to_string(entity.size()) + " bytes long";
    refusal = "the request refers to the entity " + entity;
  }
  xmlStopParser(static_cast<xmlParserCtxt*>(context));
  return nullptr;
}

// The thread's parser, set up anew when it has none or its dictionary
// grew past kMostKeptNames; nothing when none could be set up.
xmlParserCtxt* readyParser() {
  ThreadParser& kept = threadParser();
  if (kept.parser && kept.parser->dict && xmlDictSize(kept.parser->dict) > kMostKeptNames)
    kept.parser.reset();
  if (!kept.parser) {
    ParserPtr parser(xmlNewParserCtxt());
    if (!parser || !parser->sax) return nullptr;
    parser->sax->internalSubset = refuseDtd;
    parser->sax->externalSubset = refuseDtd;
    parser->sax->getEntity = refuseEntity;
    parser->sax->getParameterEntity = refuseEntity;
    kept.parser = std::move(parser);
  }
  return kept.parser.get();
}

// The request text as a document, or nothing with the problem.
DocPtr readRequest(std::string_view text, std::string& problem) {
  xmlParserCtxt* parser = readyParser();
  if (!parser) {
    problem = "the request could not be read";
    return nullptr;
  }
  std::string& refusal = threadParser().refusal;
  refusal.clear();
  DocPtr doc(xmlCtxtReadMemory(
      parser, text.data(), static_cast<int>(text.size()), "request.xml", "UTF-8",
      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!refusal.empty()) {
    problem = std::move(refusal);
    refusal.clear();
    return nullptr;
  }
  if (!doc) problem = "requestXml is not well-formed XML";
  return doc;
}

// The action an application attribute names: without ".Req".
std::string actionNamed(const std::string& application) {
  return platform::text::hasSuffix(application, ".Req")
             ? application.substr(0, application.size() - 4)
             : application;
}

// No start tag carries more attributes than the root's thirteen.
constexpr std::size_t kMostAttributes = 13;
// No request of the app has more than a few dozen fields, and none holds a
// comment, a processing instruction or a CDATA section. Parsing costs
// about a microsecond an element, and an empty comment or instruction
// costs about what an empty element does: so a request of a thousand of
// them together at most is read in a millisecond or so, where a megabyte
// of empty fields (a quarter of a million) or of empty comments would
// take tens of milliseconds.
constexpr std::size_t kMostMarkup = 1000;

// The app's writer puts a reference only where it must: a character
// reference for each character beyond ASCII in the root's attributes (the
// place's address and the device's name, tens of them), "&amp;" between the
// pairs of a shop action's `parameter` (a few dozen), and "&amp;", "&lt;",
// "&gt;", "&quot;" or "&#13;" for those characters in typed text (a wish
// of 70 characters at most, a remark, a name). Its largest requests, the
// identity photos in Base64 and the signature in hexadecimal, hold none.
// So a request of the app holds a few hundred references at most. Each
// costs the parser a call of its own where plain text is taken in runs: a
// megabyte of them (150,000 "&amp;" or 130,000 "&#x4e2d;") was read whole
// and its signature checked at twice what a good request of that length
// costs. Four thousand are read in a fraction of a millisecond, less than
// the thousand elements a request may have.
constexpr std::size_t kMostReferences = 4000;
// The app writes no blanks between its tags, and inside a tag one blank
// between the root's attributes; one that stands between tags is a
// blank-only field's value (a remark of spaces) at most. A megabyte of
// blanks between tags, inside the root's start tag or inside an end tag
// was read whole, at up to three times a good request's cost. So blanks
// in markup are counted, all of them together:
// - between tags: from a '>' (or the start of the text) to the next '<'
//   (or its end) when nothing but blanks stands between; a run longer than
//   the budget before a '<' counts wherever it starts;
// - inside a start tag, the XML declaration or an end tag: every blank of
//   a run but its first (one blank separates; the parser needs no more).
constexpr std::size_t kMostBlanksInMarkup = 4096;

// The app's element and attribute names are words of a few dozen letters
// at most ("mobileSerialNum", "passenageInfo"). The parser takes a name in
// whole and keeps a copy of it, which the reading ahead would pass on
// unseen: a megabyte's name cost it most of what a good request of its
// length costs. A name is read no further than this, and one longer is
// refused.
constexpr std::size_t kLongestName = 128;

bool isMarkupBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What ends a name in a start tag read ahead of the parser.
bool endsMarkupName(char c) {
  return isMarkupBlank(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'';
}

// A tag read from its '<' as the parser reads it: a start tag's attributes
// `name="value"` or `name='value'`, blanks allowed around the '='. An
// attribute counts once its value opens, as the parser keeps even a value
// it cannot finish; the reading ends at the first thing that is not an
// attribute, never passes the next '<' (which no name or value holds), and
// counts no further than `enough` attributes and `enoughBlanks` blanks (an
// end tag: its name and the blanks after it).
struct TagReading {
  std::size_t attributes = 0;
  std::size_t blanks = 0;  // as they count (kMostBlanksInMarkup)
  bool declaresNamespace = false;
  // A name of the tag (the element's, an attribute's) is longer than
  // kLongestName: the reading ended in it.
  bool nameTooLong = false;
  std::optional<std::string_view> application;  // as written, entities unread
  std::size_t end = 0;                          // where the reading ended
};

class TagReader {
 public:
  TagReader(std::string_view text, std::size_t from, std::size_t enoughBlanks)
      : text_(text), i_(from), enoughBlanks_(enoughBlanks) {}

  // A name, read no further than one character past kLongestName (the
  // tag is then marked, and its reading ends).
  std::string_view name() {
    const std::size_t from = i_;
    const std::size_t most = std::min(text_.size(), from + kLongestName + 1);
    while (i_ < most && !endsMarkupName(text_[i_])) ++i_;
    if (i_ - from > kLongestName) tag_.nameTooLong = true;
    return text_.substr(from, i_ - from);
  }
  // Blanks, each of a run but the first counted; false once they are more
  // than enough (the reading stops at the first one too many).
  bool skipBlanks() {
    std::size_t run = 0;
    while (i_ < text_.size() && isMarkupBlank(text_[i_]) && tag_.blanks <= enoughBlanks_) {
      if (run++ > 0) ++tag_.blanks;
      ++i_;
    }
    return tag_.blanks <= enoughBlanks_;
  }
  bool at(char c) const { return i_ < text_.size() && text_[i_] == c; }
  std::size_t& position() { return i_; }
  TagReading& tag() { return tag_; }
  TagReading done() {
    tag_.end = i_;
    return tag_;
  }

 private:
  std::string_view text_;
  std::size_t i_;
  std::size_t enoughBlanks_;
  TagReading tag_;
};

TagReading readStartTagAt(std::string_view text, std::size_t at, std::size_t enough,
                          std::size_t enoughBlanks) {
  TagReader reader(text, at + 1, enoughBlanks);
  TagReading& tag = reader.tag();
  std::size_t& i = reader.position();
  reader.name();  // the element's
  while (tag.attributes < enough && !tag.nameTooLong) {
    if (!reader.skipBlanks()) break;
    const std::string_view attribute = reader.name();
    if (attribute.empty() || tag.nameTooLong) break;
    if (!reader.skipBlanks() || !reader.at('=')) break;
    ++i;
    if (!reader.skipBlanks() || !(reader.at('"') || reader.at('\''))) break;
    const char* const ends = text[i] == '"' ? "\"<" : "'<";
    ++i;
    ++tag.attributes;
    if (attribute == "xmlns" || platform::text::hasPrefix(attribute, "xmlns:"))
      tag.declaresNamespace = true;
    const std::size_t close = text.find_first_of(ends, i);
    if (close == std::string_view::npos || text[close] == '<') {
      i = std::min(close, text.size());
      break;
    }
    if (attribute == "application") tag.application = text.substr(i, close - i);
    i = close + 1;
  }
  return reader.done();
}

TagReading readEndTagAt(std::string_view text, std::size_t at, std::size_t enoughBlanks) {
  TagReader reader(text, at + 2, enoughBlanks);
  reader.name();
  if (!reader.tag().nameTooLong) reader.skipBlanks();
  return reader.done();
}

// The XML declaration: where the parser takes it, at the very start of
// the text or after a byte-order mark. The app writes none, but the
// answers carry one; it stands outside the document, and is not counted.
bool isDeclarationAt(std::string_view text, std::size_t at) {
  const std::size_t start = platform::text::hasPrefix(text, "\xEF\xBB\xBF") ? 3 : 0;
  return at == start && text.substr(at, 5) == "<?xml" && at + 5 < text.size() &&
         isMarkupBlank(text[at + 5]);
}

// libxml2 reads a start tag whole before it passes it on, checking its
// attributes for repeats pair by pair and appending each to the element
// past the ones before: n attributes cost n² steps (100,000 of them half a
// minute), and after an error it reads on. So the text is read first, at
// every '<' that could open a start tag wherever it stands (also in a
// comment or processing instruction, which the parser may take for markup
// after an error), and refused before the parser starts when a tag carries
// more attributes than the root's thirteen, when it declares a namespace
// (each element in one has its ancestors searched for the declaration),
// or when it carries a DTD (which readRequest would stop at too), when an
// element or attribute name is longer than any of the app's, and when
// it holds more start tags, comments, processing instructions and CDATA
// sections together than any request of the app (anything else opened by
// "<!" or "<?" but the XML declaration is counted with them: the parser
// spends as long on it, if only to find it malformed), more blanks in its
// markup or more references than the app ever writes. Each pass reads the
// text once at most, and a blank between tags is read again once at most;
// `result.bytesReadAhead` counts what was read. True when refused, with
// the problem and what could be read of the action in `result`.
bool refusedBeforeParsing(std::string_view text, ParseResult& result) {
  std::size_t& read = result.bytesReadAhead;
  bool root = true;
  std::size_t elements = 0;
  std::size_t others = 0;  // comments, processing instructions, CDATA sections
  // A character XML cannot carry is refused by the parser, which reads on
  // past it to report the next (a megabyte of them took it a third of a
  // second): it is refused here, before the parser starts.
  const auto unfit = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  });
  read += static_cast<std::size_t>(unfit - text.begin());
  if (unfit != text.end()) {
    ++read;
    result.problem = "the request holds a character XML cannot carry";
    return true;
  }
  std::size_t cdataSections = 0;
  auto tooMany = [&] {
    if (elements + others <= kMostMarkup) return false;
    result.problem = "the request has more than " + std::to_string(kMostMarkup) +
                     (others == 0 ? " elements"
                                  : " elements, comments, processing instructions and CDATA "
                                    "sections");
    return true;
  };
  std::size_t blanks = 0;
  auto refuseLongName = [&] {
    result.problem = "the request holds a name longer than " + std::to_string(kLongestName) + " bytes";
    return true;
  };
  auto refuseBlanks = [&] {
    result.problem = "the request holds more than " + std::to_string(kMostBlanksInMarkup) +
                     " blanks in its markup";
    return true;
  };
  // Blanks between tags: each run is read back from the '<' it ends at, no
  // further than where the reading of the tag before ended, so that no byte
  // is read back twice, and no further than the budget: a run longer than
  // all of it is refused whatever stands before it (no text of the app ends
  // in as many).
  std::size_t blanksFrom = 0;  // no run reaches back before here
  auto tooManyBlanksBefore = [&](std::size_t end) {
    const std::size_t floor = std::max(
        blanksFrom, end > kMostBlanksInMarkup + 1 ? end - kMostBlanksInMarkup - 1 : 0);
    std::size_t from = end;
    while (from > floor && isMarkupBlank(text[from - 1])) --from;
    read += end - from;
    const bool endless = end - from > kMostBlanksInMarkup;
    if (!endless && (from == end || (from > 0 && text[from - 1] != '>'))) return false;
    blanks += end - from;
    return blanks > kMostBlanksInMarkup && refuseBlanks();
  };
  // Blanks inside a tag, counted as it is read.
  auto tooManyBlanksIn = [&](const TagReading& tag) {
    blanksFrom = std::max(blanksFrom, tag.end);
    blanks += tag.blanks;
    return blanks > kMostBlanksInMarkup && refuseBlanks();
  };
  // The tags' pass reads the text up to here.
  std::size_t reached = 0;
  struct Count {
    std::size_t& read;
    std::size_t& reached;
    ~Count() { read += reached; }
  } count{read, reached};
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    reached = at + 1;
    if (tooManyBlanksBefore(at)) return true;
    blanksFrom = at + 1;
    if (text.substr(at, 9) == "<!DOCTYPE") {
      result.problem = "the request carries a DTD";
      return true;
    }
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    const std::size_t blanksLeft = kMostBlanksInMarkup - blanks;
    if (next == '/') {
      const TagReading tag = readEndTagAt(text, at, blanksLeft);
      reached = std::max(reached, tag.end);
      if (tag.nameTooLong) return refuseLongName();
      if (tooManyBlanksIn(tag)) return true;
      at = std::max(at, tag.end - 1);
      continue;
    }
    if (isDeclarationAt(text, at)) {
      const TagReading tag = readStartTagAt(text, at, kMostAttributes + 1, blanksLeft);
      reached = std::max(reached, tag.end);
      if (tag.nameTooLong) return refuseLongName();
      if (tooManyBlanksIn(tag)) return true;
      at = std::max(at, tag.end - 1);
      continue;
    }
    if (next == '?' || next == '!') {
      if (text.substr(at, 9) == "<![CDATA[") ++cdataSections;
      ++others;
      if (tooMany()) return true;
      continue;
    }
    const TagReading tag =
        readStartTagAt(text, at, root ? std::string_view::npos : kMostAttributes + 1, blanksLeft);
    reached = std::max(reached, tag.end);
    // A value with references or line breaks reads otherwise once parsed.
    if (root && tag.application &&
        tag.application->find_first_of("&\t\n\r") == std::string_view::npos)
      result.action = actionNamed(std::string(*tag.application));
    if (tag.nameTooLong) return refuseLongName();
    if (tag.declaresNamespace) {
      result.problem = "the request declares a namespace";
      return true;
    }
    if (tag.attributes > kMostAttributes) {
      result.problem =
          root ? "the root has " + std::to_string(tag.attributes) + " attributes instead of 13"
               : "an element has more than 13 attributes";
      return true;
    }
    if (tooManyBlanksIn(tag)) return true;
    root = false;
    ++elements;
    if (tooMany()) return true;
    at = tag.end - 1;
  }
  reached = text.size();
  if (tooManyBlanksBefore(text.size())) return true;
  // Every '&' opens a reference (or is an error the parser reads on past);
  // the count stops where the budget is spent.
  std::size_t references = 0;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (++references > kMostReferences) {
      read += at + 1;
      result.problem = "the request holds more than " + std::to_string(kMostReferences) +
                       " character and entity references";
      return true;
    }
  }
  read += text.size();
  // "]]>" ends a CDATA section and may stand nowhere else in a field's
  // text; the parser reads on past each to report the next (a megabyte of
  // them took it a tenth of a second). The app writes none: more of them
  // than CDATA sections opened are refused here.
  std::size_t ends = 0;
  for (std::size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", at + 3)) {
    if (++ends > cdataSections) {
      read += at + 3;
      result.problem = "the request holds \"]]>\" outside a CDATA section";
      return true;
    }
  }
  read += text.size();
  result.action.clear();
  return false;
}

}  // namespace

const std::string* Envelope::attribute(std::string_view name) const {
  return find(attributes, name);
}

const std::string* Envelope::field(std::string_view name) const { return find(fields, name); }

const std::vector<std::string_view>& envelopeAttributeNames() {
  static const std::vector<std::string_view> names = {
      "application", "version",     "osType", "clientType", "appUser", "userIP", "mobileSerialNum",
      "c_latitude",  "c_longitude", "c_area", "c_postcode", "phone",   "token"};
  return names;
}

ParseResult parseEnvelope(std::string_view text) {
  // The server's worker threads parse at the same time.
  platform::initXmlLibrary();
  ParseResult result;
  if (refusedBeforeParsing(text, result)) return result;
  DocPtr doc = readRequest(text, result.problem);
  if (!doc) return result;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || xmlText(root->name) != "RLPay") {
    result.problem = "the root element is not RLPay";
    return result;
  }

  Envelope envelope;
  for (xmlAttr* attr = root->properties; attr; attr = attr->next) {
    xmlChar* value = xmlNodeListGetString(doc.get(), attr->children, 1);
    envelope.attributes.emplace_back(xmlText(attr->name), xmlText(value));
    xmlFree(value);
  }
  if (const std::string* app = envelope.attribute("application")) result.action = actionNamed(*app);
  const auto& names = envelopeAttributeNames();
  if (envelope.attributes.size() != names.size()) {
    result.problem =
        "the root has " + std::to_string(envelope.attributes.size()) + " attributes instead of 13";
    return result;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (envelope.attributes[i].first != names[i]) {
      result.problem = "attribute " + std::to_string(i + 1) + " is " +
                       envelope.attributes[i].first + " instead of " + std::string(names[i]);
      return result;
    }
  }
  const std::string& application = envelope.attributes[0].second;
  if (!platform::text::hasSuffix(application, ".Req") || application.size() <= 4) {
    result.problem = "the application attribute does not end in .Req";
    return result;
  }
  envelope.action = result.action;

  std::vector<xmlNode*> children;
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      children.push_back(child);
    } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      result.problem = "text directly under the root";
      return result;
    }
  }
  if (children.empty() || xmlText(children.back()->name) != "sign") {
    result.problem = "the last child is not sign";
    return result;
  }
  for (std::size_t i = 0; i + 1 < children.size(); ++i) {
    if (children[i]->children && children[i]->children->type == XML_ELEMENT_NODE) {
      result.problem = "field " + xmlText(children[i]->name) + " holds elements";
      return result;
    }
    envelope.fields.emplace_back(xmlText(children[i]->name), nodeContent(children[i]));
  }
  envelope.sign = nodeContent(children.back());
  result.envelope = std::move(envelope);
  return result;
}

namespace {

bool keptByStrictEncoding(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the strict encoding of one byte at `out`: itself, "%XX", or "+"
// for a space when `spaceAsPlus`. Answers how many characters it wrote.
std::size_t encodeStrictly(unsigned char c, bool spaceAsPlus, char* out) {
  if (keptByStrictEncoding(c) || (spaceAsPlus && c == ' ')) {
    out[0] = c == ' ' ? '+' : static_cast<char>(c);
    return 1;
  }
  out[0] = '%';
  out[1] = kHexDigits[c >> 4];
  out[2] = kHexDigits[c & 0x0F];
  return 3;
}

// The outer signature's digest, taken as the text is encoded, a block at a
// time. Strict encoding writes a space as "%20" and nothing else as "%20"
// (a '%' is "%25"), so a space goes as "+" at once. A megabyte of text
// beyond letters and digits encodes to three: built whole, and again to
// put "+" for "%20", it cost twenty times the digest of a megabyte of
// letters (most of it the memory's first touch), which anyone could make
// the server spend with a request it then refused as unsigned.
class OuterDigest {
 public:
  OuterDigest() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr); }

  void add(std::string_view text) {
    for (const char c : text) {
      if (used_ + 3 > sizeof block_) flush();
      used_ += encodeStrictly(static_cast<unsigned char>(c), true, block_ + used_);
    }
  }

  // Upper-case hexadecimal.
  std::string finish() {
    flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &size);
    return platform::bytes::hexEncode(platform::bytes::ByteView(digest, size), true);
  }

 private:
  void flush() {
    EVP_DigestUpdate(context_.get(), block_, used_);
    used_ = 0;
  }

  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
  char block_[16 * 1024];
  std::size_t used_ = 0;
};

}  // namespace

std::string strictPercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  char encoded[3];
  for (unsigned char c : text) out.append(encoded, encodeStrictly(c, false, encoded));
  return out;
}

std::string outerSignature(std::string_view textWithKey) {
  OuterDigest digest;
  digest.add(textWithKey);
  return digest.finish();
}

bool checkOuterSignature(std::string_view requestText, const Envelope& envelope) {
  if (envelope.sign.size() != 32) return false;
  // The text with the signing key put back in place of each "<sign>" of
  // the digest, read in pieces rather than copied.
  const std::string withDigest = "<sign>" + envelope.sign + "</sign>";
  const std::string withKey = "<sign>" + std::string(kSignKey) + "</sign>";
  OuterDigest digest;
  std::size_t from = 0;
  for (std::size_t at = requestText.find(withDigest); at != std::string_view::npos;
       at = requestText.find(withDigest, from)) {
    digest.add(requestText.substr(from, at - from));
    digest.add(withKey);
    from = at + withDigest.size();
  }
  digest.add(requestText.substr(from));
  return digest.finish() == envelope.sign;
}

std::optional<InnerSignatureCheck> checkInnerSignature(const Envelope& envelope) {
  const std::string* parameter = envelope.field("parameter");
  if (!parameter) return std::nullopt;
  InnerSignatureCheck check;

  // key=value pairs as escaped by the app; values are kept escaped, as the
  // signature covers them in that form.
  Fields inner;
  for (const auto& pair : platform::text::split(*parameter, "&")) {
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    inner.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
  auto decoded = [&](std::string_view key) {
    const std::string* raw = find(inner, key);
    if (!raw) return std::string();
    return platform::text::percentDecode(*raw).value_or(*raw);
  };
  const std::string* sign = find(inner, "sign");
  if (!sign) {
    check.problem = "parameter carries no sign";
    return check;
  }
  // The signed fields are the ones that travel only inside `parameter`.
  std::unordered_set<std::string_view> elements;
  for (const auto& [key, value] : envelope.fields) elements.insert(key);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& [key, value] : inner) {
    if (key == "version" || key == "osType" || key == "uuid" || key == "sign") continue;
    if (elements.count(key)) continue;
    listed.emplace_back(key, value);
  }
  std::string head = decoded("version") + "01" + decoded("uuid");
  auto digestFor = [&](const std::vector<std::size_t>& order) {
    std::string input = head;
    for (std::size_t i : order) input += listed[i].second;
    input += kInnerSalt;
    return platform::bytes::md5Hex(input, true);
  };
  std::vector<std::size_t> order(listed.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The order of the signed list does not travel; the order in `parameter`
  // is tried first, then (for short lists) every other order.
  bool found = digestFor(order) == *sign;
  if (!found && listed.size() <= 6) {
    while (!found && std::next_permutation(order.begin(), order.end())) {
      found = digestFor(order) == *sign;
    }
  }
  check.ok = found;
  for (std::size_t i : order) check.signedKeys.push_back(listed[i].first);
  if (!found) check.problem = "inner signature does not match";
  return check;
}

std::string serializeAnswer(const Answer& answer) {
  DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* root = xmlNewNode(nullptr, BAD_CAST "RLPay");
  xmlDocSetRootElement(doc.get(), root);
  // Text from the model or the request may hold characters XML cannot
  // carry; they are left out, so that the answer stays well-formed.
  std::string application = platform::text::stripNonXmlCharacters(answer.action + ".Rsp");
  xmlNewProp(root, BAD_CAST "application", BAD_CAST application.c_str());
  auto add = [&](const std::string& name, const std::string& value) {
    xmlNode* child = xmlNewChild(root, nullptr, BAD_CAST name.c_str(), nullptr);
    xmlNodeAddContent(child, BAD_CAST platform::text::stripNonXmlCharacters(value).c_str());
  };
  add("respCode", answer.respCode);
  add("respDesc", answer.respDesc);
  for (const auto& [name, value] : answer.fields) add(name, value);
  if (!answer.jsonData.empty()) {
    add("dataType", "json");
    add("data", answer.jsonData);
  }
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 0);
  std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return out;
}

}  // namespace payserver
