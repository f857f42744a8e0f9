#pragma once
// The print settings dialog of the records grid: borders, general, fonts, date and time, title,
// pages, margins, spacing and orientation, lengths in millimetres, and a print preview of the
// grid with the settings as they stand in the dialog. OK writes them into the settings it was
// given; Cancel leaves those as they were.
//   GridPrintSettingsDialog dialog(GridPrintSettings::session(), model, this);
//   dialog.exec();
#include "GridPrintSettings.h"

#include <QDialog>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class GridPrintSettingsDialog : public QDialog {
    Q_OBJECT
public:
    GridPrintSettingsDialog(GridPrintSettings& settings, const QAbstractItemModel& model,
                            QWidget* parent = nullptr);

    // The settings as the controls show them now.
    GridPrintSettings chosen() const;
    // A modal print preview of the grid with chosen().
    void showPreview();

    void accept() override;

    // Borders
    QCheckBox* chkBorders;
    QComboBox* cboBorderStyle;
    // General
    QCheckBox* chkRepeatFixedRows;
    QCheckBox* chkFitToPage;
    QCheckBox* chkCentered;
    // Fonts
    QPushButton* btnCellFont;
    QPushButton* btnHeaderFont;
    QPushButton* btnFooterFont;
    // Date and time
    QCheckBox* chkDate;
    QComboBox* cboDatePosition;
    QComboBox* cboDateFormat;
    QCheckBox* chkTime;
    QComboBox* cboTimePosition;
    QComboBox* cboTimeFormat;
    // Title
    QPlainTextEdit* mmoTitle;
    QComboBox* cboTitlePosition;
    // Pages
    QCheckBox* chkPageNumber;
    QComboBox* cboPageNumberPosition;
    // Margins
    QDoubleSpinBox* spnMarginLeft;
    QDoubleSpinBox* spnMarginTop;
    QDoubleSpinBox* spnMarginRight;
    QDoubleSpinBox* spnMarginBottom;
    QDoubleSpinBox* spnHeaderSize;
    QDoubleSpinBox* spnFooterSize;
    // Spacing
    QDoubleSpinBox* spnRowSpacing;
    QDoubleSpinBox* spnColumnSpacing;
    // Orientation
    QRadioButton* rbPortrait;
    QRadioButton* rbLandscape;

    QPushButton* btnPreview;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void showSettings(const GridPrintSettings& settings);
    void chooseFont(QPushButton* button, QFont& font);

    GridPrintSettings& settings_;
    const QAbstractItemModel& model_;
    QFont cellFont_;
    QFont headerFont_;
    QFont footerFont_;
};
