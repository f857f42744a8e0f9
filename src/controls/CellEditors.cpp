#include "CellEditors.h"

#include "Dialogs.h"
#include "HostLookups.h"
#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordsGrid.h"
#include "Rpcberr.h"
#include "ShortDate.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QValidator>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

#include <exception>

namespace {

constexpr int kVisibleListEntries = 8;
constexpr char kLookupFailed[] = "Connection to server could not be established!";

std::vector<QString> lookupOrNothing(TRPCBroker& broker, int column, const QString& typeCell) {
    try {
        if (column == InstitutionColumn)
            return institutionList(broker);
        const std::optional<int> type = waitListTypeNumber(typeCell);
        return type ? typeModifierList(broker, *type) : std::vector<QString>();
    } catch (const EBrokerError&) {
        Dialogs::current().showMessage(kLookupFailed);
        return {};
    }
}

// Styles that show a non-editable list as a menu of every entry (Fusion, macOS) ignore the
// number of visible entries; a list popup keeps it.
class BoundedListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* boundedListPopupStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new BoundedListPopupStyle;
        style->setParent(qApp); // lives as long as the widgets that use it
    }
    return style;
}

// The date picker remembers what it opened on, so that ending an edit in which no date was
// chosen leaves the cell's text exactly as it was (a text in another form, or none at all).
class CellDatePicker : public QDateEdit {
public:
    explicit CellDatePicker(QWidget* parent) : QDateEdit(parent) {
        setCalendarPopup(true);
        setDisplayFormat(shortDateFormat());
        // A click on the date shown is a choice too, on a cell that had no date.
        connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { chosen_ = true; });
        connect(calendarWidget(), &QCalendarWidget::activated, this, [this] { chosen_ = true; });
        connect(this, &QDateEdit::dateChanged, this, [this] { chosen_ = true; });
    }

    // Opens on the cell's date, or on today when the text reads as no date.
    void openOn(const QString& cellText) {
        cellDate_ = readCellDate(cellText);
        setDate(cellDate_.isValid() ? cellDate_ : QDate::currentDate());
        chosen_ = false;
    }

    // The date to write: one the user chose that differs from the cell's own.
    std::optional<QDate> chosenDate() const {
        if (!chosen_ || date() == cellDate_)
            return std::nullopt;
        return date();
    }

private:
    QDate cellDate_;
    bool chosen_ = false;
};

// The PATIENT editor takes no character that could not travel in the record.
class TravelValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return travelProblem(input).isEmpty() ? Acceptable : Invalid;
    }
};

} // namespace

TEditorType editorTypeFor(int column) {
    switch (column) {
    case InstitutionColumn:
    case TypeColumn:
    case TypeModifierColumn:
        return edComboList;
    case DesiredDateColumn:
        return edDateEdit;
    case ImportStatusColumn:
        return edNone;
    default:
        return edNormal;
    }
}

CellEditorRequest editorRequestFor(TRPCBroker& broker, int column, const QString& typeCell) {
    CellEditorRequest request;
    request.editor = editorTypeFor(column);
    if (column == TypeColumn)
        request.entries = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4")};
    else if (column == InstitutionColumn || column == TypeModifierColumn)
        request.entries = lookupOrNothing(broker, column, typeCell);
    return request;
}

bool canSelectCell(int column) {
    return column != ImportStatusColumn;
}

RecordCellDelegate::RecordCellDelegate(CellEditorRequestProvider requests, QObject* parent)
    : QStyledItemDelegate(parent), requests_(std::move(requests)) {}

QWidget* RecordCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    CellEditorRequest request;
    try {
        request = requests_(index.column(), index.row());
    } catch (const std::exception& error) {
        // A lookup's reply that is not what it should be: no editor, and the cell stays as it is.
        Dialogs::current().showMessage(error.what(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return nullptr;
    }
    switch (request.editor) {
    case edComboList: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        list->setMaxVisibleItems(kVisibleListEntries);
        list->setStyle(boundedListPopupStyle());
        for (const QString& entry : request.entries)
            list->addItem(entry);
        return list;
    }
    case edDateEdit:
        return new CellDatePicker(parent);
    case edNone:
        return nullptr;
    case edNormal:
        break;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == PatientColumn)
        line->setValidator(new TravelValidator(line));
    return editor;
}

void RecordCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        list->setCurrentIndex(std::max(0, list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive)));
    } else if (auto* picker = dynamic_cast<CellDatePicker*>(editor)) {
        picker->openOn(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void RecordCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        // A failed or empty lookup must never wipe the cell.
        if (list->count() > 0)
            model->setData(index, list->currentText(), Qt::EditRole);
    } else if (auto* picker = dynamic_cast<CellDatePicker*>(editor)) {
        if (const std::optional<QDate> date = picker->chosenDate())
            model->setData(index, formatShortDate(*date), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void installCellEditors(RecordsGrid& grid, CellEditorRequestProvider requests,
                        RecordsGrid::CellFilter canSelect) {
    grid.setItemDelegate(new RecordCellDelegate(std::move(requests), &grid));
    grid.setCellFilter(std::move(canSelect));
}

void installCellEditors(RecordsGrid& grid, TRPCBroker& broker) {
    installCellEditors(
        grid,
        [&grid, &broker](int column, int row) {
            const QString typeCell = grid.model()->index(row, TypeColumn).data(Qt::EditRole).toString();
            return editorRequestFor(broker, column, typeCell);
        },
        [](int, int column) { return canSelectCell(column); });
}
