/*
 * Measures a table model against a printer's page and paints it page by page from that
 * measurement. A layout holds everything in device pixels: the header and footer bands, one width
 * per column, a shrink factor and the range of rows on each page. Page count and width check read
 * their answers from a fresh layout, and printing paints the bands and then the cells from one.
 * Since no layout is kept between calls, whatever the print dialog changes on the printer counts
 * in the print that follows.
 */
#include "GridPrinter.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kBorderWidthMm = 0.2;
constexpr int kSlotCount = 6; // one per PrintPosition

// The slot arithmetic below relies on the order of PrintPosition: 0 to 2 are the top left, centre
// and right, 3 to 5 the same at the bottom. Slot 4, for example, is the centred footer.
int slotOf(PrintPosition position) {
    return static_cast<int>(position);
}
bool isTop(int slot) {
    return slot < 3;
}

Qt::Alignment alignmentOf(int slot) {
    switch (slot % 3) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignRight;
    }
}

// Print row 0 is the header row; print row r is the model's row r - 1.
QString cellText(const QAbstractItemModel& model, int printRow, int column) {
    // The header row goes through the same function as the records, so measuring and painting
    // treat it as one more row.
    const QVariant value = printRow == 0 ? model.headerData(column, Qt::Horizontal, Qt::DisplayRole)
                                         : model.data(model.index(printRow - 1, column), Qt::DisplayRole);
    return value.toString();
}

// Records of one page; repeated pages show the header row above them.
struct RowPage {
    int first; // print rows [first, last)
    int last;
    bool withHeader;
};

// The lines of each header and footer slot on one page.
std::array<QStringList, kSlotCount> slotLines(const GridPrintSettings& settings, const QDateTime& time,
                                              int page, int pageCount) {
    // Items that share a slot stack in this order: title lines, date, time, page number. With a
    // two-line title and the date in one slot, the date is the third line.
    std::array<QStringList, kSlotCount> bySlot;
    bySlot[slotOf(settings.titlePosition)] << settings.title;
    if (settings.printDate)
        bySlot[slotOf(settings.datePosition)] << time.date().toString(settings.dateFormat);
    if (settings.printTime)
        bySlot[slotOf(settings.timePosition)] << time.time().toString(settings.timeFormat);
    if (settings.printPageNumber)
        bySlot[slotOf(settings.pageNumberPosition)]
            << (pageCount > 1 ? QStringLiteral("%1/%2").arg(page).arg(pageCount) : QString::number(page));
    return bySlot;
}

std::vector<RowPage> rowPagesOf(int printRows, int rowsPerPage, bool repeatHeader) {
    // With one row per page, a repeated header would take the only place: last would equal next
    // and the loop would never end.
    repeatHeader = repeatHeader && rowsPerPage > 1;
    std::vector<RowPage> pages;
    int next = 0;
    while (next < printRows) {
        // The first page already holds print row 0, so only later pages repeat it, at the cost of
        // one record. Ten print rows at four per page give [0, 4), [4, 7) and [7, 10).
        const bool withHeader = repeatHeader && next > 0;
        const int last = std::min(printRows, next + rowsPerPage - (withHeader ? 1 : 0));
        pages.push_back({next, last, withHeader});
        next = last;
    }
    return pages;
}

} // namespace

struct GridPrinter::Layout {
    QSizeF page; // paint area in device pixels
    double perMm = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    double headerLine = 0;
    double footerLine = 0;
    double rowHeight = 0; // before scaling
    double padding = 0;   // left and right of a cell's text, before scaling
    double scale = 1;
    double naturalWidth = 0; // of every column, before scaling
    std::vector<double> widths;
    std::vector<RowPage> rowPages;

    int pageCount() const { return static_cast<int>(rowPages.size()); }
};

GridPrinter::GridPrinter(const QAbstractItemModel& model, const GridPrintSettings& settings)
    : model_(model), settings_(settings) {}

