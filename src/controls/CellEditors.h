#pragma once
// The in-place editors of the records grid: drop-down lists for INSTITUTION, TYPE and TYPE
// MODIFIER (filled from the host at each opening), a date picker for DESIRED DATE, the plain text
// editor for PATIENT; IMPORT STATUS is out of the cell cursor's reach and never edited.
#include <QStyledItemDelegate>

#include <vector>

class RecordsGrid;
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

// Whether the cell cursor may move to a cell of the column: every column but IMPORT STATUS.
bool canSelectCell(int column);

// The editors as a delegate. A drop-down list shows at most eight entries, offers only its entries
// and opens on the entry equal to the cell's text, else the first; ending an edit on an empty list
// keeps the cell's text. The date picker opens on the cell's date (workstation short format) or
// today and writes the short format with a four-digit year.
class RecordCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RecordCellDelegate(TRPCBroker& broker, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TRPCBroker& broker_;
};

// Installs the delegate on the records grid (owned by it) and keeps the cell cursor off the
// columns canSelectCell refuses.
void installCellEditors(RecordsGrid& grid, TRPCBroker& broker);
