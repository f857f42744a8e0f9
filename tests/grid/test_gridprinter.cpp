// The grid and text printing, checked on the text of the PDF it writes (pdftotext).
#include "GridPrintSettings.h"
#include "GridPrinter.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

// Prints a small item model to a PDF and checks the words that pdftotext and pdfinfo read back
// from it. Each test changes the fixture's model or settings, calls print(), which puts the
// settings on the shared printer first, and compares pages(), where word boxes are regrouped into
// lines and texts. The dialog tests queue a timer before the blocking call, since only the
// dialog's own event loop can then press its buttons. PrintTo stands in the global namespace
// beside QString, because gtest finds it by argument-dependent lookup; inside the unnamed
// namespace it would be missed.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QStringList kHeadings{"PATIENT",       "INSTITUTION",  "TYPE",
                            "TYPE MODIFIER", "DESIRED DATE", "IMPORT STATUS"};
// A fixed moment keeps the printed date and time independent of the clock. Day 7 and month 3
// differ, so a format that swapped them would not match kPrintDate.
const QDateTime kPrintTime(QDate(2026, 3, 7), QTime(14, 5));
const QString kPrintDate = QStringLiteral("07/03/2026");

// A printed page: its lines, each as its texts from left to right.
using Page = QList<QStringList>;

// Rows of distinct texts under the import grid's headings: "r<row>c<column>".
void fill(QStandardItemModel& model, int rows, int columns = 6) {
    // clear() also drops the headings and the column count, so both are set again on each call.
    // That lets a test fill the same model repeatedly, as fillForTwoPages() does.
    model.clear();
    model.setColumnCount(columns);
    // With columns = 2 only PATIENT and INSTITUTION are taken. There are six headings, so a larger
    // count would leave the further columns without one.
    model.setHorizontalHeaderLabels(kHeadings.mid(0, columns));
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> items;
        for (int column = 0; column < columns; ++column)
            items << new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column));
        // The model takes ownership of the items here, and the next clear() deletes them.
        model.appendRow(items);
    }
}

