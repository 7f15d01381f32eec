// Requests built to cost the stand-in payment server more than they are
// worth: entities that expand, forms of countless fields, unsigned
// requests carrying secrets. Each is refused or logged at a bounded cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/value.h"
#include "server/request_envelope.h"
#include "tools/payserver/envelope.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::Reply;

class HostileRequestsTest : public raw_request::RawRequestTest {
 protected:
  // The request as a form field written by hand: only what the form needs
  // is escaped, so that a large document stays within the form limit.
  static std::string formBody(const std::string& xml) {
    std::string body = "requestXml=";
    for (char c : xml) {
      switch (c) {
        case '%': body += "%25"; break;
        case '&': body += "%26"; break;
        case '+': body += "%2B"; break;
        case ' ': body += "+"; break;
        default: body += c;
      }
    }
    return body;
  }

  Reply postBody(std::string body) {
    auto request = net::Request::create(server.baseUrl());
    request->setMethod(net::Method::Post);
    request->setBody(std::move(body), "application/x-www-form-urlencoded");
    request->start();
    env.runUntilIdle();
    EXPECT_TRUE(request->isFinished());
    return raw_request::read(request);
  }

  Reply postRaw(const std::string& xml) { return postBody(formBody(xml)); }

  std::int64_t peakMemoryKiB() {
    return platform::int64Of(control({{"get", "peakMemory"}}), "peakMemoryKiB");
  }
  std::int64_t privateKeyUses() {
    return platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses");
  }

  // An envelope of an action the server does not serve, stamped now.
  Envelope unknownAction(raw_request::Fields fields) {
    Envelope e;
    e.action = "FooBar";
    e.fields = std::move(fields);
    e.fields.emplace_back("transDate", transDate());
    e.fields.emplace_back("transTime", transTime());
    return e;
  }
};

// The envelope's head and tail around `body`, with a DOCTYPE in front.
std::string withDoctype(const std::string& doctype, const std::string& body) {
  return doctype +
         "<RLPay application=\"FooBar.Req\" version=\"1\" osType=\"\" clientType=\"01\" "
         "appUser=\"Orin\" userIP=\"\" mobileSerialNum=\"\" c_latitude=\"\" c_longitude=\"\" "
         "c_area=\"\" c_postcode=\"\" phone=\"0000\" token=\"0000\">" +
         body + "<sign>00000000000000000000000000000000</sign></RLPay>";
}

// Entities of ten times the one below, `levels` deep: the last one stands
// for 10^levels copies of a 64-byte text.
std::string entityLadder(int levels) {
  std::string dtd = "<!DOCTYPE RLPay [<!ENTITY e0 \"" + std::string(64, 'x') + "\">";
  for (int i = 1; i <= levels; ++i) {
    dtd += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&e" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return dtd + "]>";
}

// One entity of 64 KiB, and `count` references to it.
const std::string kWideEntity = "<!DOCTYPE RLPay [<!ENTITY w \"" + std::string(64 * 1024, 'x') + "\">]>";
std::string wideReferences(int count) {
  std::string refs;
  for (int i = 0; i < count; ++i) refs += "&w;";
  return refs;
}

