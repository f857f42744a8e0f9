// The records grid over a table of records: layout, sorting by heading, cells the cursor may not
// enter, the look of selection and focus, the context menu.
#include "../support/ProcessUse.h"
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "RecordsGrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// Loads small import files into a RecordTable and checks how RecordsGrid shows, sorts and guards
// them. Mouse and key events are sent straight to the grid's widgets, so each helper returns once
// the event has been handled and the test can check at once. Clicks on headings sort the table,
// and the model passes the new order on to the grid, its arrow and its current cell. Tests that
// refuse cells install the filter themselves, after loading.
class RecordsGridTest : public ::testing::Test {
protected:
    RecordsGridTest() {
        grid.setModel(&model);
        grid.resize(900, 300);
    }

    void load(const QByteArray& file) { table.load(readImportFile(file)); }

    // A plain click is a press followed by a release at the same point. For a double click only
    // that one event is sent, without the presses a real mouse would add. Positions are relative
    // to the widget given.
    void click(QWidget* widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
        QMouseEvent press(type, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        if (type == QEvent::MouseButtonPress) {
            QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &release);
        }
    }

    void clickHeading(int column) {
        // The press goes 5 pixels into the section, as one on its border would be taken as the
        // start of a resize. The header's viewport receives the mouse, not the header itself.
        QHeaderView* headings = grid.horizontalHeader();
        click(headings->viewport(), QPoint(headings->sectionViewportPosition(column) + 5, 10));
    }

    // visualRect() is in viewport coordinates, which is why the viewport gets the event. The cell
    // has to be within the visible area.
    void clickCell(int row, int column) {
        click(grid.viewport(), grid.visualRect(model.index(row, column)).center());
    }

    void press(Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
    }

    // An open cell editor is a line edit placed inside the viewport, so finding one there means
    // that a cell is being edited.
    bool editorOpen() const { return grid.viewport()->findChild<QLineEdit*>() != nullptr; }

    // Joins the first column from top to bottom, so with one letter per record the order of the
    // rows reads as a word such as "abc".
    QString column0() const {
        QString texts;
        for (int row = 0; row < table.rowCount(); ++row)
            texts += table.text(row, 0);
        return texts;
    }

    // The order of these members matters: the model refers to the table and the grid to the model,
    // and destruction runs in reverse.
    RecordTable table;
    RecordTableModel model{table};
    RecordsGrid grid;
};

TEST_F(RecordsGridTest, OpeningWidthsRowHeightsAndHeadingRow) {
    // Seven values in one record add a column beyond the six named ones; the shorter second record
    // is accepted as well.
    load("a,b,c,d,e,f,g\nh,i\n");
    const int widths[] = {70, 120, 40, 200, 100, 140, ExtraColumnWidth};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid.columnWidth(column), widths[column]) << column;
    EXPECT_GE(grid.columnWidth(6), widths[6]); // the last column takes the spare width
    EXPECT_EQ(grid.rowHeight(0), 21);
    EXPECT_EQ(grid.rowHeight(1), 21);
    EXPECT_EQ(grid.horizontalHeader()->height(), 21);
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

    // A dragged width lasts through a sort, and the next file opens with the widths again.
    grid.setColumnWidth(3, 33);
    // Sorted through the table, so that no heading click can have a part in the width.
    table.sortBy(0, Qt::DescendingOrder);
    EXPECT_EQ(grid.columnWidth(3), 33);
    load("x,y\n");
    EXPECT_EQ(grid.columnWidth(3), 200);
    // The second file has only two values per record, yet the seventh column of the first one
    // remains.
    EXPECT_EQ(model.columnCount(), 7);
}

TEST_F(RecordsGridTest, ImportStatusTakesTheSpareWidth) {
    load("a,b,c,d,e,Failed - x\n");
    grid.show();
    // The columns fill the viewport exactly. The first five take 70 + 120 + 40 + 200 + 100 = 530
    // of the grid's 900 pixels, which leaves the status column well over its opening 140.
    EXPECT_EQ(grid.horizontalHeader()->length(), grid.viewport()->width());
    EXPECT_GT(grid.columnWidth(ImportStatusColumn), 140);
}

