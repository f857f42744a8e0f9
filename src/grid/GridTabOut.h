#pragma once
// Tab leaves a table of cells: Ctrl+Tab (Ctrl+Shift+Tab backwards) always goes to the next (the
// previous) control of the window, and Tab past the last cell the cursor may enter (Shift+Tab
// before the first) does too, so that the keyboard reaches every control around the table.
// Tab between cells stays the table's own.
#include <QObject>

class RecordsGrid;
class QWidget;

class GridTabOut : public QObject {
public:
    explicit GridTabOut(RecordsGrid& grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the cursor has no cell it may enter after (before) the current one.
    bool atEdge(bool forward) const;
    // The next control in the window's Tab order outside the table; nullptr when there is none.
    QWidget* neighbour(bool forward) const;

    RecordsGrid& grid_;
};