TEST_F(HostileRequestsTest, DocumentsWithADtdOrEntitiesAreRefusedBeforeAnythingExpands) {
  // A field of 2000 references to 64 KiB stands for 128 MiB.
  const std::string wide = wideReferences(2000);
  std::string inAttribute = withDoctype(kWideEntity, "<memo>1</memo>");
  inAttribute.insert(inAttribute.find("<RLPay") + 6, " x=\"" + wide + "\"");
  struct Case {
    const char* name;
    std::string xml;
    std::string problem;
  };
  const Case cases[] = {
      {"nested entities in a field", withDoctype(entityLadder(7), "<memo>&e7;</memo>"),
       "the request carries a DTD"},
      {"one entity many times in a field", withDoctype(kWideEntity, "<memo>" + wide + "</memo>"),
       "the request carries a DTD"},
      {"one entity many times in an attribute", inAttribute, "the request carries a DTD"},
      {"a DTD without entities", withDoctype("<!DOCTYPE RLPay>", "<memo>1</memo>"),
       "the request carries a DTD"},
      {"an external DTD",
       withDoctype("<!DOCTYPE RLPay SYSTEM \"http://127.0.0.1:1/x.dtd\">", "<memo>1</memo>"),
       "the request carries a DTD"},
      {"an entity never declared", withDoctype("", "<memo>&e7;</memo>"),
       "the request refers to the entity e7"},
  };
  const std::int64_t peakBefore = peakMemoryKiB();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = postRaw(c.xml);
    EXPECT_EQ(r.fields["respCode"], "0097") << r.body;
    EXPECT_EQ(r.fields["respDesc"], "报文格式错误: " + c.problem);
    Value entry = lastLog();
    EXPECT_EQ(entry["problem"], c.problem) << entry.dump();
    EXPECT_FALSE(entry.contains("fields"));
  }
  EXPECT_LT(peakMemoryKiB() - peakBefore, 32 * 1024) << "nothing was expanded";

  // The entities of XML itself and character references are no DTD's.
  Reply plain = post(build(unknownAction({{"memo", "a&b<c>\"d'"}, {"ref", "x"}})));
  EXPECT_EQ(plain.fields["respCode"], "0098") << plain.body;
  Reply numeric = postRaw(
      platform::text::replaceAll(build(unknownAction({{"ref", "x"}})), "<ref>x</ref>",
                                 "<ref>&#x41;&#66;&amp;&lt;</ref>"));
  EXPECT_EQ(numeric.fields["respCode"], "0096") << "read, then refused by its signature";
}

// `count` attributes a0="" a1="" ... (nine bytes and more each).
std::string crowdOfAttributes(int count) {
  std::string crowd;
  for (int i = 0; i < count; ++i) crowd += " a" + std::to_string(i) + "=\"\"";
  return crowd;
}

