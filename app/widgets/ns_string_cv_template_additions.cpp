/*
 * Members are applied one after another to the same growing result, so a value that itself
 * contains "${b}" is filled in too when "b" comes later in the dictionary, but not when it came
 * earlier.
 */
#include "app/widgets/ns_string_cv_template_additions.h"

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

std::string cvStringByApplyingSubstitutions(std::string_view text,
                                            const platform::Value& substitutions) {
  std::string result(text);
  if (!substitutions.is_object()) return result;
  for (const auto& [key, value] : substitutions.items()) {
    if (!value.is_string()) continue;
    const std::string placeholder = "${" + key + "}";
    if (!platform::text::contains(result, placeholder)) continue;
    result = platform::text::replaceAll(result, placeholder, value.get_ref<const std::string&>());
  }
  return result;
}
