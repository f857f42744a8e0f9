/*
 * Carries out the spreadsheet actions on the records grid. Copy, paste and fill down first turn
 * the selection into a CellRange, which names table records instead of grid rows, then read or
 * write the table through it; replace leaves the work to its dialog. Changes to cells run inside
 * an EditHistory::Group, and the outcome goes to tell_ as a sentence for the user.
 */
#include "GridEditActions.h"

#include "CellBlock.h"
#include "CellEdits.h"
#include "EditHistory.h"
#include "FindReplaceDialog.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <climits>

GridEditActions::GridEditActions(RecordsGrid& grid, RecordTable& table, EditHistory& history,
                                 std::function<void(const QString&)> tell, QObject* parent)
    : QObject(parent), grid_(grid), table_(table), history_(history), tell_(std::move(tell)) {
    const auto action = [this](const char* name, const char* text, QKeySequence keys,
                               void (GridEditActions::*slot)()) {
        auto* created = new QAction(QString::fromLatin1(text), this);
        created->setObjectName(QLatin1String(name));
        // The shortcut works only once the action belongs to a widget, which addTo() sees to by
        // putting it into a menu.
        created->setShortcut(keys);
        connect(created, &QAction::triggered, this, slot);
        return created;
    };
    Copy1 = action("Copy1", "&Copy", QKeySequence::Copy, &GridEditActions::copy);
    Paste1 = action("Paste1", "&Paste", QKeySequence::Paste, &GridEditActions::paste);
    Replace1 =
        action("Replace1", "R&eplace...", QKeySequence(Qt::CTRL | Qt::Key_H), &GridEditActions::replace);
    FillDown1 =
        action("FillDown1", "Fill &Down", QKeySequence(Qt::CTRL | Qt::Key_D), &GridEditActions::fillDown);
}

void GridEditActions::addTo(QMenu& menu) {
    menu.addActions({Copy1, Paste1, FillDown1, Replace1});
    // The context menu leaves out Replace, and a grid without such a menu gets the actions in the
    // given menu only.
    if (QMenu* context = grid_.contextMenu()) {
        context->addSeparator();
        context->addActions({Copy1, Paste1, FillDown1});
    }
}

bool GridEditActions::selectedRange(CellRange& range) const {
    const QModelIndexList selected =
        grid_.selectionModel() ? grid_.selectionModel()->selectedIndexes() : QModelIndexList();
    QModelIndexList cells = selected;
    // With nothing selected, the current cell counts as a selection of one.
    if (cells.isEmpty() && grid_.currentIndex().isValid())
        cells << grid_.currentIndex();
    if (cells.isEmpty())
        return false;
    // The bounds start inverted so that the first cell sets all four. Cells at row 2, column 1 and
    // row 5, column 3 give rows 2 to 5 and columns 1 to 3, including cells between them that were
    // not selected.
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QModelIndex& index : cells) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    range.records.clear();
    for (int row = top; row <= bottom; ++row)
        range.records.push_back(grid_.recordOf(grid_.model()->index(row, left)));
    range.firstColumn = left;
    range.lastColumn = right;
    return true;
}

std::vector<int> GridEditActions::recordsFrom(int firstRow) const {
    std::vector<int> records;
    for (int row = firstRow; row < grid_.model()->rowCount(); ++row)
        records.push_back(grid_.recordOf(grid_.model()->index(row, 0)));
    return records;
}

void GridEditActions::copy() {
    CellRange range;
    if (!selectedRange(range))
        return;
    CellBlock block;
    for (const int record : range.records) {
        block.emplace_back();
        for (int column = range.firstColumn; column <= range.lastColumn; ++column)
            block.back().push_back(table_.text(record, column));
    }
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    auto* mime = new QMimeData;
    mime->setText(cellBlockText(block));
    mime->setHtml(cellBlockHtml(block));
    QApplication::clipboard()->setMimeData(mime);
    tell_(QStringLiteral("Copied %1 x %2 cells")
              .arg(range.records.size())
              .arg(range.lastColumn - range.firstColumn + 1));
}

void GridEditActions::paste() {
    CellRange range;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!selectedRange(range) || !mime || !mime->hasText())
        return;
    const CellBlock block = readCellBlock(mime->text());
    // The range holds records, not rows, so its first record is mapped back to a grid row, from
    // which recordsFrom() lists the rows down to the end.
    const QModelIndex topLeft = grid_.indexOfRecord(range.records.front(), range.firstColumn);
    PasteResult result;
    {
        // The list from recordsFrom() is complete before pasteBlock() starts, so it shows the
        // grid's order before the first cell changes.
        const EditHistory::Group oneStep(history_);
        result = pasteBlock(table_, range, block, recordsFrom(topLeft.row()));
    }
    QString text = QStringLiteral("Pasted into %1 cells").arg(result.changed);
    if (result.skippedStatus > 0)
        text += QStringLiteral("; IMPORT STATUS is left to the import run");
    if (result.cannotTravel > 0)
        text += QStringLiteral("; %1 of them cannot travel to the host as written (Check Entries marks them)")
                    .arg(result.cannotTravel);
    tell_(text);
}

void GridEditActions::fillDown() {
    CellRange range;
    if (!selectedRange(range))
        return;
    int changed = 0;
    {
        const EditHistory::Group oneStep(history_);
        // The leading :: is needed: without it the name finds this member, which takes no
        // arguments.
        changed = ::fillDown(table_, range);
    }
    tell_(QStringLiteral("Filled down into %1 cells").arg(changed));
}

void GridEditActions::replace() {
    FindReplaceDialog dialog(table_, history_,
                             grid_.currentIndex().isValid() ? grid_.currentIndex().column() : -1,
                             grid_.currentIndex().data(Qt::EditRole).toString(), &grid_);
    dialog.exec();
    // replaced() is still -1 if the dialog was closed without a Replace All, and then the status
    // text stays as it was. A search that found nothing gives 0 and is reported.
    if (dialog.replaced() >= 0)
        tell_(dialog.resultText());
}
