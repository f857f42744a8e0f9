#include "CellEditors.h"

#include "Dialogs.h"
#include "HostLookups.h"
#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordsGrid.h"
#include "Rpcberr.h"
#include "ShortDate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QValidator>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QToolTip>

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

// The widest entry of a list with the popup's margins and scroll bar, within the screen.
int listPopupWidth(const QComboBox& list) {
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = std::max(widest, list.view()->sizeHintForIndex(list.model()->index(i, 0)).width());
    widest += 2 * list.view()->frameWidth() + list.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    const QScreen* screen = list.screen();
    return screen ? std::min(widest, screen->availableGeometry().width()) : widest;
}

// A drop-down list whose popup opens as wide as its widest entry, however narrow the cell.
class CellList : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        view()->setMinimumWidth(std::max(width(), listPopupWidth(*this)));
        QComboBox::showPopup();
    }
};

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
        cellDate_ = readEditorDate(cellText);
        setDate(cellDate_.isValid() ? cellDate_ : QDate::currentDate());
        chosen_ = false;
    }

    // The date to write: one the user chose that differs from the cell's own.
    std::optional<QDate> chosenDate() const {
        if (!chosen_ || date() == cellDate_)
            return std::nullopt;
        return date();
    }

    // Its calendar, as a click on the arrow opens it.
    void openCalendar() {
        QCalendarWidget* calendar = calendarWidget();
        calendar->setSelectedDate(date());
        QWidget* popup = calendar->window();
        popup->adjustSize();
        QPoint at = mapToGlobal(QPoint(0, height()));
        if (const QScreen* screen = this->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.y() + popup->height() > room.bottom())
                at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width())));
        }
        popup->move(at);
        popup->show();
        calendar->setFocus(Qt::PopupFocusReason);
    }

protected:
    // Alt+Down, Alt+Up and F4 open the calendar, as they open a combo box's list.
    void keyPressEvent(QKeyEvent* event) override {
        const bool alt = event->modifiers() & Qt::AltModifier;
        if (event->key() == Qt::Key_F4 ||
            (alt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up))) {
            openCalendar();
            event->accept();
            return;
        }
        QDateEdit::keyPressEvent(event);
    }

private:
    QDate cellDate_;
    bool chosen_ = false;
};

// The width an editor needs to show the cell's value: a list its text and arrow, the date
// picker its whole date.
int widthShowingValue(const QWidget& editor, const QString& text) {
    if (const auto* list = qobject_cast<const QComboBox*>(&editor)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QSize content(list->fontMetrics().horizontalAdvance(text), list->fontMetrics().height());
        return list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, list).width();
    }
    if (qobject_cast<const QDateEdit*>(&editor))
        return editor.sizeHint().width();
    return 0;
}

// The grid's frame around the cell the cursor is on (and a cell Find showed without moving the
// cursor there), drawn in the system's highlight colour whether or not the grid has the focus.
bool framesCell(const QAbstractItemView& view, const QModelIndex& index) {
    if (view.currentIndex() == index)
        return true;
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection || (view.currentIndex().isValid() && selection->isSelected(view.currentIndex())))
        return false;
    const QItemSelection ranges = selection->selection();
    return ranges.size() == 1 && ranges.first().width() == 1 && ranges.first().height() == 1 &&
           ranges.first().topLeft() == index;
}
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
        auto* list = new CellList(parent);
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

bool RecordCellDelegate::eventFilter(QObject* editor, QEvent* event) {
    // Esc belongs to the open editor (it cancels the edit) before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

void RecordCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // A narrow column still shows the editor's value: the editor reaches over the cells to its
    // right, or to its left at the grid's edge.
    const int needed = widthShowingValue(*editor, index.data(Qt::EditRole).toString());
    if (needed <= editor->width())
        return;
    QRect place = editor->geometry();
    place.setWidth(needed);
    if (const QWidget* area = editor->parentWidget(); area && place.right() > area->width())
        place.moveRight(std::max(place.width() - 1, area->width() - 1));
    editor->setGeometry(place);
}

void RecordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The selection is not highlighted: a marked cell keeps its colour when selected.
    QStyleOptionViewItem plain(option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, plain, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!view || !framesCell(*view, index))
        return;
    painter->save();
    QPen pen(QApplication::palette().color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

bool RecordCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A cell cut short shows its whole text as its tooltip, where it has no tooltip of its own.
    if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (option.fontMetrics.horizontalAdvance(text) + 8 > option.rect.width()) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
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
