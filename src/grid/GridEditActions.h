#pragma once
// The records grid as a spreadsheet user expects it: Copy (Ctrl+C: the selected block as
// tab-separated text and as an HTML table), Paste (Ctrl+V: a block from a spreadsheet or a text
// editor into the selected cells, never into IMPORT STATUS), Replace (Ctrl+H: in one column or
// every column, replace all) and Fill Down (Ctrl+D). Every paste, replace and fill is one undo
// step; the marks of the last check follow the cells it changed, as they follow an edit.
#include <QObject>

#include <functional>

class EditHistory;
class QAction;
class QMenu;
class RecordTable;
class RecordsGrid;
struct CellRange;

class GridEditActions : public QObject {
    Q_OBJECT
public:
    // tell shows what an action did (the window's status text).
    GridEditActions(RecordsGrid& grid, RecordTable& table, EditHistory& history,
                    std::function<void(const QString&)> tell, QObject* parent = nullptr);

    // Adds the four actions to the menu and to the grid's context menu.
    void addTo(QMenu& menu);

    QAction* Copy1;
    QAction* Paste1;
    QAction* Replace1;
    QAction* FillDown1;

    void copy();
    void paste();
    void replace();
    void fillDown();

private:
    // The selected block (its bounding rectangle) as records in the grid's order and columns;
    // false when nothing is selected.
    bool selectedRange(CellRange& range) const;
    // The records of the grid's rows from the row of record on.
    std::vector<int> recordsFrom(int firstRow) const;

    RecordsGrid& grid_;
    RecordTable& table_;
    EditHistory& history_;
    std::function<void(const QString&)> tell_;
};