// gtest builds a new fixture for each test, so settings start from their defaults and the
// directory holds no PDF of an earlier test.
class GridPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so no test prints into a
        // directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath());
        printer.setPageSize(QPageSize(QPageSize::A4));
    }

    QString pdfPath() const { return dir.filePath(QStringLiteral("out.pdf")); }

    // The settings go to the printer before the GridPrinter is built and used, so that page size,
    // orientation and margins are those of the test's latest changes. Returns what the print
    // itself reports, which AnUnwritableTargetFails relies on.
    bool print() {
        settings.applyTo(printer);
        GridPrinter gridPrinter(model, settings);
        gridPrinter.setPrintTime(kPrintTime);
        return gridPrinter.print(printer);
    }
    // Applies the settings in the same order as print(), so that a count and a later print work
    // with the same page layout.
    int pageCount() {
        settings.applyTo(printer);
        return GridPrinter(model, settings).pageCount(printer);
    }
    // Fills the model with the fewest records that no longer fit on one page; returns their number.
    int fillForTwoPages() {
        // Adds one record at a time, so the first count of 2 is the smallest one: if 50 records
        // fit and 51 do not, the result is 51 and the model is left holding those 51. Settings
        // that change the room on a page must be set before the call.
        for (int rows = 1; rows < 1000; ++rows) {
            fill(model, rows);
            if (pageCount() == 2)
                return rows;
        }
        // The fatal gtest macros need a function returning void, so the failure is only recorded
        // and the caller goes on with 0.
        ADD_FAILURE() << "no second page";
        return 0;
    }

    // Needs the program on the search path. The checks do not stop the test: a program that fails
    // to start or runs longer than 30 seconds is reported, and whatever output there is goes back
    // to the caller.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(0, process.exitCode()) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Each page as its lines, top to bottom, each line as its texts, left to right: words closer
    // than half a line's height belong to one text.
    QList<Page> pages() {
        const QString html = run(QStringLiteral("pdftotext"), {"-bbox", pdfPath(), "-"});
        // The words of a page stand on lines of their own between its tags, so the dot has to
        // match line breaks too. The lazy group ends at the nearest closing tag; a greedy one
        // would take all pages as one.
        static const QRegularExpression pageTag(QStringLiteral("<page [^>]*>(.*?)</page>"),
                                                QRegularExpression::DotMatchesEverythingOption);
        // The coordinates may carry a minus sign, so a word reaching past the left or top edge is
        // still matched and not silently lost.
        static const QRegularExpression wordTag(
            QStringLiteral("<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" "
                           "yMax=\"(-?[\\d.]+)\">(.*?)</word>"));
        QList<Page> result;
        for (const auto& page : pageTag.globalMatch(html)) {
            struct Word {
                double left, top, right, bottom;
                QString text;
            };
            std::vector<Word> words;
            // The groups fill Word in its member order: left, top, right, bottom, text. An
            // ampersand comes out of the markup as an entity and is turned back before comparison.
            for (const auto& word : wordTag.globalMatch(page.captured(1)))
                words.push_back({word.captured(1).toDouble(), word.captured(2).toDouble(),
                                 word.captured(3).toDouble(), word.captured(4).toDouble(),
                                 word.captured(5).replace(QStringLiteral("&amp;"), "&")});
            // Tops no more than 1 point apart count as the same line and are ordered by their left
            // edge: 50.0 and 50.4 share a line, 50 and 62 do not. The order in which pdftotext
            // lists the words therefore does not matter.
            std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
                return std::abs(a.top - b.top) > 1 ? a.top < b.top : a.left < b.left;
            });
            Page lines;
            const Word* previous = nullptr;
            // Each word is compared with the one before it. With a height of 10, a gap of 3 joins
            // the word to the last text with a space, while a gap of 20 starts a new text on the
            // same line.
            for (const Word& word : words) {
                const double height = word.bottom - word.top;
                if (!previous || std::abs(word.top - previous->top) > 1)
                    lines.append(QStringList{word.text});
                else if (word.left - previous->right < height / 2)
                    lines.last().last() += QLatin1Char(' ') + word.text;
                else
                    lines.last().append(word.text);
                // The pointer stays valid because the vector is not changed after the sort.
                previous = &word;
            }
            result.append(lines);
        }
        return result;
    }
    // The field name goes into the pattern as it is, so it must hold no characters special to
    // regular expressions. The multiline option lets the anchors match at each line of the output;
    // a field that is absent gives an empty string.
    QString pdfInfo(const QString& field) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field),
                                      QRegularExpression::MultilineOption);
        return line.match(run(QStringLiteral("pdfinfo"), {pdfPath()})).captured(1).trimmed();
    }

    QTemporaryDir dir;
    QPrinter printer{QPrinter::HighResolution};
    QStandardItemModel model;
    GridPrintSettings settings;
};

// Other tests build on these defaults: date left, title centre and page number right make up the
// first line they expect on a page.
TEST_F(GridPrinterTest, DefaultsAreTheToolsPrintSettings) {
    EXPECT_EQ(QStringList{"Tarvik Import Tool"}, settings.title);
    EXPECT_EQ(PrintPosition::TopCenter, settings.titlePosition);
    EXPECT_TRUE(settings.printDate);
    EXPECT_EQ(PrintPosition::TopLeft, settings.datePosition);
    EXPECT_FALSE(settings.printTime);
    EXPECT_EQ(PrintPosition::TopRight, settings.pageNumberPosition);
    EXPECT_FALSE(settings.borders);
    EXPECT_EQ(QPageLayout::Portrait, settings.orientation);
    EXPECT_FALSE(settings.fitToPage);
    EXPECT_FALSE(settings.centered);
    EXPECT_FALSE(settings.repeatFixedRows);
    EXPECT_EQ(QMarginsF(0, 0, 0, 0), settings.margins);
    // family() returns the name asked for, not the font found for it, so this holds on machines
    // without the font.
    for (const QFont& font : {settings.cellFont, settings.headerFont, settings.footerFont}) {
        EXPECT_EQ("MS Sans Serif", font.family());
        EXPECT_EQ(8, font.pointSize());
    }
}

