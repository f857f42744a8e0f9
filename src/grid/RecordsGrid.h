#pragma once
#include <QTableView>

#include <functional>

class QAction;
class QMenu;
class RecordTableModel;

// The records grid: a table view over a RecordTableModel whose fixed top row is the headings.
// Opening widths per column (again after every new file), 21-pixel rows, silver one-pixel grid
// lines, no selection highlight (the delegate frames the current cell); Tab leaves the grid past
// its last cell and with Ctrl (GridTabOut); columns resize by dragging; a range of
// cells can be selected. A heading click sorts through the table's sort rules and shows the arrow
// on the sort column. The context menu "Print" emits printRequested.
// Editors are item delegates (setItemDelegateForColumn); setCellFilter decides which cells the
// cell cursor may enter, by click, by keyboard or for editing.
class RecordsGrid : public QTableView {
    Q_OBJECT
public:
    // Row or column may be refused; refused cells are never current and never edited.
    using CellFilter = std::function<bool(int row, int column)>;

    explicit RecordsGrid(QWidget* parent = nullptr);

    // model must be a RecordTableModel, or proxies over one (or nullptr).
    void setModel(QAbstractItemModel* model) override;
    RecordTableModel* recordModel() const { return recordModel_; }
    // The grid's index of a record's cell, through the proxies between; invalid while the record
    // is not shown.
    QModelIndex indexOfRecord(int record, int column) const;
    // The record of a cell of the grid's model, through the proxies; -1 for an invalid index.
    int recordOf(const QModelIndex& index) const;

    using QTableView::edit;

    void setCellFilter(CellFilter filter) { cellFilter_ = std::move(filter); }
    bool canEnter(const QModelIndex& index) const;

    // The context menu PopupMenu2 and its item "Print", to enable or disable with the window's state.
    QMenu* contextMenu() const { return contextMenu_; }
    QAction* printAction() const { return printAction_; }

    // Column widths of a newly opened file: the design's, or wider where the first rows need it.
    void setOpeningColumnWidths();

signals:
    void printRequested();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // True, with the event accepted, for a press or drag on a cell that canEnter refuses: it
    // neither moves the cursor nor opens an editor.
    bool refusesPress(QMouseEvent* event);
    int widestOfFirstRows(int column) const;
    void headingClicked(int column);
    void showSortIndicator();

    RecordTableModel* recordModel_ = nullptr;
    CellFilter cellFilter_;
    QMenu* contextMenu_;
    QAction* printAction_;
};
