// The link pane: which text becomes a link, what a click opens, and the text surviving a switch.
#include "KQMRich20.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Tests links at two levels: first the function that turns a text into an address or refuses it,
// then a real pane that receives mouse events. The fixture replaces the action that opens an
// address with one that records it, so nothing is launched and a test can compare the exact list.
// A click is aimed by text: the helper finds the text in the document, turns it into a point and
// sends press and release there. Switching detection off and on must change what opens but never
// the text.
struct LinkCase {
    const char* name;
    const char* text;
    // Empty when the text must not become a link.
    std::optional<const char*> opens;
};

class LinkTargetTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTargetTest, OnlyWebAndMailAddressesOpen) {
    const auto target = linkTarget(QString::fromLatin1(GetParam().text));
    // Stops the test when only one side has a value, so the expected address may be dereferenced
    // below whenever target is set.
    ASSERT_EQ(GetParam().opens.has_value(), target.has_value()) << GetParam().text;
    if (target) {
        EXPECT_EQ(QString::fromLatin1(*GetParam().opens), target->toString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkTargetTest,
    ::testing::Values(LinkCase{"Https", "https://example.org/help", "https://example.org/help"},
                      LinkCase{"Http", "http://example.org", "http://example.org"},
                      LinkCase{"UpperCaseScheme", "HTTP://EXAMPLE.ORG/A", "http://example.org/A"},
                      LinkCase{"Ftp", "ftp://files.example.org/a.txt", "ftp://files.example.org/a.txt"},
                      LinkCase{"Mailto", "mailto:help@example.org", "mailto:help@example.org"},
                      LinkCase{"WwwOpensAsHttp", "www.example.org/news", "http://www.example.org/news"},
                      LinkCase{"File", "file:///etc/passwd", std::nullopt},
                      LinkCase{"Javascript", "javascript:alert(1)", std::nullopt},
                      LinkCase{"OtherScheme", "smb://server/share", std::nullopt},
                      LinkCase{"SchemeWithoutHost", "http://", std::nullopt},
                      LinkCase{"PlainWord", "example.org", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class LinkPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is installed for the class, not for this pane, and captures the fixture, so
        // it must not outlive the test.
        TKQMRichEdit::installShellOpen([this](const QUrl& url) { opened.push_back(url.toString()); });
        // A fixed size and a shown pane give the text a layout from which pointOver() can take
        // positions.
        pane.resize(500, 200);
        pane.setURLDetect(true);
        pane.setReadOnly(true);
        pane.show();
    }
    // Takes out the handler while the fixture it points to still exists.
    void TearDown() override { TKQMRichEdit::installShellOpen({}); }

    // The point in the pane's viewport over the first character of the first occurrence of text.
    QPoint pointOver(const QString& text) {
        const int at = static_cast<int>(pane.document()->toPlainText().indexOf(text));
        // Not an ASSERT, which cannot be used in a function that returns a value. A missing text
        // records a failure and the position falls back to 0.
        EXPECT_GE(at, 0) << text.toStdString();
        QTextCursor cursor(pane.document());
        cursor.setPosition(at + 1);
        return pane.cursorRect(cursor).center();
    }
    // Sent to the viewport, the child widget in which a text edit takes its mouse input, so at is
    // in viewport coordinates. A move reports no button as held.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, at, pane.viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        // Delivered before the call returns, so a test can check the effect on the next line.
        QApplication::sendEvent(pane.viewport(), &event);
    }
    // Press and release share one point, so this is a plain click and not a drag that selects
    // text.
    void click(const QString& text, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at = pointOver(text);
        mouse(QEvent::MouseButtonPress, at, button);
        mouse(QEvent::MouseButtonRelease, at, button);
    }

    TKQMRichEdit pane;
    std::vector<QString> opened;
};

TEST_F(LinkPaneTest, ALeftClickOnALinkSelectsItAndOpensExactlyThatAddress) {
    pane.setLines({"Test host", "Help: https://example.org/help. Or mail mailto:desk@example.org"});
    mouse(QEvent::MouseMove, pointOver(QStringLiteral("example.org/help")), Qt::NoButton);
    EXPECT_EQ(Qt::PointingHandCursor, pane.viewport()->cursor().shape());
    click(QStringLiteral("https://example.org/help"));
    EXPECT_EQ(std::vector<QString>{"https://example.org/help"}, opened) << "the full stop is not part of it";
    EXPECT_EQ(QStringLiteral("https://example.org/help"), pane.textCursor().selectedText());
    // The text only says where to click; the address opened is the whole link, up to the end of
    // "example.org".
    click(QStringLiteral("mailto:desk"));
    EXPECT_EQ(QStringLiteral("mailto:desk@example.org"), opened.back());
}

TEST_F(LinkPaneTest, OtherClicksAndOtherTextOpenNothing) {
    pane.setLines({"Help: https://example.org/help", "Local: file:///etc/passwd and run:calc"});
    click(QStringLiteral("https://example.org/help"), Qt::RightButton);
    click(QStringLiteral("Help:"));
    click(QStringLiteral("file:///etc/passwd"));
    click(QStringLiteral("run:calc"));
    // Checked once after the four clicks: a right click on a link, ordinary text, and two schemes
    // that are not accepted.
    EXPECT_TRUE(opened.empty());
    mouse(QEvent::MouseMove, pointOver(QStringLiteral("file:///etc")), Qt::NoButton);
    EXPECT_NE(Qt::PointingHandCursor, pane.viewport()->cursor().shape());
}

TEST_F(LinkPaneTest, WithoutDetectionNothingOpensAndTheTextSurvivesEverySwitch) {
    const std::vector<std::string> lines{"Visit www.example.org today", "second line"};
    pane.setLines(lines);
    pane.setURLDetect(false);
    // Compared both as the pane's lines and as the document's text, so a link that left extra
    // characters or line breaks behind would show up.
    EXPECT_EQ(lines, pane.Lines());
    EXPECT_EQ(QStringLiteral("Visit www.example.org today\nsecond line"), pane.document()->toPlainText());
    click(QStringLiteral("www.example.org"));
    EXPECT_TRUE(opened.empty());
    pane.setURLDetect(true);
    EXPECT_EQ(lines, pane.Lines());
    click(QStringLiteral("www.example.org"));
    // Exactly one entry: the click made while detection was off left nothing behind.
    EXPECT_EQ(std::vector<QString>{"http://www.example.org"}, opened);
}

// The word and its colon directly before the address must not be taken as part of it.
TEST_F(LinkPaneTest, AnAddressRightAfterAColonIsALink) {
    pane.setLines({"Help:https://example.org/help", "Mail:mailto:desk@example.org"});
    click(QStringLiteral("https://example.org/help"));
    click(QStringLiteral("mailto:desk"));
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<QString>{"https://example.org/help", "mailto:desk@example.org"}), opened);
}

