#pragma once
// The import options dialog, shown once per Open before the file is chosen: an institution, a
// wait-list type and a type modifier that may be written into every record of the file. Its
// lists come from the host through the broker it is given; presets() is what it hands over.
//   TFrmOptions options(RPCBroker1, this);
//   options.exec();
//   const ImportPresets presets = options.presets();
#include "ImportPresets.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class TRPCBroker;

class TFrmOptions : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate: the institution lookup, whose failure is shown as a message.
    explicit TFrmOptions(TRPCBroker& broker, QWidget* parent = nullptr);
    ~TFrmOptions() override;

    const ImportPresets& presets() const { return presets_; }
    // The chosen wait-list type counted from 0, -1 when none is chosen.
    int RadioGroup2ItemIndex() const;

    void FormCreate();
    void CheckBox1Click();
    void RadioGroup2Click();
    void Button1Click(); // "Continue"
    void Button2Click(); // "Skip It"

    // Escape and the window manager's close act as "Skip It": the form has no close box.
    void reject() override;

    QFrame* Panel1;
    QLabel* RTFLabel1;
    QCheckBox* CheckBox1;
    QGroupBox* GroupBox2;
    QComboBox* ComboBox1;
    QGroupBox* RadioGroup2;
    QGroupBox* GroupBox3;
    QComboBox* ComboBox2;
    QPushButton* Button1;
    QPushButton* Button2;
    QListWidget* ListBox1; // hidden; owned by the form but outside its widgets

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setGroupsEnabled(bool enabled);
    void clearChoices();

    TRPCBroker& broker_;
    QButtonGroup* waitListTypes_;
    ImportPresets presets_;
};