TEST_F(GridPrinterTest, ASmallGridPrintsOnePageWithEveryCellUnderTheTitleLine) {
    fill(model, 3);
    // A status of several words has to come back as one text, which also exercises the joining in
    // pages().
    model.item(1, 5)->setText(QStringLiteral("Failed - Patient not found"));
    ASSERT_TRUE(print());
    const QList<Page> printed = pages();
    ASSERT_EQ(1, printed.size());
    // The three top positions share one line, so they come back as three texts of it. A single
    // page is numbered "1", without the "/1" a total would add.
    EXPECT_EQ((Page{{kPrintDate, "Tarvik Import Tool", "1"},
                    kHeadings,
                    {"r0c0", "r0c1", "r0c2", "r0c3", "r0c4", "r0c5"},
                    {"r1c0", "r1c1", "r1c2", "r1c3", "r1c4", "Failed - Patient not found"},
                    {"r2c0", "r2c1", "r2c2", "r2c3", "r2c4", "r2c5"}}),
              printed[0]);
}

// Two things share a corner here: the date keeps its default place at top left, where the page
// number joins it on a line of its own below. At the bottom, the time stands level with the first
// of the two title lines.
TEST_F(GridPrinterTest, DateTimeAndTitleGoWhereTheSettingsPutThem) {
    fill(model, 1, 2);
    settings.dateFormat = QStringLiteral("yyyy-MM-dd");
    settings.printTime = true;
    settings.timePosition = PrintPosition::BottomRight;
    settings.title = QStringList{"Wait list", "second line"};
    settings.titlePosition = PrintPosition::BottomCenter;
    settings.pageNumberPosition = PrintPosition::TopLeft;
    ASSERT_TRUE(print());
    EXPECT_EQ((Page{{"2026-03-07"},
                    {"1"},
                    {"PATIENT", "INSTITUTION"},
                    {"r0c0", "r0c1"},
                    {"Wait list", "14:05"},
                    {"second line"}}),
              pages().value(0));
}

// The parameter is the value for repeatFixedRows. WithParamInterface is added because the base
// fixture already derives from ::testing::Test.
class TwoPageGridTest : public GridPrinterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoPageGridTest, EachPageCarriesTheTitleTheDateAndNOfTwo) {
    settings.repeatFixedRows = GetParam();
    // Called after repeatFixedRows is set, so that the records are counted under the setting that
    // is printed.
    const int rows = fillForTwoPages();
    ASSERT_TRUE(print());
    const QList<Page> printed = pages();
    ASSERT_EQ(2, printed.size());
    QStringList records;
    for (int page = 0; page < 2; ++page) {
        const Page& lines = printed[page];
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ((QStringList{kPrintDate, "Tarvik Import Tool", QStringLiteral("%1/2").arg(page + 1)}),
                  lines[0]);
        // Without repetition the second line of page 2 is already a record, so only the title line
        // is skipped; with it, the headings are skipped as well.
        const bool headerShown = lines[1] == kHeadings;
        // Page 1 has the headings in both cases, page 2 only when the parameter is true.
        EXPECT_EQ(page == 0 || GetParam(), headerShown) << "page " << page + 1;
        for (const QStringList& line : lines.mid(headerShown ? 2 : 1))
            records << line.value(0);
    }
    QStringList expected;
    for (int row = 0; row < rows; ++row)
        expected << QStringLiteral("r%1c0").arg(row);
    EXPECT_EQ(expected, records); // every record once, in order
}

// The function gives each case a readable name in place of an index; gtest requires these to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(HeaderRow, TwoPageGridTest, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "RepeatedOnEachPage" : "OnTheFirstPageOnly";
});

TEST_F(GridPrinterTest, APageRangePrintsOnlyThosePagesNumberedAsInTheWhole) {
    fillForTwoPages();
    // Pages count from 1. The range is set after fillForTwoPages(), so it has no part in the
    // search for the record count.
    printer.setFromTo(2, 2);
    ASSERT_TRUE(print());
    const QList<Page> printed = pages();
    ASSERT_EQ(1, printed.size());
    EXPECT_EQ((QStringList{kPrintDate, "Tarvik Import Tool", "2/2"}), printed[0].value(0));
}

