/*
 * Checks the filling of ${name} placeholders from a dictionary. Entries are applied one after
 * another to the whole text, so their order can change the result. Placeholders without a text to
 * put in stay visible.
 */
#include "app/widgets/ns_string_cv_template_additions.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"

namespace {

using platform::Value;

TEST(CVTemplateAdditionsTest, FillsPlaceholders) {
  struct Case {
    const char* name;
    const char* text;
    Value substitutions;
    const char* expected;
  };
  // The two order cases show the single pass: with a then b, "${a}" becomes "${b}" and then "B",
  // whereas "${b}" becomes "${a}" only after the entry for a has had its turn.
  const Case cases[] = {
      {"empty dictionary", "${appName}的协议", Value::object(), "${appName}的协议"},
      {"every occurrence", "${n}, ${n} and ${n}", Value{{"n", "张三"}}, "张三, 张三 and 张三"},
      {"several keys", "${appName} 客服 ${hotline}",
       Value{{"appName", "钱包"}, {"hotline", "400-000-0000"}}, "钱包 客服 400-000-0000"},
      {"unknown key stays", "${missing} ${a}", Value{{"a", "A"}}, "${missing} A"},
      {"not a text", "${list} ${a}", Value{{"list", Value::array({1, 2})}, {"a", "A"}},
       "${list} A"},
      {"no braces, no fill", "$a {a} a", Value{{"a", "A"}}, "$a {a} a"},
      {"later entry fills an earlier value", "${a}", Value{{"a", "${b}"}, {"b", "B"}}, "B"},
      {"earlier entry does not fill a later value", "${b}", Value{{"a", "A"}, {"b", "${a}"}},
       "${a}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cvStringByApplyingSubstitutions(c.text, c.substitutions), c.expected) << c.name;
  }
}

// An array or a null value is accepted and gives the text back unchanged.
TEST(CVTemplateAdditionsTest, ANonDictionaryChangesNothing) {
  EXPECT_EQ(cvStringByApplyingSubstitutions("${a}", Value::array({"a"})), "${a}");
  EXPECT_EQ(cvStringByApplyingSubstitutions("${a}", Value()), "${a}");
}

}  // namespace
