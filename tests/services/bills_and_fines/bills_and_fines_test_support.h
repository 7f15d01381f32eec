// The bill and fine screens as a person meets them, over the paid
// services' fixture.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "tests/services/services_test_support.h"

namespace bills_and_fines_test {

using services_test::kMember;

class BillsAndFinesTest : public services_test::ServicesTest {
 protected:
  // The texts of a table's rows, row by row, each row's texts joined by "|".
  static std::vector<std::string> rowLines(ui::TableView& table) {
    std::vector<std::string> lines;
    for (const auto& row : table.rowTexts()) {
      std::string line;
      for (const auto& text : row.texts) line += (line.empty() ? "" : "|") + text;
      lines.push_back(line);
    }
    return lines;
  }
  // The text of the short message shown now, "" when none is; the
  // message then goes.
  std::string takeMessage() {
    const std::string text = driver.screen();
    letMessagesGo();
    const auto at = text.find("hud \"");
    if (at == std::string::npos) return "";
    return text.substr(at + 5, text.find('"', at + 5) - at - 5);
  }
  // The fields of the last request of the action as the screen gave them
  // (without the time and log number the connection adds); null when none
  // was sent.
  platform::Value lastFields(const std::string& action) {
    auto sent = requestsOf(action);
    if (sent.empty()) return platform::Value();
    platform::Value fields = sent.back()["fields"];
    for (const char* added : {"transDate", "transTime", "transLogNo"}) fields.erase(added);
    return fields;
  }

};

}  // namespace bills_and_fines_test
