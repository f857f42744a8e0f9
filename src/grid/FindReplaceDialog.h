#pragma once
// Find and Replace: a text, its replacement, one column or all (IMPORT STATUS is never written),
// letter case matched or not; Replace All changes every cell at once as one undo step and says in
// how many cells.
#include <QDialog>

class EditHistory;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordTable;

class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the column (-1 for all) and the text of the grid's current cell.
    FindReplaceDialog(RecordTable& table, EditHistory& history, int column, const QString& text,
                      QWidget* parent = nullptr);

    QLineEdit* edtFind;
    QLineEdit* edtReplace;
    QComboBox* cboColumn; // "All columns", then the columns but IMPORT STATUS
    QCheckBox* cbxMatchCase;
    QPushButton* btnReplaceAll;
    QPushButton* btnClose;
    QLabel* lblResult;

    void btnReplaceAllClick();
    // Cells changed by the last Replace All; -1 before one.
    int replaced() const { return replaced_; }
    // "Replaced in 3 cells" (or "... not found").
    QString resultText() const;

private:
    RecordTable& table_;
    EditHistory& history_;
    int replaced_ = -1;
};
