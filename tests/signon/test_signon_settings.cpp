// The sign-on window's settings: what is read, written and applied, and the properties dialog.
#include "test_signon_support.h"

#include "KQMRich20.h"
#include "Loginfrm.h"
#include "Sgnoncnf.h"

#include <QAbstractButton>
#include <QFontDialog>
#include <QFontInfo>
#include <QScreen>
#include <QAction>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace signontest {
namespace {

// Seeds settings in the in-memory registry, opens the sign-on window or its properties dialog, and
// checks both what is applied and what is written back. Place, size and font are stored as text in
// fields split by '^', so the tests compare raw strings. Seeding has to come before the window is
// constructed, because its place, size and font are read straight after construction. The dialog
// takes up stored values on LoadSettings or show, and writes them on OK or SaveSettings.
class SignonSettingsTest : public WindowTest {
protected:
    void store(const char* name, const std::string& value) {
        registry.writeString(RootKey::LocalMachine, kSignonRegistryKey, name, value);
    }
    // A value that was never written reads as "(missing)", which keeps it apart from one stored as
    // an empty string, a real setting for IntroTextStyle.
    std::string stored(const char* name) const {
        return registry.readString(RootKey::LocalMachine, kSignonRegistryKey, name).value_or("(missing)");
    }
    // Centres the frame and not the bare client area, because pos() of a top-level window counts
    // the frame too. It uses the window's present size, so call it only once that size is settled.
    static QPoint centredPlace(const QWidget& window) {
        QRect place = window.frameGeometry();
        place.moveCenter(window.screen()->availableGeometry().center());
        return place.topLeft();
    }
};

TEST_F(SignonSettingsTest, MissingSettingsGetTheirDefaultsWritten) {
    TfrmSignon window;
    EXPECT_EQ("0", stored("SignonPos"));
    EXPECT_EQ("0", stored("SignonSiz"));
    EXPECT_EQ("0", stored("IntroBackClr"));
    EXPECT_EQ("Courier New^8", stored("IntroTextFont"));
    EXPECT_EQ("", stored("IntroTextStyle"));
    EXPECT_EQ(QSize(631, 467), window.size());
    const QFont font = window.introText->font();
    EXPECT_EQ(QStringLiteral("Courier New"), font.family());
    EXPECT_EQ(8, font.pointSize());
    EXPECT_TRUE(font.bold()) << "an empty style reads as bold";
    EXPECT_EQ(QColor(255, 251, 240), window.introText->palette().color(QPalette::Base)) << "cream";
}

TEST_F(SignonSettingsTest, RememberedPlaceWithNormalSizeOpensThereAtTheDefaultSize) {
    // The text puts top before left while QPoint takes x first, so 60 and 100 change places
    // between here and the expectation.
    store("SignonPos", "2^60^100");
    store("SignonSiz", "0");
    TfrmSignon window;
    EXPECT_EQ(QPoint(100, 60), window.pos()) << "top is piece 2, left piece 3";
    EXPECT_EQ(QSize(631, 467), window.size());
}

TEST_F(SignonSettingsTest, APlaceRememberedOnALargerScreenIsMovedBackOnThisOne) {
    store("SignonPos", "2^5000^7000");
    store("SignonSiz", "0");
    TfrmSignon window;
    const QRect area = window.screen()->availableGeometry();
    // geometry() leaves the frame out, so it is the client area that has to lie wholly on the
    // screen.
    EXPECT_TRUE(area.contains(window.geometry())) << window.x() << "," << window.y();
}

TEST_F(SignonSettingsTest, ChangeFontOpensOnTheIntrosBoldFont) {
    TSignonConfiguration dialog;
    dialog.LoadSettings();
    QFont shown;
    ModalScript script;
    // The step is queued before the click, because the click returns only after the font dialog
    // has closed; shown is filled by then.
    script.then("FontDialog1", [&](QDialog& fonts) {
        shown = static_cast<QFontDialog&>(fonts).currentFont();
        fonts.reject();
    });
    dialog.Button1->click();
    EXPECT_TRUE(shown.bold());
    EXPECT_EQ(8, shown.pointSize());
    // QFontInfo gives the family really used for drawing, where family() would only repeat the
    // name asked for. A silent fall back to the default font shows up this way.
    EXPECT_NE(QFontInfo(QFont()).family(), QFontInfo(shown).family()) << "not the default font";
}

// The stand-in family the dialog opens on is not the user's choice: confirmed unchanged, the
// stored family stays.
TEST_F(SignonSettingsTest, ChangeFontConfirmedUnchangedStoresNoStandIn) {
    store("IntroTextFont", "No Such Family Here^10");
    // Both steps are queued at once but serve one block each: the first confirms the font
    // untouched, the second raises it to 14 points. Each block makes its own dialog, so the second
    // starts from what the registry holds after the first.
    ModalScript script;
    script.then("FontDialog1", [](QDialog& fonts) { fonts.accept(); })
        .then("FontDialog1", [](QDialog& fonts) {
            auto& dialog = static_cast<QFontDialog&>(fonts);
            QFont larger = dialog.currentFont();
            larger.setPointSize(14);
            dialog.setCurrentFont(larger);
            fonts.accept();
        });
    {
        TSignonConfiguration dialog;
        dialog.LoadSettings();
        dialog.Button1->click();
        dialog.OKBtn->click();
    }
    EXPECT_EQ("No Such Family Here^10", stored("IntroTextFont"));
    {
        TSignonConfiguration dialog;
        dialog.LoadSettings();
        dialog.Button1->click();
        dialog.OKBtn->click();
    }
    const std::string changed = stored("IntroTextFont");
    // Only the part from '^' on is compared, which leaves the family open. A value without '^'
    // would make substr throw and so fail the test as well.
    EXPECT_EQ("^14", changed.substr(changed.find('^'))) << "a change is stored";
    EXPECT_TRUE(script.unexpected.empty());
}

struct PlacementCase {
    const char* name;
    std::string position;
    std::string size;
    bool centred;
    QPoint place; // when not centred
    QSize windowSize;
};

class PlacementTest : public SignonSettingsTest, public ::testing::WithParamInterface<PlacementCase> {};

// Place and size fall back separately: "wide" in the size gives 631 by 467 but keeps the place 60,
// 50. One bad field drops its whole value, so "1^50^left" centres the window and does not keep the
// top of 50.
TEST_P(PlacementTest, FallsBackWhereAValueIsNoWholeNumber) {
    store("SignonPos", GetParam().position);
    store("SignonSiz", GetParam().size);
    TfrmSignon window;
    EXPECT_EQ(GetParam().windowSize, window.size());
    EXPECT_EQ(GetParam().centred ? centredPlace(window) : GetParam().place, window.pos());
}

// Place is stored top first and size width first: "1^50^60" becomes the point 60, 50, while
// "1^700^500" stays 700 by 500. A bare "2" is the remember mode with nothing remembered yet, so it
// opens like the defaults.
INSTANTIATE_TEST_SUITE_P(
    Values, PlacementTest,
    ::testing::Values(PlacementCase{"CurrentValues", "1^50^60", "1^700^500", false, {60, 50}, {700, 500}},
                      PlacementCase{"SizeNotANumber", "1^50^60", "1^wide^500", false, {60, 50}, {631, 467}},
                      PlacementCase{"PlaceNotANumber", "1^50^left", "0", true, {}, {631, 467}},
                      PlacementCase{"ModeNotADigit", "x^50^60", "y^700^500", true, {}, {631, 467}},
                      PlacementCase{"BareRemember", "2", "2", true, {}, {631, 467}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignonSettingsTest, ChoosingRememberStoresTheBareTwoAndTheFirstCloseTheValues) {
    {
        // This window is destroyed without done(), and the stored values are still the bare 2
        // afterwards: destruction alone writes no place or size.
        TfrmSignon window;
        TSignonConfiguration dialog(&window);
        dialog.show(); // loads the settings
        // The button ids are the mode digits that get stored, here 2 for remember.
        dialog.rgrWindowPosition->button(2)->click();
        dialog.rgrWindowSize->button(2)->click();
        dialog.OKBtn->click();
    }
    EXPECT_EQ("2", stored("SignonPos"));
    EXPECT_EQ("2", stored("SignonSiz"));

    TfrmSignon window;
    EXPECT_EQ(QSize(631, 467), window.size());
    EXPECT_EQ(centredPlace(window), window.pos());
    window.move(30, 40);
    window.resize(700, 480);
    // done() is what writes the values: left 30 and top 40 become "2^40^30", width 700 and height
    // 480 become "2^700^480".
    window.done(QDialog::Rejected);
    EXPECT_EQ("2^40^30", stored("SignonPos"));
    EXPECT_EQ("2^700^480", stored("SignonSiz"));
}

TEST_F(SignonSettingsTest, CurrentStoresThePlaceAndSizeTheWindowHasWhenConfirmed) {
    TfrmSignon window;
    // Moved and resized before the dialog opens, so that the stored values can be told from the
    // defaults; x 11 and y 22 come back as "1^22^11".
    window.move(11, 22);
    window.resize(640, 470);
    TSignonConfiguration dialog(&window);
    dialog.show();
    dialog.rgrWindowPosition->button(1)->click();
    dialog.rgrWindowSize->button(1)->click();
    dialog.rgrBackgroundColor->button(1)->click();
    dialog.OKBtn->click();
    EXPECT_EQ("1^22^11", stored("SignonPos"));
    EXPECT_EQ("1^640^470", stored("SignonSiz"));
    EXPECT_EQ("1", stored("IntroBackClr"));
    EXPECT_EQ(QColor(Qt::white), window.introText->palette().color(QPalette::Base)) << "applied at once";
}

TEST_F(SignonSettingsTest, NoStyleAtAllIsStoredEmptyAndReadsBackAsBold) {
    TSignonConfiguration dialog;
    dialog.LoadSettings();
    QFont plain = dialog.introFont();
    // With bold off no style letter is left to write, so the stored text is empty, the same text
    // that a first start reads as bold.
    plain.setBold(false);
    dialog.setIntroFont(plain);
    dialog.SaveSettings();
    EXPECT_EQ("", stored("IntroTextStyle"));
    TSignonConfiguration again;
    again.LoadSettings();
    EXPECT_TRUE(again.introFont().bold());
}

TEST_F(SignonSettingsTest, DefaultsResetTheDialogAndWriteNothingBeforeOk) {
    store("SignonPos", "1^5^5");
    store("IntroBackClr", "1");
    store("IntroTextFont", "Serif^12");
    store("IntroTextStyle", "I");
    TSignonConfiguration dialog;
    dialog.show();
    // Stops here unless the stored 1 was loaded; otherwise the 0 expected after the reset would
    // prove nothing.
    ASSERT_EQ(1, dialog.positionMode());
    // The question gets the fixture's unscripted answer, Yes, so the reset goes ahead within this
    // click.
    dialog.btnDefaults->click();
    EXPECT_EQ(std::vector<std::string>{"Are you sure you want to reset all settings to their defaults?"},
              dialogs.texts);
    EXPECT_EQ(0, dialog.positionMode());
    EXPECT_EQ(0, dialog.sizeMode());
    EXPECT_EQ(0, dialog.backgroundIndex());
    EXPECT_EQ(QStringLiteral("Courier New"), dialog.introFont().family());
    EXPECT_EQ(8, dialog.introFont().pointSize());
    EXPECT_TRUE(dialog.introFont().bold());
    EXPECT_FALSE(dialog.introFont().italic());
    EXPECT_EQ("1^5^5", stored("SignonPos"));
    dialog.CancelBtn->click();
    EXPECT_EQ("Serif^12", stored("IntroTextFont")) << "Cancel writes nothing";
}

TEST_F(SignonSettingsTest, ABackgroundThatIsNoNumberIsReportedAndTheRestIsNotApplied) {
    store("IntroBackClr", "cream");
    store("IntroTextFont", "Serif^12");
    // The constructor reports the bad value in a recorded message box and still leaves a usable
    // window. The background is converted before the font is applied, so the stored size 12 never
    // reaches the intro.
    TfrmSignon window;
    EXPECT_EQ(std::vector<std::string>{"'cream' is not a valid integer value"}, dialogs.texts);
    EXPECT_NE(12, window.introText->font().pointSize());
}

struct StyleCase {
    const char* name;
    std::string letters;
    TFontStyles style;
    std::string written; // what StyleToLetters gives back
};

class StyleLettersTest : public SignonSettingsTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleLettersTest, RoundTrip) {
    TSignonConfiguration dialog;
    // The two directions are checked apart, since letters need not equal written: "xSyB" gives
    // bold and strike-out, which are written back as "BS". Unknown letters are skipped, and the
    // written order is fixed as B, I, U, S.
    EXPECT_EQ(GetParam().style, dialog.LettersToStyle(GetParam().letters));
    EXPECT_EQ(GetParam().written, dialog.StyleToLetters(GetParam().style));
}

INSTANTIATE_TEST_SUITE_P(Letters, StyleLettersTest,
                         ::testing::Values(StyleCase{"All", "BIUS",
                                                     fsBold | fsItalic | fsUnderline | fsStrikeOut, "BIUS"},
                                           StyleCase{"AnyOrderAnywhere", "xSyB", fsBold | fsStrikeOut, "BS"},
                                           StyleCase{"LowerCaseIsNoStyle", "bius", 0, ""},
                                           StyleCase{"ItalicOnly", "I", fsItalic, "I"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignonSettingsTest, ThePropertiesItemOpensTheDialog) {
    TfrmSignon window;
    ModalScript script;
    bool seen = false;
    script.then("TSignonConfiguration", [&](QDialog& dialog) {
        seen = dialog.windowTitle() == QStringLiteral("Sign-on Properties");
        child<QPushButton>(dialog, "CancelBtn")->click();
    });
    // Has to hold before front() is called, which is undefined on an empty list.
    ASSERT_EQ(1, window.actions().size());
    EXPECT_EQ(QStringLiteral("&Properties..."), window.actions().front()->text());
    // Returns only after the step has cancelled the dialog. seen starts false, so a step that
    // never ran fails the test too.
    window.actions().front()->trigger();
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace signontest
