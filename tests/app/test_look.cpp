// The windows under the system's colours: with a dark palette every text stays readable, and a
// background a window fixes (cream, amber) gets a text colour that contrasts with it.
#include "test_frmmain_support.h"

#include "EntryMarksModel.h"
#include "KQMRich20.h"
#include "Loginfrm.h"
#include "SystemLook.h"
#include "UnitFrmOptions.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyleFactory>

namespace apptest {
namespace {

// The smallest contrast ratio these tests accept between a text and its background. The checks use
// EXPECT_GE, so a ratio of exactly 4.5 passes.
constexpr double kReadable = 4.5;

// Base (35) is darker than Window (53), so a test can tell which of the two roles a widget paints
// its background with. Roles not set here keep what a default QPalette holds.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

// The window's widgets under a dark palette, as a platform theme gives one before they are made.
class DarkPaletteTest : public FrmMainTest {
protected:
    // The dark palette has to be in place before the base SetUp runs, so that what the base sets
    // up starts under it. The old palette is saved first, for TearDown.
    void SetUp() override {
        light_ = QApplication::palette();
        QApplication::setPalette(darkPalette());
        FrmMainTest::SetUp();
    }
    // The application palette belongs to the whole process, so it is put back for the tests that
    // follow, after the base has taken its own things down.
    void TearDown() override {
        FrmMainTest::TearDown();
        QApplication::setPalette(light_);
    }
    // Both colours come from the widget's own palette, so a colour the window sets on that widget
    // counts. No painted pixels are examined.
    static double contrastOf(const QWidget& widget, QPalette::ColorRole text,
                             QPalette::ColorRole background) {
        return contrastRatio(widget.palette().color(text), widget.palette().color(background));
    }

private:
    QPalette light_;
};

TEST_F(DarkPaletteTest, TheMainWindowsBarsAndClientAreaStayReadable) {
    frm().show();
    EXPECT_GE(contrastOf(*frm().menuBar(), QPalette::WindowText, QPalette::Window), kReadable);
    EXPECT_GE(contrastOf(*frm().menuBar(), QPalette::ButtonText, QPalette::Button), kReadable);
    EXPECT_GE(contrastOf(*frm().statusBar(), QPalette::WindowText, QPalette::Window), kReadable);
    EXPECT_GE(contrastOf(*frm().lblSignedOn, QPalette::WindowText, QPalette::Window), kReadable);
    QWidget* client = frm().findChild<QWidget*>(QStringLiteral("ClientArea"));
    ASSERT_NE(nullptr, client);
    // Asks for the role the client area really paints with, so the check holds whichever role that
    // is, as long as its colour is the palette's Base.
    EXPECT_EQ(QApplication::palette().color(QPalette::Base),
              client->palette().color(client->backgroundRole()));
}

TEST_F(DarkPaletteTest, TheSignOnIntroKeepsItsCreamWithTextThatReadsOnIt) {
    TfrmSignon signOn;
    const QPalette colours = signOn.introText->palette();
    EXPECT_EQ(QColor(255, 251, 240), colours.color(QPalette::Base)); // the window's own cream
    EXPECT_GE(contrastRatio(colours.color(QPalette::Text), colours.color(QPalette::Base)), kReadable);
}

TEST_F(DarkPaletteTest, TheOptionsExplanationIsAPurpleThatReadsOnTheDialog) {
    activateConnected();
    // Starts at 0 so that the test fails if the dialog never appears: 0 is below kReadable.
    double contrast = 0;
    QColor purple;
    // The handler is set up before Open1Click brings the dialog up. It copies the colours into
    // locals, so the checks below don't need the dialog any more.
    onModal("FrmOptions", [&](QWidget& dialog) {
        const QLabel& label = *static_cast<TFrmOptions&>(dialog).RTFLabel1;
        purple = label.palette().color(QPalette::WindowText);
        contrast = contrastRatio(purple, label.palette().color(QPalette::Window));
        static_cast<TFrmOptions&>(dialog).Button2->click();
    });
    fileDialogs.opens.clear();
    frm().Open1Click();
    EXPECT_GE(contrast, kReadable);
    // The shade itself may change to suit the dark window; only red and blue above green are
    // required.
    EXPECT_GT(purple.red(), purple.green()) << "still purple";
    EXPECT_GT(purple.blue(), purple.green()) << "still purple";
}

TEST_F(DarkPaletteTest, AMarkedCellsTextReadsOnItsAmber) {
    const QColor text =
        readableOn(EntryMarksModel::markColor(), QApplication::palette().color(QPalette::Text));
    EXPECT_GE(contrastRatio(text, EntryMarksModel::markColor()), kReadable);
}

// Under the light palette the design's colours stay as they are.
TEST_F(FrmMainTest, TheLightPaletteKeepsTheDesignsColours) {
    activateConnected();
    QColor purple;
    onModal("FrmOptions", [&](QWidget& dialog) {
        purple = static_cast<TFrmOptions&>(dialog).RTFLabel1->palette().color(QPalette::WindowText);
        static_cast<TFrmOptions&>(dialog).Button2->click();
    });
    fileDialogs.opens.clear();
    frm().Open1Click();
    // If the design's purple were unreadable on this palette, keeping it unchanged would be the
    // wrong expectation, so this is asserted first.
    ASSERT_GE(contrastRatio(QColor(0x80, 0x00, 0x80), QApplication::palette().color(QPalette::Window)),
              kReadable);
    EXPECT_EQ(QColor(0x80, 0x00, 0x80), purple);
}

// The session text in the status bar keeps clear of the window's edge.
TEST_F(FrmMainTest, TheSessionTextKeepsClearOfTheWindowsEdge) {
    activateConnected();
    frm().show();
    QLabel& field = *frm().lblSignedOn;
    QCoreApplication::processEvents();
    // Measures the right edge of the label's contents area in window coordinates, not the last
    // letter drawn. In a window 800 wide it may be at most 795.
    const int textEnd = field.mapTo(&frm(), field.contentsRect().topRight()).x();
    EXPECT_LE(textEnd, frm().width() - 5);
}

} // namespace
} // namespace apptest
