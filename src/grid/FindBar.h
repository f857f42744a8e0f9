#pragma once
// A small bar that finds text in the cells of the records grid: any column, letter case ignored,
// forward or backward from the current cell, wrapping at the ends. The grid shows no selection
// highlight, so the bar names the row and column it found.
#include <QPersistentModelIndex>
#include <QWidget>

class QLabel;
class QLineEdit;
class RecordsGrid;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(RecordsGrid& grid, QWidget* parent = nullptr);

    // Shows the bar with the text field focused.
    void open();
    // False when the text is found nowhere (or is empty).
    bool findNext();
    bool findPrevious();

    QLineEdit* edtFind;
    QLabel* lblFound;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool find(int step);

    RecordsGrid& grid_;
    QPersistentModelIndex found_; // where the last search stopped
};