TEST_F(RecordsGridTest, ASortedNarrowHeadingWidensSoItsTextClearsTheArrow) {
    load("a,b,1,d,e,f\nb,c,2,d,e,f\n");
    grid.show();
    ASSERT_EQ(grid.columnWidth(TypeColumn), 40);
    clickHeading(TypeColumn);
    ASSERT_EQ(grid.horizontalHeader()->sortIndicatorSection(), TypeColumn);
    const QHeaderView* headings = grid.horizontalHeader();
    const QStyle* style = headings->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, headings);
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, headings);
    const int text = headings->fontMetrics().horizontalAdvance(QStringLiteral("TYPE"));
    // The heading needs its text, the arrow and a margin on both sides. The sizes are asked of the
    // style, since they differ between platforms.
    EXPECT_GE(grid.columnWidth(TypeColumn), text + arrow + 2 * margin);
    // A column wide enough keeps its width.
    EXPECT_EQ(grid.columnWidth(InstitutionColumn), 120);
    clickHeading(InstitutionColumn);
    EXPECT_EQ(grid.columnWidth(InstitutionColumn), 120);
}

TEST_F(RecordsGridTest, HeadingClicksSortAndReverseWithTheArrowOnTheSortColumn) {
    load("b,1\nc,2\na,3\n");
    QHeaderView* headings = grid.horizontalHeader();
    // Before any click the arrow stands on IMPORT STATUS, the column a freshly loaded table counts
    // as sorted by.
    EXPECT_EQ(headings->sortIndicatorSection(), ImportStatusColumn);
    EXPECT_EQ(headings->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeading(0);
    EXPECT_EQ(column0(), "abc");
    EXPECT_EQ(headings->sortIndicatorSection(), 0);
    EXPECT_EQ(headings->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeading(0);
    EXPECT_EQ(column0(), "cba");
    EXPECT_EQ(headings->sortIndicatorOrder(), Qt::DescendingOrder);
    // A new column starts ascending again, although the last sort was descending: 1, 2, 3 belong
    // to b, c, a.
    clickHeading(1);
    EXPECT_EQ(column0(), "bca");
    EXPECT_EQ(headings->sortIndicatorSection(), 1);

    // Switched off: the click changes neither the order nor the arrow.
    table.setSortingEnabled(false);
    // Sorting is switched off in the table, and the header must not move its arrow by itself
    // either.
    clickHeading(0);
    EXPECT_EQ(column0(), "bca");
    EXPECT_EQ(headings->sortIndicatorSection(), 1);
    EXPECT_EQ(headings->sortIndicatorOrder(), Qt::AscendingOrder);

    // A sort by the table (the import run's) moves the arrow too.
    table.setSortingEnabled(true);
    table.sortBy(ImportStatusColumn, Qt::AscendingOrder);
    EXPECT_EQ(headings->sortIndicatorSection(), ImportStatusColumn);
}

// A heading click sorts and does nothing else: no column is selected, and the current cell stays
// on its record, also when the heading is that of a column the cursor may not enter.
TEST_F(RecordsGridTest, HeadingClickOnlySortsAndTheCurrentCellFollowsItsRecord) {
    load("b,1\nc,2\na,3\n");
    grid.setCellFilter([](int, int column) { return column != ImportStatusColumn; });
    grid.show();
    grid.setCurrentIndex(model.index(0, 1)); // record "b"
    // Setting the current index also selects the cell. The selection is cleared so that whatever
    // is selected later would come from the click.
    grid.clearSelection();
    clickHeading(0);
    ASSERT_EQ(column0(), "abc");
    // Record "b" moves from row 0 to row 1 when the rows become a, b, c, and the current cell goes
    // with it in the same column.
    EXPECT_EQ(grid.currentIndex(), model.index(1, 1));
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());
    clickHeading(ImportStatusColumn);
    EXPECT_EQ(grid.currentIndex().column(), 1);
    // The text "1" belongs to record "b", so this holds whatever row the second sort puts it in.
    EXPECT_EQ(grid.currentIndex().data().toString(), "1");
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());
}

