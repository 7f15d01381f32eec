/*
 * Checks that TextView gives the same text, caret and printed form after prependText as if the
 * whole text had been set at once. Short scripts of set, prepend and read steps cover the order of
 * the pieces. A second test then edits after prepending, with ranges and caret counted in UTF-16
 * units.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/ui/inspector.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

class TextViewTest : public OrinTest {};

TEST_F(TextViewTest, PrependedPiecesStandNewestFirstBeforeTheText) {
  // Read calls text() in the middle of a script and drops the result; a read must not disturb
  // prepends that follow it.
  enum class Op { Set, Prepend, Read };
  struct Step {
    Op op;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"on an empty view", {{Op::Prepend, "c"}, {Op::Prepend, "b"}, {Op::Prepend, "a"}}, "abc"},
      {"on a set text, as a log keeps its newest entry on top",
       {{Op::Set, "first"}, {Op::Prepend, "second\n\n"}, {Op::Prepend, "third\n\n"}},
       "third\n\nsecond\n\nfirst"},
      {"with reads between them",
       {{Op::Set, "x"}, {Op::Prepend, "1"}, {Op::Read, ""}, {Op::Prepend, "2"}, {Op::Read, ""},
        {Op::Prepend, "3"}},
       "321x"},
      {"replaced by a later set text",
       {{Op::Set, "old"}, {Op::Prepend, "a"}, {Op::Prepend, "b"}, {Op::Set, "fresh"}}, "fresh"},
      {"after a set text that dropped earlier ones",
       {{Op::Prepend, "a"}, {Op::Set, "fresh"}, {Op::Prepend, "new "}}, "new fresh"},
      {"an empty piece changes nothing", {{Op::Set, "x"}, {Op::Prepend, ""}}, "x"},
      {"characters beyond one UTF-16 unit", {{Op::Set, "中"}, {Op::Prepend, "𝄞 "}}, "𝄞 中"},
  };
  for (const auto& c : cases) {
    // A new view for each case, so no text or caret carries over.
    auto view = std::make_shared<TextView>();
    for (const auto& step : c.steps) {
      switch (step.op) {
        case Op::Set: view->setText(step.text); break;
        case Op::Prepend: view->prependText(step.text); break;
        case Op::Read: view->text(); break;
      }
    }
    // For "𝄞 中" the expected caret is 4: two units for the surrogate pair, one for the space, one
    // for the last character.
    EXPECT_EQ(view->text(), c.expected) << c.name;
    EXPECT_EQ(view->visibleText(), c.expected) << c.name;
    EXPECT_EQ(inspectView(*view), "text " + Inspection::quote(c.expected) + "\n") << c.name;
    // As after setting the whole text: the caret at its end.
    EXPECT_EQ(view->selectedRange(), (Range{platform::text::utf16Length(c.expected), 0})) << c.name;
  }
}

TEST_F(TextViewTest, EditingAfterPrependsWorksOnTheWholeText) {
  auto view = std::make_shared<TextView>();
  view->setText("中");
  view->prependText("𝄞 ");
  view->prependText("log ");
  // Typing lands at the end, where prepending left the caret.
  EXPECT_EQ(view->typeText("!?"), 2u);
  EXPECT_EQ(view->text(), "log 𝄞 中!?");

  view->prependText("new ");
  EXPECT_TRUE(view->deleteBackward());
  EXPECT_EQ(view->text(), "new log 𝄞 中!");

  // A range offered at the front, in UTF-16 units of the whole text.
  view->prependText(">");
  // Units 1 to 4 of ">new log" are "new ", so the marker at unit 0 stays.
  EXPECT_TRUE(view->replace({1, 4}, ""));
  EXPECT_EQ(view->text(), ">log 𝄞 中!");
  // ">log " takes units 0 to 4, so the pair is units 5 and 6.
  EXPECT_TRUE(view->replace({5, 2}, "x"));
  EXPECT_EQ(view->text(), ">log x 中!") << "the surrogate pair replaced whole";
}

}  // namespace
