#pragma once
// Prints a table model on a printer (or a PDF file, or a print preview): the horizontal header
// as the first row, then every row, every column, each cell as its display text in one line,
// with the page header and footer of GridPrintSettings. Columns are as wide as their widest
// text; a grid wider than the page is shrunk to the page's width, so that a record and its status
// are always on one page. Pages run down the rows.
#include "GridPrintSettings.h"

#include <QDateTime>
#include <QString>

class QAbstractItemModel;
class QFontMetricsF;
class QPainter;
class QPrinter;
class QWidget;

class GridPrinter {
public:
    GridPrinter(const QAbstractItemModel& model, const GridPrintSettings& settings);

    // The date and time printed; the current time unless set.
    void setPrintTime(const QDateTime& time) { printTime_ = time; }

    // Pages the grid takes on this printer's page layout.
    int pageCount(QPrinter& printer) const;
    // Whether every column fits the page's width without shrinking.
    bool fitsWidth(QPrinter& printer) const;
    // Prints every page, or the printer's page range when one is set. False when the printer
    // could not be opened.
    bool print(QPrinter& printer) const;

private:
    struct Layout;
    Layout layOut(QPrinter& printer) const;
    void paintCells(QPainter& painter, const Layout& layout, int page, const QFontMetricsF& metrics) const;

    const QAbstractItemModel& model_;
    const GridPrintSettings& settings_;
    QDateTime printTime_;
};

enum class PrintOutcome { Printed, Cancelled, Failed };

// The print dialog for printer (kept by the caller, so that its choices last), then the grid
// with the settings' orientation and margins; a portrait grid too wide for the page (fitToPage
// off) starts the dialog on landscape.
PrintOutcome printGridWithDialog(QPrinter& printer, const QAbstractItemModel& model,
                                 const GridPrintSettings& settings, QWidget* parent);

// Plain text as one document under the given print job title.
bool printPlainText(QPrinter& printer, const QString& text, const QFont& font, const QString& jobTitle);
// The print dialog for printer, then printPlainText.
PrintOutcome printPlainTextWithDialog(QPrinter& printer, const QString& text, const QFont& font,
                                      const QString& jobTitle, QWidget* parent);