// A record and its status are never on different pages: a grid wider than the page is shrunk to
// its width, with or without "fit to page".
TEST_F(GridPrinterTest, AGridWiderThanThePageShrinksSoThatEachRecordKeepsItsStatus) {
    fill(model, 2);
    // The closing digit tells the two wide cells apart, so swapped columns or a cut-off end would
    // show in the comparison.
    const QString wide1 = QStringLiteral("W").repeated(40) + QStringLiteral("1");
    const QString wide3 = QStringLiteral("W").repeated(40) + QStringLiteral("3");
    model.item(0, 1)->setText(wide1);
    model.item(0, 3)->setText(wide3);
    for (bool fitToPage : {false, true}) {
        settings.fitToPage = fitToPage;
        // Both passes write to the same path, so pages() reads the PDF of the pass at hand.
        ASSERT_TRUE(print());
        const QList<Page> printed = pages();
        ASSERT_EQ(1, printed.size()) << fitToPage;
        ASSERT_EQ(4, printed[0].size());
        EXPECT_EQ(kHeadings, printed[0][1]);
        EXPECT_EQ((QStringList{"r0c0", wide1, "r0c2", wide3, "r0c4", "r0c5"}), printed[0][2]);
    }
}

// Not asked to shrink, a grid too wide for a portrait page starts the print dialog on a
// landscape page; asked to shrink, the page stays as chosen.
TEST_F(GridPrinterTest, AGridTooWideForPortraitStartsOnLandscapeUnlessItIsToShrink) {
    fill(model, 2);
    model.item(0, 3)->setText(QStringLiteral("W").repeated(60));
    // The printer is shared by both passes. The first is offered landscape, so the second also
    // shows that the orientation is set afresh from the settings and not carried over.
    for (bool fitToPage : {false, true}) {
        settings.fitToPage = fitToPage;
        QPageLayout::Orientation offered = QPageLayout::Portrait;
        // Queued before the blocking call and run by the dialog's event loop. The orientation is
        // read before accept(), while it is still the one offered to the user.
        QTimer::singleShot(0, [&] {
            offered = printer.pageLayout().orientation();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        EXPECT_EQ(PrintOutcome::Printed, printGridWithDialog(printer, model, settings, nullptr));
        EXPECT_EQ(fitToPage ? QPageLayout::Portrait : QPageLayout::Landscape, offered);
        EXPECT_EQ(1, pages().size());
    }
    fill(model, 2); // a grid that fits stays portrait
    settings.fitToPage = false;
    QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
    printGridWithDialog(printer, model, settings, nullptr);
    EXPECT_EQ(QPageLayout::Portrait, printer.pageLayout().orientation());
}

TEST_F(GridPrinterTest, LandscapeAndMarginsReachThePage) {
    fill(model, 1);
    settings.orientation = QPageLayout::Landscape;
    // Each side comes back 10 mm larger: 20 becomes 30 and 30 becomes 40. The two values differ,
    // so sides exchanged with top and bottom by the turn of the page would be noticed.
    settings.margins = QMarginsF(20, 30, 20, 30);
    ASSERT_TRUE(print());
    EXPECT_TRUE(
        pdfInfo(QStringLiteral("Page size")).startsWith(QStringLiteral("842 x 595 pts"))); // A4 across
    // Counted from the border the PDF printer lacks and is given.
    EXPECT_EQ(QMarginsF(30, 40, 30, 40), printer.pageLayout().margins(QPageLayout::Millimeter));
}

// The default margins are 0, yet text has to keep kLeastBorderMm away from the paper's edges.
TEST_F(GridPrinterTest, WithMarginsOfNothingPrintsAtTheEdge) {
    fill(model, 3);
    model.item(2, 5)->setText(QStringLiteral("Failed - Patient not found in the host's patient file"));
    ASSERT_TRUE(print());
    const QString html = run(QStringLiteral("pdftotext"), {"-bbox", pdfPath(), "-"});
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" yMax=\"(-?[\\d.]+)\">"));
    // An inch is 25.4 mm or 72 points, so 10 mm would be about 28.3 points, the unit of the word
    // boxes.
    const double border = GridPrintSettings::kLeastBorderMm * 72 / 25.4; // in points
    // The full rectangle is the whole paper, margins included, as the boxes are measured from the
    // paper's corner.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    int words = 0;
    for (const auto& word : wordTag.globalMatch(html)) {
        ++words;
        // Half a point is allowed for rounding on each side.
        EXPECT_GE(word.captured(1).toDouble(), border - 0.5);
        EXPECT_GE(word.captured(2).toDouble(), border - 0.5);
        EXPECT_LE(word.captured(3).toDouble(), paper.width() - border + 0.5);
        EXPECT_LE(word.captured(4).toDouble(), paper.height() - border + 0.5);
    }
    // Without this, a PDF in which no word was matched would pass, as the loop would check
    // nothing.
    EXPECT_GT(words, 20);
}