// What a sort in the grid keeps in memory, with a current cell and an open editor to move, is the
// table itself: no bookkeeping per row stays behind.
TEST_F(RecordsGridTest, SortKeepsNothingThatGrowsWithTheRows) {
    constexpr int rows = 20000;
    QByteArray file;
    // 7919 shares no factor with 20000, so each number from 0 to 19999 occurs once, in scrambled
    // order: rows 1, 2 and 3 get P7919, P15838 and P3757. The sort therefore has real work to do.
    for (int row = 0; row < rows; ++row)
        file += "P" + QByteArray::number((row * 7919) % rows) + ",x\n";
    load(file);
    grid.show();
    grid.setCurrentIndex(model.index(5, 1));
    grid.edit(model.index(5, 1));
    ASSERT_TRUE(editorOpen());
    // Remembered by its text, as the row number changes with each sort.
    const QString record = table.text(5, 0);
    clickHeading(0); // the first sort may set up what every later sort reuses
    const std::size_t heap = processuse::heapInUse();
    clickHeading(0);
    const std::size_t heapAfter = processuse::heapInUse();
    EXPECT_EQ(table.text(grid.currentIndex().row(), 0), record);
    EXPECT_TRUE(editorOpen());
    if (processuse::heapMeasurable()) {
        // The allowance of 4096 bytes is less than one byte for each of the 20000 rows, so any
        // bookkeeping per row would exceed it. Adding it to the earlier figure also copes with a
        // heap that has shrunk, where an unsigned difference would wrap.
        EXPECT_LE(heapAfter, heap + 4096) << "the sort kept " << heapAfter - heap << " bytes";
    }
}

// With a single record there is nothing to order, so the click must leave both the table's sort
// column and the arrow where they were.
TEST_F(RecordsGridTest, OneRecordIsNotSorted) {
    load("a,b\n");
    clickHeading(0);
    EXPECT_EQ(table.sortColumn(), ImportStatusColumn);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), ImportStatusColumn);
}

TEST_F(RecordsGridTest, RefusedCellsAreNeverEnteredByClickOrKeyboardNorEdited) {
    load("a,b,c,d,e,f\ng,h,i,j,k,l\n");
    grid.setCellFilter([](int, int column) { return column != ImportStatusColumn; });
    grid.show();
    // Starts right beside the refused column, so that each attempt below would enter it if the
    // filter did not hold.
    grid.setCurrentIndex(model.index(0, DesiredDateColumn));
    clickCell(1, ImportStatusColumn);
    EXPECT_EQ(grid.currentIndex(), model.index(0, DesiredDateColumn));
    click(grid.viewport(), grid.visualRect(model.index(1, ImportStatusColumn)).center(),
          QEvent::MouseButtonDblClick);
    EXPECT_FALSE(editorOpen());

    // IMPORT STATUS is the last column here, so there is no permitted cell further right; Right
    // and End both stay put.
    press(Qt::Key_Right);
    EXPECT_EQ(grid.currentIndex(), model.index(0, DesiredDateColumn));
    press(Qt::Key_End);
    EXPECT_EQ(grid.currentIndex(), model.index(0, DesiredDateColumn));
    press(Qt::Key_Left);
    EXPECT_EQ(grid.currentIndex(), model.index(0, TypeModifierColumn));

    // A call from code is refused just like a double click.
    grid.edit(model.index(0, ImportStatusColumn));
    EXPECT_FALSE(editorOpen());
    clickCell(1, PatientColumn);
    EXPECT_EQ(grid.currentIndex(), model.index(1, PatientColumn));
    // The counterpart on a permitted cell: it shows that editorOpen() can become true, so the
    // checks for false above mean something.
    grid.edit(model.index(1, PatientColumn));
    EXPECT_TRUE(editorOpen());
}