TEST_F(LinkPaneTest, TextTypedIntoAnEditablePaneSurvivesASwitchOfDetection) {
    pane.setReadOnly(false);
    pane.setLines({"first"});
    QTextCursor end(pane.document());
    end.movePosition(QTextCursor::End);
    // Typed keys go in at the pane's own cursor, and end is a separate one, so it has to be set
    // for the typing to follow "first".
    pane.setTextCursor(end);
    QTest::keyClicks(&pane, " typed www.example.org");
    pane.setURLDetect(false);
    EXPECT_EQ(std::vector<std::string>{"first typed www.example.org"}, pane.Lines());
    pane.setURLDetect(true);
    EXPECT_EQ(std::vector<std::string>{"first typed www.example.org"}, pane.Lines());
    // The address was typed, not set through setLines(), and must still be a link after the
    // switch.
    click(QStringLiteral("www.example.org"));
    EXPECT_EQ(std::vector<QString>{"http://www.example.org"}, opened);
}

TEST_F(LinkPaneTest, AnEditablePaneOpensLinksToo) {
    pane.setReadOnly(false);
    pane.addLine("first");
    // An empty line has to remain a line of its own, so three calls give three lines.
    pane.addLine("");
    pane.addLine("see https://example.org");
    EXPECT_EQ((std::vector<std::string>{"first", "", "see https://example.org"}), pane.Lines());
    click(QStringLiteral("https://example.org"));
    EXPECT_EQ(std::vector<QString>{"https://example.org"}, opened);
}

} // namespace