GridPrinter::Layout GridPrinter::layOut(QPrinter& printer) const {
    Layout layout;
    // Settings are in millimetres and painting is in dots: 600 dpi gives about 23.6 dots per
    // millimetre.
    layout.perMm = printer.resolution() / kMillimetresPerInch;
    const double perMm = layout.perMm;
    layout.page = printer.pageLayout().paintRectPixels(printer.resolution()).size();

    // Metrics taken on the printer rather than the screen, so the widths measured here match the
    // text as painted.
    const QFontMetricsF cells(settings_.cellFont, &printer);
    layout.headerLine = QFontMetricsF(settings_.headerFont, &printer).lineSpacing();
    layout.footerLine = QFontMetricsF(settings_.footerFont, &printer).lineSpacing();
    double topLines = 0;
    double bottomLines = 0;
    // Only the number of lines per slot matters here, and it depends neither on the time nor on
    // the page number, so page 1 of 1 stands for every page.
    const auto bySlot = slotLines(settings_, QDateTime::currentDateTime(), 1, 1);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        double& lines = isTop(slot) ? topLines : bottomLines;
        lines = std::max(lines, static_cast<double>(bySlot[slot].size()));
    }
    // The size set is a minimum. A 10 mm header at 600 dpi is 236 dots, but three lines of 100
    // dots make it 300.
    layout.headerHeight = std::max(settings_.headerSize * perMm, topLines * layout.headerLine);
    layout.footerHeight = std::max(settings_.footerSize * perMm, bottomLines * layout.footerLine);

    layout.padding = cells.averageCharWidth();
    layout.rowHeight = cells.height() * 1.5 + settings_.rowSpacing * perMm;
    // The header row counts too, so even an empty model gives one page.
    const int printRows = model_.rowCount() + 1;
    const int columns = model_.columnCount();
    const double pageWidth = layout.page.width();
    double totalWidth = 0;
    for (int column = 0; column < columns; ++column) {
        // Every row is measured, not just those of one page, so a column has the same width on all
        // pages. The cost grows with rows times columns, at each layout.
        double widest = 0;
        for (int row = 0; row < printRows; ++row)
            widest = std::max(widest, cells.horizontalAdvance(cellText(model_, row, column)));
        double width = widest + 2 * layout.padding + settings_.columnSpacing * perMm;
        // Without fitToPage a single column gets at most the page's width and its longer texts are
        // elided, so one long text does not shrink the whole grid by itself.
        if (!settings_.fitToPage)
            width = std::min(width, pageWidth);
        layout.widths.push_back(width);
        totalWidth += width;
    }
    // A record and its status stay on one page: a grid wider than the page is shrunk to its width.
    if (totalWidth > pageWidth)
        layout.scale = pageWidth / totalWidth;
    // Kept unscaled: fitsWidth compares it with the page, and paintCells scales it to centre the
    // grid.
    layout.naturalWidth = totalWidth;

    const double bodyHeight = layout.page.height() - layout.headerHeight - layout.footerHeight;
    // Shrunk rows are lower, so more fit: a body of 6000 dots with rows of 150 at scale 0.8 takes
    // 50 rows instead of 40. At least one row per page keeps the paging moving forward when the
    // bands leave no room.
    const int rowsPerPage =
        std::max(1, static_cast<int>(std::floor(bodyHeight / (layout.rowHeight * layout.scale))));
    layout.rowPages = rowPagesOf(printRows, rowsPerPage, settings_.repeatFixedRows);
    return layout;
}

int GridPrinter::pageCount(QPrinter& printer) const {
    return layOut(printer).pageCount();
}

bool GridPrinter::fitsWidth(QPrinter& printer) const {
    const Layout layout = layOut(printer);
    // Compares the width before shrinking, as the scaled one never exceeds the page.
    return layout.naturalWidth <= layout.page.width();
}

namespace {

void paintSlots(QPainter& painter, const std::array<QStringList, kSlotCount>& bySlot,
                const GridPrintSettings& settings, double pageWidth, double footerTop, double headerLine,
                double footerLine) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const bool top = isTop(slot);
        painter.setFont(top ? settings.headerFont : settings.footerFont);
        const double line = top ? headerLine : footerLine;
        double y = top ? 0 : footerTop;
        for (const QString& text : bySlot[slot]) {
            // Each slot's rectangle spans the whole page width; the alignment alone puts the text
            // left, centre or right.
            painter.drawText(QRectF(0, y, pageWidth, line),
                             alignmentOf(slot) | Qt::AlignVCenter | Qt::TextSingleLine, text);
            y += line;
        }
    }
}

} // namespace

