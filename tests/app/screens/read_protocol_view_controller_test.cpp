/*
 * Checks the screens that show an agreement and lead back once the user agrees: a text screen
 * filled from a resource, and a PDF screen with a bar of its own above a web view. Tests set a
 * screen's fields first, then push it over an Opener with open(), inspect it, and tap the agree
 * button, which must bring the Opener back. The last test opens no screen; it reads the shipped
 * PDF's bytes and follows its cross-reference table.
 */
#include "app/screens/read_protocol_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/screens/zrweb_read_pdf_view_controller.h"
#include "app/shell/oem.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"

namespace {

class Opener : public ui::ViewController {
 public:
  Opener() { setTitle("注册"); }
};

class AgreementScreensTest : public OrinTest {
 protected:
  std::shared_ptr<Opener> opener = std::make_shared<Opener>();
  // Members are initialised in the order they are declared, so opener has to stay above nav, which
  // takes it as its root.
  std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::withRoot(opener);
  // The driver is given a callback that runs pending work. The tests here check the top screen
  // straight after a tap, without a runUntilIdle of their own.
  ui::Driver driver{[this] { env.runUntilIdle(); }};

  void SetUp() override {
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void open(const std::shared_ptr<ui::ViewController>& screen) {
    nav->pushViewController(screen, false);
    env.runUntilIdle();
  }
  static std::string edition(const char* key) { return platform::asString(OEM::valueFor(key)); }
};

TEST_F(AgreementScreensTest, TheAgreementIsTheResourceWithTheEditionsValuesFilledIn) {
  auto screen = std::make_shared<ReadProtocolViewController>();
  open(screen);
  EXPECT_EQ(screen->title(), "协议");
  auto agree = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(agree);
  EXPECT_EQ(agree->title(), "同意");
  EXPECT_EQ(agree->style(), ui::BarButtonItemStyle::Done);
  EXPECT_FALSE(nav->showsBackButton()) << "the agree button is the only way back";
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), nullptr);

  const std::string shown = screen->textview->text();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(screen->textview->textColor(), ui::Color::blackColor());
  EXPECT_EQ(shown.find("${"), std::string::npos) << "every placeholder filled";
  for (const char* key : {"name", "company", "hotline", "email", "download_url"}) {
    SCOPED_TRACE(key);
    // An empty value would make the next check pass for nothing, because find with an empty string
    // succeeds at position 0.
    ASSERT_FALSE(edition(key).empty());
    EXPECT_NE(shown.find(edition(key)), std::string::npos);
  }
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test: the edition's name directly followed by the heading.
  EXPECT_EQ(shown.rfind(edition("name") + "用户服务协议", 0), 0u) << shown.substr(0, 60);
  // Reads the file unfilled. If it held no placeholders, the check above that none are left would
  // prove nothing about the filling.
  auto raw = platform::readFile(*platform::Bundle::main()->pathForResource("protocol", "txt"));
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->find("${company}"), std::string::npos) << "the resource holds the placeholders";

  driver.tapBarItem("同意");
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(AgreementScreensTest, TheTrainNoticeHasItsOwnTitleButtonAndResource) {
  auto screen = std::make_shared<ReadProtocolViewController>();
  // Set before the push, since the title, button and text are made from these fields when the
  // screen is shown.
  screen->fileName = "train_agreement";
  screen->titleStr = "须知";
  screen->rightTitle = "确定";
  open(screen);
  EXPECT_EQ(screen->title(), "须知");
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "确定");
  auto expected = platform::Bundle::main()->pathForResource("train_agreement", "txt");
  // Compares two truth values, so the test holds in both situations: with the resource the text
  // must be non-empty, without it the text must be empty.
  EXPECT_EQ(screen->textview->text().empty(), !expected) << "a missing resource shows nothing";

  // Covered and short of memory, the screen drops its view; the view made
  // again shows the same notice.
  auto cover = std::make_shared<Opener>();
  open(cover);
  screen->didReceiveMemoryWarning();
  EXPECT_FALSE(screen->isViewLoaded());
  EXPECT_FALSE(screen->textview);
  // Uncovering the screen builds its view again. The three fields live on the screen and not in
  // the view, so the notice, title and button come back as they were.
  nav->popViewController(false);
  env.runUntilIdle();
  EXPECT_EQ(screen->title(), "须知");
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "确定");
  ASSERT_TRUE(screen->textview);
  driver.tapBarItem("确定");
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(AgreementScreensTest, ThePdfScreenLoadsTheShippedDocument) {
  // Registration has to come first, as createScreen finds the class by its name.
  registerAgreementScreens();
  auto screen = std::dynamic_pointer_cast<ZRWEBReadPDFViewController>(
      ui::createScreen("ZRWEBReadPDFViewController"));
  ASSERT_TRUE(screen);
  open(screen);
  EXPECT_EQ(screen->title(), "注册协议");
  ASSERT_TRUE(screen->bar());
  EXPECT_EQ(screen->bar()->frame(), (ui::Rect{0, 0, 320, 44}));
  EXPECT_EQ(screen->barItem().title(), "注册协议");
  ASSERT_TRUE(screen->web);
  EXPECT_EQ(screen->web->frame().y(), 44);
  // The web view starts where the 44-point bar ends and reaches the bottom of the screen's view,
  // so the two neither overlap nor leave a gap.
  EXPECT_EQ(screen->web->frame().maxY(), screen->view()->bounds().height());
  EXPECT_TRUE(screen->web->scalesPageToFit());
  EXPECT_EQ(screen->web->contentMode(), ui::ContentMode::ScaleAspectFill);

  const auto& loads = screen->web->loadedRequests();
  ASSERT_EQ(loads.size(), 1u);
  const std::string path = *platform::Bundle::main()->pathForResource("XY", "pdf");
  EXPECT_EQ(loads[0].request.url, "file://" + path);
  EXPECT_EQ(screen->web->request().url, "file://" + path) << "the document is the page shown";

  driver.tap("同意");
  EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(AgreementScreensTest, ThePdfScreensOwnRightBarButtonAgreesToo) {
  auto screen = std::make_shared<ZRWEBReadPDFViewController>();
  open(screen);
  screen->setRightBar("已阅读");
  auto item = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(item);
  // The item wraps a button as its custom view, so the title and both pictures are read from that
  // button and not from the item.
  auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->titleForState(ui::kStateNormal), "已阅读");
  ASSERT_TRUE(button->backgroundImageForState(ui::kStateNormal));
  EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "button_right.png");
  ASSERT_TRUE(button->backgroundImageForState(ui::kStateHighlighted));
  EXPECT_EQ(button->backgroundImageForState(ui::kStateHighlighted)->name(),
            "button_right_selected.png");

  driver.tapBarItem("已阅读");
  EXPECT_EQ(nav->topViewController(), opener);
}

