#pragma once
// The records of a RecordTableModel with the marks of the last entry check: a marked cell gets a
// warm background that also stands out in grey-scale, a warning sign in front of its text, and
// the reason as its tooltip and as its description for assistive technology. Everything else
// passes through unchanged.
#include <QIcon>
#include <QIdentityProxyModel>

class EntryMarks;
class RecordTableModel;

class EntryMarksModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    EntryMarksModel(RecordTableModel& records, EntryMarks& marks, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The background of a marked cell: amber, darker than the white grid in grey-scale as well.
    static QColor markColor();

private:
    void marksChangedIn(int firstRow, int lastRow);

    EntryMarks& marks_;
    QIcon sign_;
};
