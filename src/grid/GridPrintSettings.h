#pragma once
// How the records grid is printed: the page header and footer texts, borders, orientation,
// margins, spacing and fonts. Lengths are millimetres. The defaults are the tool's own; what the
// print settings dialog changes lasts for the run of the tool (session()) and is never stored.
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPrinter;

// Where a header or footer text stands on the page.
enum class PrintPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

struct GridPrintSettings {
    GridPrintSettings();

    // Title
    QStringList title{QStringLiteral("Tarvik Import Tool")}; // one line each; none: no title
    PrintPosition titlePosition = PrintPosition::TopCenter;
    // Date and time (QDateTime formats)
    bool printDate = true;
    PrintPosition datePosition = PrintPosition::TopLeft;
    QString dateFormat = QStringLiteral("dd/MM/yyyy");
    bool printTime = false;
    PrintPosition timePosition = PrintPosition::TopLeft;
    QString timeFormat = QStringLiteral("hh:mm");
    // Pages: "n/N" when there is more than one page, else "n"
    bool printPageNumber = true;
    PrintPosition pageNumberPosition = PrintPosition::TopRight;
    // Borders: none, or lines of this style round every cell
    bool borders = false;
    Qt::PenStyle borderStyle = Qt::SolidLine;
    // General
    bool repeatFixedRows = false; // the header row again at the top of every page
    bool fitToPage = false;       // shrink a grid wider than the page in its orientation (else a
                                  // portrait page turns to landscape first, then shrinks)
    bool centered = false;        // the grid centred between the side margins
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Margins; the header and footer bands are at least this high, and as high as their texts
    QMarginsF margins{0, 0, 0, 0};
    double headerSize = 0;
    double footerSize = 0;
    // Spacing added to every row's height and every column's width
    double rowSpacing = 0;
    double columnSpacing = 0;
    // Fonts
    QFont cellFont;
    QFont headerFont;
    QFont footerFont;

    // The border of a printer that reports none, in millimetres.
    static constexpr double kLeastBorderMm = 10;

    // Orientation and margins onto the printer, before its print dialog is shown: the margins
    // count from the printer's printable area.
    void applyTo(QPrinter& printer) const;

    // The settings every print of this run uses.
    static GridPrintSettings& session();
};