// The document is a real PDF: header, objects where the cross-reference
// table says they are, and the trailer pointing at the table.
TEST_F(AgreementScreensTest, TheShippedDocumentIsAWellFormedPdf) {
  auto path = platform::Bundle::main()->pathForResource("XY", "pdf");
  ASSERT_TRUE(path);
  auto pdf = platform::readFile(*path);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->rfind("%PDF-1.", 0), 0u);
  // The marker is five bytes long, so starting seven bytes before the end leaves room for up to
  // two line-end bytes after it.
  EXPECT_NE(pdf->find("%%EOF", pdf->size() - 7), std::string::npos);
  std::size_t startxref = pdf->rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // Skips the ten bytes of "startxref" and its newline; the number that follows is the byte offset
  // of the table.
  std::size_t xref = std::stoul(pdf->substr(startxref + 10));
  ASSERT_EQ(pdf->compare(xref, 5, "xref\n"), 0);
  std::size_t line = pdf->find('\n', xref + 5) + 1;  // after "0 N"
  // The section header reads "0 N", and N counts the free entry 0 too. With N = 6 the loop below
  // visits objects 1 to 5.
  int count = std::stoi(pdf->substr(pdf->find(' ', xref + 5) + 1));
  ASSERT_GE(count, 4);
  line += 20;  // the free entry
  // Table entries are 20 bytes each, line end included, so adding 20 moves to the next object
  // without searching for newlines.
  for (int object = 1; object < count; ++object, line += 20) {
    // The first ten digits of an entry are the object's byte offset, padded with zeros.
    std::size_t offset = std::stoul(pdf->substr(line, 10));
    // The compared length is the digits of the number plus the six characters of " 0 obj": for
    // object 12 that is 2 + 6 = 8, matching "12 0 obj".
    EXPECT_EQ(
        pdf->compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"),
        0)
        << "object " << object;
  }
  EXPECT_NE(pdf->find("/Type /Catalog"), std::string::npos);
  // The space after Page matters: without it the search would also be satisfied by the page tree's
  // "/Type /Pages".
  EXPECT_NE(pdf->find("/Type /Page "), std::string::npos);
}

}  // namespace