TEST_F(RecordsGridTest, ADragStopsShortOfARefusedCell) {
    load("a,b,c,d,e,f\ng,h,i,j,k,l\n");
    grid.setCellFilter([](int, int column) { return column != ImportStatusColumn; });
    grid.show();
    const QPoint from = grid.visualRect(model.index(0, DesiredDateColumn)).center();
    const QPoint to = grid.visualRect(model.index(1, ImportStatusColumn)).center();
    // The events are built by hand because click() releases where it pressed. In the move event no
    // button changes, but the left one is still reported as held, which is what makes it a drag.
    QMouseEvent press(QEvent::MouseButtonPress, from, grid.viewport()->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    QMouseEvent drag(QEvent::MouseMove, to, grid.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, to, grid.viewport()->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &release);
    EXPECT_EQ(grid.currentIndex(), model.index(0, DesiredDateColumn));
}

TEST_F(RecordsGridTest, KeyboardStepsOverARefusedColumnToTheNextCell) {
    // The seventh value puts a permitted column behind IMPORT STATUS, so Right has somewhere to
    // go: from column 4 past 5 to 6, and Left the same way back.
    load("a,b,c,d,e,f,g\n");
    grid.setCellFilter([](int, int column) { return column != ImportStatusColumn; });
    grid.show();
    grid.setCurrentIndex(model.index(0, DesiredDateColumn));
    press(Qt::Key_Right);
    EXPECT_EQ(grid.currentIndex(), model.index(0, 6));
    press(Qt::Key_Left);
    EXPECT_EQ(grid.currentIndex(), model.index(0, DesiredDateColumn));
}

// A selected range and the current cell look exactly like unselected cells; grid lines are silver.
TEST_F(RecordsGridTest, NoSelectionHighlightNoFocusRectangleSilverGridLines) {
    load("a,b,c,d,e,f\ng,h,i,j,k,l\n");
    grid.show();
    // A widget has keyboard focus only in the active window. Both pictures are taken with focus,
    // so the only difference between them is the selection and the current cell.
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    grid.clearSelection();
    grid.setCurrentIndex(QModelIndex());
    // The reference picture, taken with nothing selected and no current cell.
    const QImage plain = grid.viewport()->grab().toImage();
    grid.setCurrentIndex(model.index(0, 1));
    // Two rows by four columns give the 8 selected cells counted below.
    grid.selectionModel()->select(QItemSelection(model.index(0, 0), model.index(1, 3)),
                                  QItemSelectionModel::Select);
    // Fatal, because without focus no focus rectangle would be drawn anyway and equal pictures
    // would prove nothing.
    ASSERT_TRUE(grid.hasFocus());
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 8);
    EXPECT_TRUE(grid.viewport()->grab().toImage() == plain);
    // The line takes the last pixel of a column: with a width of 70 that is x = 69, and y = 5 lies
    // inside the first row. The point is scaled below because the picture is in device pixels.
    const QPoint gridLine(grid.columnWidth(0) - 1, 5);
    EXPECT_EQ(plain.pixelColor(gridLine * plain.devicePixelRatio()), QColor(192, 192, 192));
}

TEST_F(RecordsGridTest, ContextMenuPrint) {
    EXPECT_EQ(grid.contextMenu()->objectName(), "PopupMenu2");
    EXPECT_EQ(grid.printAction()->text(), "Print");
    int requests = 0;
    QObject::connect(&grid, &RecordsGrid::printRequested, [&requests] { ++requests; });
    // The signal is handled before trigger() returns, so the count can be checked at once; exactly
    // one request is expected.
    grid.printAction()->trigger();
    EXPECT_EQ(requests, 1);
}

} // namespace
