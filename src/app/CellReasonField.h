#pragma once
// The status bar's field that reads out why the current cell is marked: what a tooltip shows
// under the mouse, for the keyboard and for a screen reader. It follows the grid's current cell
// and the marks on it (the reason is the cell's AccessibleDescriptionRole), and is empty on a
// cell without one.
#include <QLabel>

class QAbstractItemView;

class CellReasonField : public QLabel {
public:
    // grid must have its model set; the field follows the model and selection model it has now.
    CellReasonField(QAbstractItemView& grid, QWidget* parent);

private:
    void follow();

    QAbstractItemView& grid_;
};