TEST_F(GridPrinterTest, AnUnwritableTargetFails) {
    fill(model, 1);
    // The directory "missing" is not created, so the file cannot be opened; grid and plain text
    // must both report that.
    printer.setOutputFileName(dir.filePath(QStringLiteral("missing/out.pdf")));
    EXPECT_FALSE(print());
    EXPECT_FALSE(printPlainText(printer, QStringLiteral("x"), settings.cellFont, QStringLiteral("x")));
}

TEST_F(GridPrinterTest, PlainTextPrintsEveryLineUnderItsJobTitle) {
    // Runs of five spaces must survive as wide gaps, which pages() turns into separate texts,
    // while single spaces keep "RED TEAM imported successfully" together.
    const QString log =
        QStringLiteral("Successful Imports:\nALDEN,MARA     HOME HOSPITAL     1     RED TEAM "
                       "imported successfully\nBRISK,TOMAS     NORTH HOSPITAL     4     EYE CLINIC "
                       "imported successfully");
    ASSERT_TRUE(printPlainText(printer, log, settings.cellFont, QStringLiteral("Successful Imports")));
    EXPECT_EQ("Successful Imports", pdfInfo(QStringLiteral("Title")));
    EXPECT_EQ((Page{{"Successful Imports:"},
                    {"ALDEN,MARA", "HOME HOSPITAL", "1", "RED TEAM imported successfully"},
                    {"BRISK,TOMAS", "NORTH HOSPITAL", "4", "EYE CLINIC imported successfully"}}),
              pages().value(0));
}

// The print dialog comes first; only a confirmed one prints, under the job title.
struct PrintDialogCase {
    // Used as the gtest case name, so it must be unique and free of spaces.
    const char* name;
    bool text; // the plain-text print, else the grid
    bool confirm;
    PrintOutcome outcome;
};

class PrintDialogTest : public GridPrinterTest, public ::testing::WithParamInterface<PrintDialogCase> {};

TEST_P(PrintDialogTest, OnlyAConfirmedPrintDialogPrints) {
    fill(model, 2);
    QString dialogName;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A fatal check inside the lambda leaves only the lambda; the test itself goes on after
        // the blocking call returns.
        ASSERT_NE(nullptr, dialog);
        dialogName = dialog->objectName();
        GetParam().confirm ? dialog->accept() : dialog->reject();
    });
    const PrintOutcome outcome =
        GetParam().text
            ? printPlainTextWithDialog(printer, QStringLiteral("Successful Imports:"), settings.cellFont,
                                       QStringLiteral("Successful Imports"), nullptr)
            : printGridWithDialog(printer, model, settings, nullptr);
    EXPECT_EQ("PrintDialog1", dialogName);
    EXPECT_EQ(GetParam().outcome, outcome);
    // The directory is new for each case, so a file can only come from this print. The check is
    // fatal so that pdfinfo is not run on a file that should exist but does not.
    ASSERT_EQ(GetParam().confirm, QFile::exists(pdfPath()));
    const QString jobTitle = GetParam().text ? "Successful Imports" : "Tarvik Import Tool";
    if (GetParam().confirm) {
        EXPECT_EQ(jobTitle, pdfInfo(QStringLiteral("Title")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prints, PrintDialogTest,
    ::testing::Values(PrintDialogCase{"GridConfirmed", false, true, PrintOutcome::Printed},
                      PrintDialogCase{"GridCancelled", false, false, PrintOutcome::Cancelled},
                      PrintDialogCase{"TextConfirmed", true, true, PrintOutcome::Printed},
                      PrintDialogCase{"TextCancelled", true, false, PrintOutcome::Cancelled}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
