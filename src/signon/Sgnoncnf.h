#pragma once
// The sign-on window's per-workstation settings (HKEY_LOCAL_MACHINE "Software\Torvo\Signon")
// and their "Sign-on Properties" dialog.
#include "BrokerHelp.h"

#include <QDialog>
#include <QFont>

#include <optional>
#include <string>

class QButtonGroup;
class QPushButton;
class TfrmSignon;

constexpr char kSignonRegistryKey[] = "Software\\Torvo\\Signon";
constexpr int kSignonWidth = 631; // the "Normal" size
constexpr int kSignonHeight = 467;
constexpr int kSignonPropertiesHelpContext = 2; // the dialog's help
constexpr int kSignonDefaultsHelpContext = 4;   // the help key on "&Defaults"

// Font styles as the settings spell them: "B", "I", "U", "S".
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// The position and size values last read or saved, kept for the life of the process: what the
// sign-on window's close inspects for the "Remember" mode.
std::string& SignonPosValue();
std::string& SignonSizValue();

class TSignonConfiguration : public QDialog {
    Q_OBJECT
public:
    // signonWindow receives the confirmed settings and lends its place and size to "Current".
    explicit TSignonConfiguration(TfrmSignon* signonWindow = nullptr, QWidget* parent = nullptr);

    // Reads every setting (writing the defaults of missing or empty ones); a background index
    // or font size that is not a whole number throws EConvertError.
    void LoadSettings();
    void SaveSettings();
    void OKBtnClick();
    void btnDefaultsClick();
    void Button1Click(); // "Change Font"
    void HelpBtnClick();
    virtual std::string StyleToLetters(TFontStyles style) const;
    virtual TFontStyles LettersToStyle(const std::string& letters) const;

    int positionMode() const;
    int sizeMode() const;
    int backgroundIndex() const;
    const QFont& introFont() const { return font_; }
    void setIntroFont(const QFont& font) { font_ = font; } // what the font dialog hands back

    QButtonGroup* rgrWindowPosition;
    QButtonGroup* rgrWindowSize;
    QButtonGroup* rgrBackgroundColor;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* btnDefaults;
    QPushButton* HelpBtn;
    QPushButton* Button1;

public slots:
    void done(int result) override; // FormClose

protected:
    void showEvent(QShowEvent* event) override; // FormShow

private:
    TfrmSignon* signonWindow_;
    QFont font_;
    std::optional<BrokerHelpFileScope> helpFile_; // while the dialog is shown
};

// The intro pane's colours and font as the settings give them.
QColor IntroBackground(int backgroundIndex);
