/*
 * Checks the requests the reader code makes of the application in two settings. With nothing
 * installed, each request falls back to a default that neither blocks nor leaves the caller
 * without an answer; with AskedIntents installed, PIN requests are recorded and answered by index,
 * which shows who still hears an answer.
 */
#include "readers/facade/reader_intents.h"

#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "readers/facade/pin_entry.h"
#include "tests/support/asked_intents.h"
#include "tests/support/orin_test.h"

namespace {

using Pin = std::optional<std::string>;

class ReaderIntentsTest : public OrinTest {
 protected:
  // The installed intents are shared by the process and would otherwise reach the next test.
  void TearDown() override { AskedIntents::uninstall(); }
};

TEST_F(ReaderIntentsTest, WithNothingInstalledAPinAskedIsCancelledAndAMessageIsAPlainAlert) {
  AskedIntents::uninstall();
  // Two levels: the outer one tells whether an answer came at all, the inner one is empty for a
  // cancel.
  std::optional<Pin> answer;
  askPasswordOnPhone([&](Pin pin) { answer = pin; });
  ASSERT_TRUE(answer) << "at once";
  EXPECT_FALSE(*answer);

  auto intents = readers::intents();
  intents->tell("设备已断开", "");
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "设备已断开");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");

  auto search = intents->showSearch(23, {});
  ASSERT_TRUE(search) << "a search shown is never nothing";
  search->close();
  // Closing a second time must be harmless.
  search->close();
  intents->chooseReader();
  intents->endReaderChoice();
  intents->stopProgress();
  intents->withdrawPin();
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "nothing else shows";
}

TEST_F(ReaderIntentsTest, APinRequestAnswersOnceAndAWithdrawnOneNever) {
  auto asked = AskedIntents::install();
  std::vector<Pin> answers;
  auto request = askPasswordOnPhone([&](Pin pin) { answers.push_back(pin); });
  ASSERT_EQ(asked->pinsAsked(), 1u);
  asked->answerPin(0, "123456");
  request->withdraw();
  asked->answerPin(0, "654321");
  EXPECT_EQ(answers, (std::vector<Pin>{"123456"}));
  EXPECT_EQ(asked->pinsWithdrawn(), 0) << "answered: nothing to withdraw";

  answers.clear();
  auto withdrawn = askPasswordOnPhone([&](Pin pin) { answers.push_back(pin); });
  withdrawn->withdraw();
  withdrawn->withdraw();
  env.runUntilIdle();
  EXPECT_EQ(asked->pinsWithdrawn(), 1);
  // The question taken away answers a cancel as it goes.
  asked->answerPin(1, std::nullopt);
  EXPECT_TRUE(answers.empty()) << "nobody hears the withdrawn PIN's answer";
}

}  // namespace