TEST_F(HostileRequestsTest, StartTagsOfCountlessAttributesAreRefusedInProportionToTheirLength) {
  // The parser checks a tag's attributes for repeats pair by pair: the
  // crowds below, near a megabyte each, cost it tens of seconds.
  const std::string crowd = crowdOfAttributes(100000);
  const std::string envelope = build(unknownAction({{"memo", "1"}}));
  auto inserted = [&](const std::string& after, const std::string& text) {
    std::string out = envelope;
    return out.insert(out.find(after) + after.size(), text);
  };
  std::string namespaces;
  for (int depth = 0; depth < 250; ++depth) {
    namespaces += "<d";
    for (int k = 0; k < 13; ++k)
      namespaces += " xmlns:p" + std::to_string(k) + "=\"urn:" + std::to_string(k) + "\"";
    namespaces += ">";
  }
  while (namespaces.size() < 900000) namespaces += "<p0:f p1:g=\"\"/>";
  for (int depth = 0; depth < 250; ++depth) namespaces += "</d>";
  struct Case {
    const char* name;
    std::string xml;
    std::string problem;
  };
  const Case cases[] = {
      {"the root's", inserted("<RLPay", crowd), "the root has 100013 attributes instead of 13"},
      {"a field's", inserted("<memo", crowd), "an element has more than 13 attributes"},
      {"after an error the parser reads on from",
       inserted("</memo>", "<a></b><memo" + crowd + "/>"),
       "an element has more than 13 attributes"},
      // A processing instruction without a target: the parser takes up
      // the tag inside as the root.
      {"in a broken processing instruction", "<? <memo" + crowd + "> ?>" + envelope,
       "the root has 100000 attributes instead of 13"},
      // Each element in a namespace has its ancestors searched for it.
      {"namespaces 250 deep", inserted("</memo>", namespaces), "the request declares a namespace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.xml.size(), 1000000u);
    // Two passes over the megabyte at most (its characters, then its
    // tags), and the parser's pairwise check never reached.
    const payserver::ParseResult read = payserver::parseEnvelope(c.xml);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_LE(read.bytesReadAhead, 2 * c.xml.size());
    Reply r = postRaw(c.xml);
    EXPECT_EQ(r.fields["respCode"], "0097") << r.body.substr(0, 300);
    EXPECT_EQ(r.fields["respDesc"], "报文格式错误: " + c.problem);
    EXPECT_EQ(lastLog()["problem"], c.problem);
  }
  // What the root names is still answered.
  EXPECT_EQ(postRaw(cases[0].xml).fields["application"], "FooBar.Rsp");

  // Thirteen attributes to a field's tag are as many as the root's.
  Reply thirteen = postRaw(inserted("<memo", crowdOfAttributes(13)));
  EXPECT_EQ(thirteen.fields["respCode"], "0096") << "read, then refused by its signature";
}

// A megabyte of empty fields (a quarter of a million elements) is refused
// as it is read, before the parser spends tens of milliseconds on it; a
// request of up to a thousand elements is read.
TEST_F(HostileRequestsTest, ARequestOfMoreElementsThanAnyOfTheAppsIsRefusedBeforeItIsParsed) {
  struct Case {
    int fields;
    const char* code;
  } cases[] = {{990, "0098"}, {1000, "0097"}, {250000, "0097"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    raw_request::Fields fields;
    for (int i = 0; i < c.fields; ++i) fields.emplace_back("f", "");
    Reply r = postRaw(build(unknownAction(std::move(fields))));
    EXPECT_EQ(r.fields["respCode"], c.code) << r.body.substr(0, 300);
    // Only the reading ahead of the parser says so.
    if (std::string(c.code) == "0097") {
      EXPECT_EQ(r.fields["respDesc"], "报文格式错误: the request has more than 1000 elements");
    }
  }
}

TEST_F(HostileRequestsTest, RequestsOfMadeUpNamesOneAfterAnotherLeaveTheReadingAsItWas) {
  // Each of 900 names never seen before: more names, together, than a
  // request thread's parser keeps before it is set up anew.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    raw_request::Fields fields;
    for (int i = 0; i < 900; ++i) fields.emplace_back("n" + std::to_string(round) + "x" + std::to_string(i), "");
    Reply r = postRaw(build(unknownAction(std::move(fields))));
    EXPECT_EQ(r.fields["respCode"], "0098") << r.body.substr(0, 300);
  }
  // Read as before: a DTD still refused, a good request still read.
  Reply dtd = postRaw(withDoctype("<!DOCTYPE RLPay>", "<memo>1</memo>"));
  EXPECT_EQ(dtd.fields["respDesc"], "报文格式错误: the request carries a DTD") << dtd.body;
  Reply plain = post(build(unknownAction({{"memo", "a&b"}})));
  EXPECT_EQ(plain.fields["respCode"], "0098") << plain.body;
}

// `text`, `count` times over.
std::string timesOver(const std::string& text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The text of a request built and signed, then changed: signed anew as it
// now stands.
std::string signedAgain(std::string xml) {
  const std::size_t from = xml.find("<sign>") + 6;
  xml.replace(from, xml.find("</sign>", from) - from, raw_request::kSignKey);
  const std::string digest = platform::bytes::md5Hex(
      platform::text::replaceAll(raw_request::strictEncode(xml), "%20", "+"), true);
  return xml.replace(from, std::string_view(raw_request::kSignKey).size(), digest);
}

// `text` put in place of the value "1" of the memo field.
std::string intoMemo(std::string xml, const std::string& text) {
  return xml.replace(xml.find("<memo>1</memo>") + 6, 1, text);
}

const std::string kTooMany =
    "the request has more than 1000 elements, comments, processing instructions and CDATA "
    "sections";
const std::string kTooManyReferences =
    "the request holds more than 4000 character and entity references";
const std::string kUnfitCharacter = "the request holds a character XML cannot carry";
const std::string kTooManyBlanks = "the request holds more than 4096 blanks in its markup";
const std::string kLongName = "the request holds a name longer than 128 bytes";

// `blanks` put inside the root's start tag, before its first attribute.
std::string intoRootTag(std::string xml, const std::string& blanks) {
  return xml.insert(xml.find("<RLPay") + 6, blanks);
}

// `blanks` put inside the memo field's end tag, after its name.
std::string intoEndTag(std::string xml, const std::string& blanks) {
  return xml.insert(xml.find("</memo") + 6, blanks);
}

// A megabyte of empty comments, processing instructions or CDATA sections
// costs the parser tens of milliseconds, as one of empty elements does: they
// are counted with the elements as the request is read ahead. And after an
// error the parser reads on, to report the next one: a megabyte of
// characters XML cannot carry, or of "]]>" in a field's text, cost it a
// tenth of a second and more; the reading ahead refuses them. A megabyte of
// character or entity references, or of blanks between the fields, inside
// the root's start tag or inside an end tag, was read whole and its
// signature checked, at up to twice what a good request of its length
// costs: the references and those blanks are counted too. Each is refused
// by the reading ahead at the cost of the same bytes behind a crowd of
// tags (refused as they are read): the bytes it reads are counted, not
// timed (the bench times them), and the parser never sees them. A good
// request of its length sent in turn with them is still answered.
TEST_F(HostileRequestsTest, MegabytesTheParserWouldSpendLongOnAreRefusedAsFastAsCrowdedTags) {
  const std::string envelope = build(unknownAction({{"memo", "1"}}));
  const std::string good = build(unknownAction({{"memo", std::string(1040000, 'x')}}));
  auto betweenFields = [&](const std::string& blanks) {
    std::string xml = envelope;
    return xml.insert(xml.find("</memo>") + 7, blanks);
  };
  const std::string megabyteOfBlanks = timesOver(" \t\r\n", 260000);
  const std::string megabyteName(1000000, 'n');
  struct Case {
    const char* name;
    std::string xml;
    std::string problem;
    std::string action;  // as far as it was read
  };
  // As many of each as the server's body limit (1 MiB) takes.
  const Case cases[] = {
      {"148,000 comments", intoMemo(envelope, timesOver("<!---->", 148000)), kTooMany, "FooBar"},
      {"207,000 processing instructions", intoMemo(envelope, timesOver("<?p?>", 207000)),
       kTooMany, "FooBar"},
      {"86,000 CDATA sections", intoMemo(envelope, timesOver("<![CDATA[]]>", 86000)), kTooMany,
       "FooBar"},
      {"a million control characters", intoMemo(envelope, std::string(1000000, '\x01')),
       kUnfitCharacter, ""},
      {"330,000 ends of a CDATA section", intoMemo(envelope, timesOver("]]>", 330000)),
       "the request holds \"]]>\" outside a CDATA section", "FooBar"},
      // "&" travels in the form as "%26": ten bytes a reference.
      {"104,000 character references", intoMemo(envelope, timesOver("&#x4e2d;", 104000)),
       kTooManyReferences, "FooBar"},
      {"149,000 references to \"&amp;\"", intoMemo(envelope, timesOver("&amp;", 149000)),
       kTooManyReferences, "FooBar"},
      {"a megabyte of blanks between fields", betweenFields(megabyteOfBlanks), kTooManyBlanks,
       "FooBar"},
      // Refused before the reading reaches the application attribute.
      {"a megabyte of blanks inside the root's start tag", intoRootTag(envelope, megabyteOfBlanks),
       kTooManyBlanks, ""},
      {"a megabyte of blanks inside an end tag", intoEndTag(envelope, megabyteOfBlanks),
       kTooManyBlanks, "FooBar"},
      // The parser took each name whole, at 0.8 of a good request's cost.
      {"an element's name of a megabyte",
       platform::text::replaceAll(envelope, "<memo>1</memo>", "<" + megabyteName + "/>"), kLongName,
       "FooBar"},
      {"an attribute's name of a megabyte", platform::text::replaceAll(envelope, "<memo>", "<memo " + megabyteName + "=\"\">"),
       kLongName, "FooBar"},
      {"an end tag's name of a megabyte", intoEndTag(envelope, megabyteName), kLongName, "FooBar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(formBody(c.xml).size(), 1024u * 1024) << "within the body limit";
    // The same bytes behind a thousand and one empty elements, refused
    // for its crowd of tags.
    const payserver::ParseResult crowd = payserver::parseEnvelope(timesOver("<f/>", 1001) + c.xml);
    ASSERT_EQ(crowd.problem,
              c.problem == kUnfitCharacter ? c.problem : "the request has more than 1000 elements");
    // The reading ahead passes over the text four times at most (its
    // characters, its tags, its references, its ends of CDATA sections),
    // each pass ending where it refuses, where behind the crowd it passes
    // once: each byte is read a few times at most, never once for each of
    // a run or a crowd. What refused it is the reading ahead's, never the
    // parser's.
    const payserver::ParseResult read = payserver::parseEnvelope(c.xml);
    EXPECT_FALSE(read.envelope);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_LE(read.bytesReadAhead, 4 * crowd.bytesReadAhead)
        << read.bytesReadAhead << " bytes read ahead of the parser, against " << crowd.bytesReadAhead
        << " for crowded tags, of " << c.xml.size();

    EXPECT_EQ(postRaw(good).fields["respCode"], "0098") << "the good request is answered";
    Reply r = postRaw(c.xml);
    EXPECT_EQ(r.fields["respCode"], "0097") << r.body.substr(0, 300);
    EXPECT_EQ(r.fields["application"], c.action + ".Rsp");
    EXPECT_EQ(r.fields["respDesc"], "报文格式错误: " + c.problem);
    Value entry = lastLog();
    entry.erase("seq");
    EXPECT_EQ(entry, (Value{{"action", c.action},
                            {"bytes", c.xml.size()},
                            {"problem", c.problem},
                            {"respCode", "0097"},
                            {"respDesc", "报文格式错误: " + c.problem}}));
  }
}

// Up to 4000 references, 4 KiB of blanks in markup and names of 128 bytes
// are read; one more of any is refused before the parser. Blanks count before the root and
// after it too, and inside tags (each of a run but the first, which
// separates), all together; blanks in a field's text are its own, but for
// a run at its end longer than the whole budget.
TEST_F(HostileRequestsTest, ReferencesBlanksAndNamesAreReadUpToTheirBudget) {
  const std::string envelope = build(unknownAction({{"memo", "1"}}));
  auto betweenFields = [&](std::size_t count) {
    std::string xml = envelope;
    return xml.insert(xml.find("</memo>") + 7, std::string(count, ' '));
  };
  struct Case {
    const char* name;
    std::string xml;
    std::string problem;  // none: read, its signature checked
  };
  const Case cases[] = {
      {"4000 references", signedAgain(intoMemo(envelope, timesOver("&amp;", 3000) +
                                                             timesOver("&#x4e2d;", 1000))),
       ""},
      {"4001 references", signedAgain(intoMemo(envelope, timesOver("&amp;", 4001))),
       kTooManyReferences},
      {"4096 blanks between fields", signedAgain(betweenFields(4096)), ""},
      {"4097 blanks between fields", signedAgain(betweenFields(4097)), kTooManyBlanks},
      {"a field's name of 128 bytes", build(unknownAction({{std::string(128, 'n'), "1"}})), ""},
      {"a field's name of 129 bytes", build(unknownAction({{std::string(129, 'n'), "1"}})), kLongName},
      {"an attribute's name of 129 bytes",
       signedAgain(platform::text::replaceAll(envelope, "<memo>", "<memo " + std::string(129, 'n') + "=\"\">")),
       kLongName},
      {"2048 blanks before the root and 2049 after it",
       signedAgain(std::string(2048, '\n') + envelope + std::string(2049, '\n')), kTooManyBlanks},
      {"a field of 100,000 blanks between two letters",
       signedAgain(intoMemo(envelope, "x" + std::string(100000, ' ') + "x")), ""},
      {"a field ending in 4096 blanks", signedAgain(intoMemo(envelope, "x" + std::string(4096, ' '))),
       ""},
      {"a field ending in 4097 blanks", signedAgain(intoMemo(envelope, "x" + std::string(4097, ' '))),
       kTooManyBlanks},
      // Before the root's first attribute, after the one blank there.
      {"4096 blanks more inside the root's start tag",
       signedAgain(intoRootTag(envelope, std::string(4096, ' '))), ""},
      {"4097 blanks more inside the root's start tag",
       signedAgain(intoRootTag(envelope, std::string(4097, ' '))), kTooManyBlanks},
      {"a run of 4097 blanks inside an end tag",
       signedAgain(intoEndTag(envelope, std::string(4097, '\n'))), ""},
      {"a run of 4098 blanks inside an end tag",
       signedAgain(intoEndTag(envelope, std::string(4098, '\n'))), kTooManyBlanks},
      {"2049 blanks around an attribute's \"=\"",
       signedAgain(platform::text::replaceAll(envelope, "version=", "version" + std::string(1025, ' ') + "=" +
                                                                         std::string(1024, ' '))),
       ""},
      {"2048 blanks between fields and 2049 more inside the root's start tag",
       signedAgain(intoRootTag(betweenFields(2048), std::string(2049, '\t'))), kTooManyBlanks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = postRaw(c.xml);
    if (c.problem.empty()) {
      EXPECT_EQ(r.fields["respCode"], "0098") << r.fields["respDesc"];
    } else {
      EXPECT_EQ(r.fields["respCode"], "0097") << r.body.substr(0, 300);
      EXPECT_EQ(r.fields["respDesc"], "报文格式错误: " + c.problem);
    }
  }
}

// The app's largest request: three identity photos in Base64 filling the
// body limit, sent through its own writer, which puts a character
// reference for each character of the place's address and the device's
// name in the root's attributes. It is read and answered.
TEST_F(HostileRequestsTest, TheAppsLargestRequestWithItsReferencesIsAnswered) {
  addUser();
  const std::string token =
      platform::stringOf(control({{"signIn", raw_request::kLoginMobile}}), "token");
  EnvelopeInputs in;
  in.appUser = "Orin";
  in.clientVersion = "2.1.0";
  in.signKey = raw_request::kSignKey;
  in.systemVersion = "17.0";
  in.model = "Phone";
  in.deviceName = "张三的工作手机（公司配发，请勿借用）";
  in.userIP = "127.0.0.1";
  in.deviceIdentifier = "TEST-DEVICE-1";
  in.location = {"31.23", "121.47", "中国上海市浦东新区陆家嘴街道世纪大道一百号环球金融中心七十八层",
                 "200120"};
  in.signedIn = true;
  in.sessionMobile = raw_request::kLoginMobile;
  in.sessionToken = token;
  in.now = env.now();
  in.transLogo = [] { return std::string("000001"); };

  // JPEG-framed bytes, as the photos' check reads them.
  std::mt19937 random(7);
  auto photo = [&](std::size_t bytes) {
    std::string jpeg = "\xFF\xD8";
    while (jpeg.size() < bytes - 2) jpeg.push_back(static_cast<char>(random()));
    return jpeg + "\xFF\xD9";
  };
  Value params = {{"application", "UserIdentityPicUpload"},
                  {"mobileNo", raw_request::kLoginMobile}};
  for (const char* name : {"pic", "pidImg", "pidAntiImg"}) {
    const std::string jpeg = photo(250000);
    params[name] = platform::bytes::base64Encode(jpeg);
    params[std::string(name) + "Sign"] =
        platform::bytes::hexEncode(platform::bytes::md5(jpeg), true);
  }
  const auto built = buildEnvelope(params, in);
  ASSERT_TRUE(std::holds_alternative<::Envelope>(built));
  const std::string& xml = std::get<::Envelope>(built).text;
  ASSERT_GT(formBody(xml).size(), 1000000u);
  ASSERT_LT(formBody(xml).size(), 1024u * 1024) << "within the body limit";
  EXPECT_GT(std::count(xml.begin(), xml.end(), '&'), 40) << "the attributes' references";

  Reply r = postRaw(xml);
  EXPECT_EQ(r.fields["respCode"], "0000") << r.body.substr(0, 300);
  EXPECT_EQ(lastLog()["signature"], "ok");
}

// The app writes no XML declaration, but the answers carry one, and the
// parser reads it at the start of a request (after a byte-order mark) as
// outside the document: it is not counted. Everything else is, with
// the elements: the root, the fields and the signature.
TEST_F(HostileRequestsTest, TheXmlDeclarationIsReadAndCommentsInstructionsAndCdataAreCounted) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // 998 elements, with the root, the date and time and the signature.
  raw_request::Fields fields(993, {"f", ""});
  fields.emplace_back("memo", "1");
  const std::string many = build(unknownAction(std::move(fields)));
  struct Case {
    const char* name;
    std::string xml;
    const char* code;
  } cases[] = {
      {"the app's envelope after the declaration",
       signedAgain(declaration + build(unknownAction({{"memo", "1"}}))), "0098"},
      {"after a byte-order mark and the declaration",
       signedAgain("\xEF\xBB\xBF" + declaration + build(unknownAction({{"memo", "1"}}))), "0098"},
      {"998 elements, a comment and a processing instruction",
       signedAgain(declaration + intoMemo(many, "<!-- 1 --><?p 1?>1")), "0098"},
      {"and a CDATA section",
       signedAgain(declaration + intoMemo(many, "<!-- 1 --><?p 1?><![CDATA[1]]>")), "0097"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = postRaw(c.xml);
    EXPECT_EQ(r.fields["respCode"], c.code) << r.body.substr(0, 300);
    if (std::string(c.code) == "0097") {
      EXPECT_EQ(r.fields["respDesc"], "报文格式错误: " + kTooMany);
    }
  }
}

TEST_F(HostileRequestsTest, ARequestOfCountlessFieldsIsLoggedBounded) {
  raw_request::Fields fields;
  for (int i = 0; i < 900; ++i) fields.emplace_back("f" + std::to_string(i), "");
  fields.emplace_back("pad", std::string(40000, 'A'));
  fields.emplace_back("tail", std::string(40000, 'B'));
  // An action the server serves (an unknown one is logged by its size),
  // refused for its session once logged.
  auto served = [&](raw_request::Fields fields) {
    Envelope e = unknownAction(std::move(fields));
    e.action = "UserInfoQuery";
    return e;
  };
  const std::string xml = build(served(std::move(fields)));

  Reply r = postRaw(xml);
  EXPECT_EQ(r.fields["respCode"], "0002") << r.body.substr(0, 300);

  Value entry = lastLog();
  EXPECT_EQ(entry["signature"], "ok");
  EXPECT_EQ(entry["fields"].size(), 100u);
  EXPECT_EQ(entry["fieldsLeftOut"], 904 - 100);
  EXPECT_LT(entry.dump().size(), 80u * 1024) << "bounded whatever the request";

  // A few long values: what does not fit into the entry goes by its size.
  Reply longValues = post(build(served(
      {{"a", std::string(40000, 'A')}, {"b", std::string(40000, 'B')}, {"c", "short"}})));
  EXPECT_EQ(longValues.fields["respCode"], "0002");
  Value logged = lastLog()["fields"];
  EXPECT_EQ(logged["a"], std::string(40000, 'A'));
  EXPECT_EQ(logged["b"], "(40000 bytes)");
  EXPECT_EQ(logged["c"], "short");
}

TEST_F(HostileRequestsTest, AnUnsignedRequestIsLoggedByItsActionAndSizeOnly) {
  raw_request::Fields fields;
  for (int i = 0; i < 900; ++i) fields.emplace_back("f" + std::to_string(i), "v");
  fields.emplace_back("pad", std::string(300000, 'A'));
  const std::string xml =
      build(unknownAction(std::move(fields)), "ffffffffffffffffffffffffffffffff");
  Reply r = postRaw(xml);
  EXPECT_EQ(r.fields["respCode"], "0096") << r.body.substr(0, 300);

  Value entry = lastLog();
  entry.erase("seq");
  EXPECT_EQ(entry, (Value{{"action", "FooBar"},
                          {"signature", "bad"},
                          {"bytes", xml.size()},
                          {"respCode", "0096"},
                          {"respDesc", "签名校验失败"}}));
}

TEST_F(HostileRequestsTest, NoSecretIsDecryptedBeforeTheSignatureHolds) {
  addUser();
  const std::int64_t before = privateKeyUses();
  const std::string wrongKey = "ffffffffffffffffffffffffffffffff";

  Reply badlySigned = post(build(login(), wrongKey));
  EXPECT_EQ(badlySigned.fields["respCode"], "0096") << badlySigned.body;
  Envelope pay = cardPayment("0000", "0000000000000001", "100");
  EXPECT_EQ(post(build(pay, wrongKey)).fields["respCode"], "0096");
  // A shop action whose inner signature fails, with a password in it.
  Envelope shop = login();
  shop.action = "MallGoodsQuery";
  shop.fields.emplace_back("parameter", "version=1.0.0&uuid=TEST-DEVICE-1&sign=00");
  EXPECT_EQ(post(build(shop)).fields["respCode"], "0094");
  EXPECT_EQ(privateKeyUses(), before) << "refused before any private-key work";
  EXPECT_FALSE(lastLog().contains("secrets")) << lastLog().dump();

  EXPECT_EQ(post(build(login())).fields["respCode"], "0000");
  EXPECT_EQ(privateKeyUses(), before + 1);
  EXPECT_EQ(lastLog()["secrets"]["password"]["ok"], true);
}

}  // namespace