// The cells of the page's rows, below the header band.
void GridPrinter::paintCells(QPainter& painter, const Layout& layout, int page,
                             const QFontMetricsF& metrics) const {
    // Pages count from 1, the vector from 0.
    const RowPage& rows = layout.rowPages[static_cast<std::size_t>(page - 1)];
    // A shrunk grid fills the page's width, so its offset comes out as 0.
    const double left =
        settings_.centered ? (layout.page.width() - layout.naturalWidth * layout.scale) / 2 : 0;
    std::vector<int> printRows;
    if (rows.withHeader)
        printRows.push_back(0);
    for (int row = rows.first; row < rows.last; ++row)
        printRows.push_back(row);

    // The restore at the end matters: the next page's header and footer are painted in unscaled
    // page coordinates.
    painter.save();
    // Moved before scaling, so the offsets stay in device pixels and the grid starts right below
    // the header band.
    painter.translate(left, layout.headerHeight);
    painter.scale(layout.scale, layout.scale);
    painter.setFont(settings_.cellFont);
    painter.setPen(QPen(Qt::black, kBorderWidthMm * layout.perMm, settings_.borderStyle));
    double y = 0;
    for (int row : printRows) {
        double x = 0;
        for (int column = 0; column < static_cast<int>(layout.widths.size()); ++column) {
            const QRectF cell(x, y, layout.widths[column], layout.rowHeight);
            const QRectF textArea = cell.adjusted(layout.padding, 0, -layout.padding, 0);
            // Text and width are both compared before scaling, and the painter then shrinks them
            // together, so what fits here also fits on paper.
            painter.drawText(
                textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                metrics.elidedText(cellText(model_, row, column), Qt::ElideRight, textArea.width()));
            if (settings_.borders)
                painter.drawRect(cell);
            x += layout.widths[column];
        }
        y += layout.rowHeight;
    }
    painter.restore();
}

bool GridPrinter::print(QPrinter& printer) const {
    const Layout layout = layOut(printer);
    const int pages = layout.pageCount();
    // Taken once, so all pages of a print show the same time.
    const QDateTime time = printTime_.isValid() ? printTime_ : QDateTime::currentDateTime();
    // A page range of 0 means none is set. Pages 3 to 9 of a five-page grid print as 3 to 5.
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? std::min(pages, printer.toPage()) : pages;
    const QFontMetricsF metrics(settings_.cellFont, &printer);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = from; page <= to; ++page) {
        // Beginning the painter has already opened the first page; a newPage before it would put
        // out a blank one.
        if (page > from)
            printer.newPage();
        paintSlots(painter, slotLines(settings_, time, page, pages), settings_, layout.page.width(),
                   layout.page.height() - layout.footerHeight, layout.headerLine, layout.footerLine);
        paintCells(painter, layout, page, metrics);
    }
    return painter.end();
}

namespace {

bool confirmed(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

PrintOutcome printGridWithDialog(QPrinter& printer, const QAbstractItemModel& model,
                                 const GridPrintSettings& settings, QWidget* parent) {
    // Must come before the width check, which measures the grid on the page layout the printer has
    // at that moment. After a cancel the printer keeps these settings.
    settings.applyTo(printer);
    const GridPrinter gridPrinter(model, settings);
    // Not asked to shrink: a grid too wide for a portrait page starts out on a landscape one (the
    // print dialog shows it, and a page still too narrow shrinks the grid).
    if (!settings.fitToPage && settings.orientation == QPageLayout::Portrait &&
        !gridPrinter.fitsWidth(printer))
        printer.setPageOrientation(QPageLayout::Landscape);
    if (!confirmed(printer, parent))
        return PrintOutcome::Cancelled;
    // The title may have several lines; the job name is a single one.
    printer.setDocName(settings.title.join(QLatin1Char(' ')));
    return gridPrinter.print(printer) ? PrintOutcome::Printed : PrintOutcome::Failed;
}

bool printPlainText(QPrinter& printer, const QString& text, const QFont& font, const QString& jobTitle) {
    printer.setDocName(jobTitle);
    QTextDocument document;
    // Laid out on the printer in pages of its size, the text prints as it is: no page numbers
    // or margins of the document's own.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
    document.print(&printer);
    // QTextDocument::print returns nothing, so the printer's state is what tells of a failure.
    return printer.printerState() != QPrinter::Error;
}

PrintOutcome printPlainTextWithDialog(QPrinter& printer, const QString& text, const QFont& font,
                                      const QString& jobTitle, QWidget* parent) {
    if (!confirmed(printer, parent))
        return PrintOutcome::Cancelled;
    return printPlainText(printer, text, font, jobTitle) ? PrintOutcome::Printed : PrintOutcome::Failed;
}
