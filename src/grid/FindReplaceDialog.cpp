/*
 * Replaces a text in the table's cells and says in how many. The constructor offers each column
 * with its table index as item data, and -1 for all columns. A click on Replace All hands the
 * chosen values to replaceInCells() and keeps the count in replaced_. The dialog stays open
 * afterwards, so another text can be replaced, each run as an undo step of its own.
 */
#include "FindReplaceDialog.h"

#include "CellEdits.h"
#include "EditHistory.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FindReplaceDialog::FindReplaceDialog(RecordTable& table, EditHistory& history, int column,
                                     const QString& text, QWidget* parent)
    : QDialog(parent), table_(table), history_(history) {
    setObjectName(QStringLiteral("FindReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    edtFind = new QLineEdit(text, this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtReplace = new QLineEdit(this);
    edtReplace->setObjectName(QStringLiteral("edtReplace"));
    cboColumn = new QComboBox(this);
    cboColumn->setObjectName(QStringLiteral("cboColumn"));
    cboColumn->addItem(QStringLiteral("All columns"), -1);
    for (int c = 0; c < table.columnCount(); ++c)
        if (c != ImportStatusColumn)
            cboColumn->addItem(
                c < RecordColumnCount ? recordColumnHeading(c) : QStringLiteral("Column %1").arg(c + 1), c);
    // The place in the box is looked up because leaving out IMPORT STATUS moves the columns after
    // it up by one. For a column that is not offered, such as IMPORT STATUS itself, findData()
    // gives -1, and max() turns that into 0, the "All columns" entry.
    cboColumn->setCurrentIndex(std::max(0, cboColumn->findData(column)));
    cbxMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    cbxMatchCase->setObjectName(QStringLiteral("cbxMatchCase"));
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd:"), edtFind);
    form->addRow(QStringLiteral("Replace &with:"), edtReplace);
    form->addRow(QStringLiteral("In c&olumn:"), cboColumn);
    form->addRow(QString(), cbxMatchCase);
    auto* buttons = new QDialogButtonBox(this);
    btnReplaceAll = buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::ActionRole);
    btnReplaceAll->setObjectName(QStringLiteral("btnReplaceAll"));
    // Enter in either text field starts Replace All.
    btnReplaceAll->setDefault(true);
    btnClose = buttons->addButton(QDialogButtonBox::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblResult);
    layout->addWidget(buttons);
    connect(btnReplaceAll, &QPushButton::clicked, this, &FindReplaceDialog::btnReplaceAllClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    edtFind->selectAll();
    setMinimumWidth(420); // room for an institution's or a clinic's name
}

void FindReplaceDialog::btnReplaceAllClick() {
    {
        // The inner block ends the group's life before the result is shown.
        const EditHistory::Group oneStep(history_);
        replaced_ =
            replaceInCells(table_, cboColumn->currentData().toInt(), edtFind->text(), edtReplace->text(),
                           cbxMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    // A count of 1 reads "Replaced in 1 cell", 3 reads "Replaced in 3 cells", and 0 names the text
    // that was not found.
    lblResult->setText(
        replaced_ > 0
            ? QStringLiteral("Replaced in %1 %2").arg(replaced_).arg(replaced_ == 1 ? "cell" : "cells")
            : QStringLiteral("\"%1\" was not found").arg(edtFind->text()));
}

QString FindReplaceDialog::resultText() const {
    return lblResult->text();
}
