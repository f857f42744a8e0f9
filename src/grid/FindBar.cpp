/*
 * Searches the grid's displayed text for what the user types and moves the grid to the hit.
 * Return, F3 and the buttons all end in find(), which takes a step of 1 or -1 and wraps round the
 * table. The last hit is kept in found_, so that repeated searches go on from it until the text is
 * edited.
 */
#include "FindBar.h"

#include "RecordColumns.h"
#include "RecordsGrid.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(RecordsGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("FindBar1"));
    auto* label = new QLabel(QStringLiteral("&Find:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setAccessibleName(QStringLiteral("Find"));
    edtFind->setClearButtonEnabled(true);
    // The line edit's own clear button has no text: a screen reader needs its name.
    for (QToolButton* clear : edtFind->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear the text to find"));
    label->setBuddy(edtFind);
    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        return b;
    };
    QToolButton* previous =
        button("btnFindPrevious", QStringLiteral("Previous"), QStringLiteral("Find previous (Shift+F3)"));
    QToolButton* next = button("btnFindNext", QStringLiteral("Next"), QStringLiteral("Find next (F3)"));
    QToolButton* close =
        button("btnFindClose", QStringLiteral("\u00D7"), QStringLiteral("Close the find bar (Esc)"));
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(edtFind, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(lblFound, 1);
    layout->addWidget(close);

    connect(edtFind, &QLineEdit::returnPressed, this, &FindBar::findNext);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    // Edited text starts a new search, from the grid's current cell instead of the last hit.
    connect(edtFind, &QLineEdit::textEdited, this, [this] { found_ = QPersistentModelIndex(); });
    hide();
}

void FindBar::open() {
    show();
    edtFind->setFocus();
    // With the old text selected, typing replaces it and F3 still repeats it.
    edtFind->selectAll();
}

bool FindBar::findNext() {
    return find(1);
}

bool FindBar::findPrevious() {
    return find(-1);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        grid_.setFocus();
    } else if (event->key() == Qt::Key_F3) {
        find(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

// Cells are visited row by row, left to right, from the one after (or before) the current cell.
bool FindBar::find(int step) {
    const QAbstractItemModel* model = grid_.model();
    const QString text = edtFind->text();
    const int rows = model ? model->rowCount() : 0;
    const int columns = model ? model->columnCount() : 0;
    // Widened before multiplying, so a large table cannot overflow int.
    const qint64 cells = qint64(rows) * columns;
    if (text.isEmpty() || cells == 0) {
        lblFound->clear();
        return false;
    }
    // The last hit goes before the current cell: a hit the cursor may not enter leaves the cursor
    // where it was, and a search from there would find the same cell again. The persistent index
    // follows its row when rows are inserted or removed, and turns invalid if its own row goes.
    const QModelIndex current = found_.isValid() ? QModelIndex(found_) : grid_.currentIndex();
    // Without a starting cell the position lies just outside the table: -1 makes the first forward
    // step land on cell 0, and cells makes the first backward step land on the last one.
    const qint64 start =
        current.isValid() ? qint64(current.row()) * columns + current.column() : (step > 0 ? -1 : cells);
    // Running up to i == cells visits the starting cell last, so a sole match is found again.
    for (qint64 i = 1; i <= cells; ++i) {
        // C++ keeps the sign in %, hence the second round. With 12 cells in 6 columns, a step back
        // from cell 0 gives -1, then 11: row 1, column 5.
        const qint64 at = ((start + step * i) % cells + cells) % cells;
        const QModelIndex index = model->index(int(at / columns), int(at % columns));
        if (!index.data().toString().contains(text, Qt::CaseInsensitive))
            continue;
        found_ = index;
        grid_.scrollTo(index);
        // A cell the cursor may not enter (IMPORT STATUS) is selected and shown, not made current.
        if (grid_.canEnter(index))
            grid_.setCurrentIndex(index);
        else
            grid_.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // A row without a header text is named by its position, counted from 1.
        const QString row = model->headerData(index.row(), Qt::Vertical).toString();
        lblFound->setText(QStringLiteral("Found in row %1, %2")
                              .arg(row.isEmpty() ? QString::number(index.row() + 1) : row,
                                   recordColumnHeading(index.column())));
        return true;
    }
    lblFound->setText(QStringLiteral("\"%1\" not found").arg(text));
    return false;
}
