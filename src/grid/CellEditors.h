#pragma once
// The in-place editors of the records grid: drop-down lists for INSTITUTION, TYPE and TYPE
// MODIFIER (filled from the host at each opening), a date picker for DESIRED DATE, the plain text
// editor for PATIENT; IMPORT STATUS is out of the cell cursor's reach and never edited.
#include "RecordsGrid.h"

#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class TRPCBroker;

enum TEditorType { edNormal, edComboList, edDateEdit, edNone };

// The editor kind a column gets.
TEditorType editorTypeFor(int column);

// What an editor about to open shows: its kind and, for a drop-down list, the entries. The host
// is asked for columns 1 and 3 (typeCell is the row's TYPE); a broker error shows "Connection to
// server could not be established!" and leaves the list empty. A TYPE that is empty, not a
// number or outside 1 to 4 gives an empty modifier list without a call.
struct CellEditorRequest {
    TEditorType editor = edNormal;
    std::vector<QString> entries;
};
CellEditorRequest editorRequestFor(TRPCBroker& broker, int column, const QString& typeCell);

// Asked each time an editor is about to open, for the cell's column and row.
using CellEditorRequestProvider = std::function<CellEditorRequest(int column, int row)>;

// Whether the cell cursor may move to a cell of the column: every column but IMPORT STATUS.
bool canSelectCell(int column);

// The editors as a delegate, each built from what the provider answers for its cell. A drop-down
// list shows at most eight entries (in every style), offers only its entries and opens on the
// entry equal to the cell's text, else the first; its popup is as wide as its widest entry;
// ending an edit on an empty list keeps the cell's text. The date picker opens on the cell's date
// (readEditorDate) or today, opens its calendar with Alt+Down or F4, and writes the workstation's
// short format with a four-digit year, only when a date other than the cell's was chosen:
// otherwise the cell's text stays as it was. An editor is at least as wide as the cell's value
// needs. The current cell is framed in the highlight colour; selection is not highlighted. A
// cell cut short shows its whole text as a tooltip.
class RecordCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordCellDelegate(CellEditorRequestProvider requests, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    CellEditorRequestProvider requests_;
};

// Installs the delegate on the records grid (owned by it) with the grid's two questions: what an
// editor about to open shows, and whether the cell cursor may move to a cell.
void installCellEditors(RecordsGrid& grid, CellEditorRequestProvider requests,
                        RecordsGrid::CellFilter canSelect);
// The same with the answers of editorRequestFor over the broker (the TYPE read from the grid's
// model) and canSelectCell.
void installCellEditors(RecordsGrid& grid, TRPCBroker& broker);
