#include "RecordsGrid.h"

#include "GridTabOut.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordTableModel.h"

#include <QAbstractProxyModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

constexpr int RowHeight = 21;
constexpr QRgb GridLineColor = 0xFFC0C0C0; // silver

// Silver grid lines and no focus rectangle, whatever delegate paints a cell.
class GridStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Table_GridLineColor)
            return static_cast<int>(GridLineColor);
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

RecordsGrid::RecordsGrid(QWidget* parent) : QTableView(parent) {
    auto* style = new GridStyle;
    style->setParent(this);
    setStyle(style);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);

    // The selection is not highlighted.
    QPalette colors = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Highlight, colors.color(group, QPalette::Base));
        colors.setColor(group, QPalette::HighlightedText, colors.color(group, QPalette::Text));
    }
    setPalette(colors);

    // Row numbers: a record's place in the table, whatever rows are hidden above it.
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* headings = horizontalHeader();
    headings->setFixedHeight(RowHeight);
    headings->setSectionResizeMode(QHeaderView::Interactive);
    headings->setDefaultSectionSize(ExtraColumnWidth);
    headings->setStretchLastSection(true); // the spare width goes to IMPORT STATUS
    headings->setHighlightSections(false);
    headings->setSectionsClickable(true);
    headings->setSortIndicatorShown(true);
    connect(headings, &QHeaderView::sectionClicked, this, &RecordsGrid::headingClicked);
    // A heading click only sorts. The table view would also select the whole column on a press
    // (and on a drag over headings), move the current cell into it, refused or not, and make every
    // sort carry a selection of every row.
    disconnect(headings, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(headings, &QHeaderView::sectionEntered, this, nullptr);

    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("PopupMenu2"));
    printAction_ = contextMenu_->addAction(QStringLiteral("Print"));
    connect(printAction_, &QAction::triggered, this, &RecordsGrid::printRequested);
    new GridTabOut(*this);
}

void RecordsGrid::setModel(QAbstractItemModel* model) {
    if (recordModel_) {
        disconnect(recordModel_, nullptr, this, nullptr);
        disconnect(&recordModel_->table(), nullptr, this, nullptr);
    }
    // The records may be shown through proxies (marks, a filter): the table is the one at the bottom.
    QAbstractItemModel* records = model;
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(records))
        records = proxy->sourceModel();
    recordModel_ = qobject_cast<RecordTableModel*>(records);
    Q_ASSERT(recordModel_ || !model);
    QTableView::setModel(model);
    if (!recordModel_)
        return;
    // After the headings have laid out the new file's columns.
    connect(recordModel_, &QAbstractItemModel::modelReset, this, &RecordsGrid::setOpeningColumnWidths);
    connect(&recordModel_->table(), &RecordTable::sortChanged, this, &RecordsGrid::showSortIndicator);
    setOpeningColumnWidths();
    showSortIndicator();
}

QModelIndex RecordsGrid::indexOfRecord(int record, int column) const {
    if (!recordModel_)
        return {};
    std::vector<const QAbstractProxyModel*> proxies;
    for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(proxy->sourceModel()))
        proxies.push_back(proxy);
    QModelIndex index = recordModel_->index(record, column);
    for (auto proxy = proxies.rbegin(); proxy != proxies.rend(); ++proxy)
        index = (*proxy)->mapFromSource(index);
    return index;
}

int RecordsGrid::recordOf(const QModelIndex& index) const {
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    return source.isValid() ? source.row() : -1;
}

bool RecordsGrid::canEnter(const QModelIndex& index) const {
    return index.isValid() && (!cellFilter_ || cellFilter_(index.row(), index.column()));
}

void RecordsGrid::setOpeningColumnWidths() {
    for (int column = 0; column < horizontalHeader()->count(); ++column)
        setColumnWidth(column, std::max(recordColumnWidthOnOpen(column), widestOfFirstRows(column)));
    showSortIndicator();
}

int RecordsGrid::widestOfFirstRows(int column) const {
    // Within reason: the first rows only (a file may be long), and never wider than a third of
    // the screen (a cell may be long).
    constexpr int kRowsLooked = 100;
    constexpr int kCellMargins = 12;
    const QAbstractItemModel* shown = model();
    if (!shown)
        return 0;
    int widest = 0;
    for (int row = 0; row < std::min(shown->rowCount(), kRowsLooked); ++row)
        widest =
            std::max(widest, fontMetrics().horizontalAdvance(shown->index(row, column).data().toString()));
    const int limit = screen() ? screen()->availableGeometry().width() / 3 : 400;
    return widest == 0 ? 0 : std::min(widest + kCellMargins, limit);
}

QModelIndex RecordsGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex from = currentIndex();
    QModelIndex to = QTableView::moveCursor(cursorAction, modifiers);
    if (!to.isValid() || canEnter(to))
        return to;
    // Step past refused cells in the direction of the move, within the row.
    const int step = from.isValid() && to.column() < from.column() ? -1 : 1;
    for (int column = to.column() + step; column >= 0 && column < model()->columnCount(); column += step) {
        const QModelIndex next = model()->index(to.row(), column);
        if (canEnter(next))
            return next;
    }
    return from;
}

bool RecordsGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && !canEnter(index))
        return false;
    return QTableView::edit(index, trigger, event);
}

bool RecordsGrid::refusesPress(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || canEnter(index))
        return false;
    event->accept();
    return true;
}

void RecordsGrid::mousePressEvent(QMouseEvent* event) {
    if (!refusesPress(event))
        QTableView::mousePressEvent(event);
}

void RecordsGrid::mouseMoveEvent(QMouseEvent* event) {
    // A drag that reaches a refused cell stops short of it: the cursor never lands there.
    if (event->buttons() != Qt::NoButton && refusesPress(event))
        return;
    QTableView::mouseMoveEvent(event);
}

void RecordsGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!refusesPress(event))
        QTableView::mouseDoubleClickEvent(event);
}

void RecordsGrid::contextMenuEvent(QContextMenuEvent* event) {
    contextMenu_->exec(event->globalPos());
}

void RecordsGrid::headingClicked(int column) {
    if (recordModel_)
        recordModel_->table().sortByHeading(column);
    showSortIndicator(); // also undoes the header's own flip when the click did not sort
}

void RecordsGrid::showSortIndicator() {
    if (!recordModel_)
        return;
    const RecordTable& table = recordModel_->table();
    horizontalHeader()->setSortIndicator(table.sortColumn(), table.sortOrder());
    // The arrow is drawn over the heading's end: a narrow column widens so that its text shows.
    const int column = table.sortColumn();
    if (column >= 0 && column < horizontalHeader()->count()) {
        const int needed = horizontalHeader()->sectionSizeHint(column); // text, margins and arrow
        if (columnWidth(column) < needed)
            setColumnWidth(column, needed);
    }
}
