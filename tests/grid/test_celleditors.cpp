// The cell editors on the records grid over the records model, with the host's
// lists from a scripted host.
#include "CellEditors.h"

#include "../broker/test_broker_support.h"
#include "ImportFile.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "RecordsGrid.h"
#include "ShortDate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>

#include <memory>
#include <stdexcept>

namespace {

// These request texts are the keys under which the scripted host files its replies. Tests also use
// them to count requests and to swap in a refusal, so they must match what the editors send to the
// letter.
const std::string kInstitutions = "RQ W/L RETRIVE INSTITUTION(#4)";
const std::string kPositions = "RQ W/L RETRIVE TM POS(404.57)";
const std::string kServices = "RQ W/L RETRIVE SER/SP(409.31)";
const std::string kClinics = "RQ W/L RETRIVE CLINIC(#409.32)";

// Copies the entries in display order, so one comparison checks content, order and number
// together.
std::vector<std::string> texts(const QComboBox& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list.itemText(i).toStdString());
    return entries;
}

// Puts the real grid, model and table over a scripted host. A test opens an editor with open(),
// works on the widget, ends the edit with commit() and then reads the result from the table rather
// than from the view.
class CellEditorsTest : public brokertest::BrokerTest {
protected:
    void SetUp() override {
        BrokerTest::SetUp();
        // A reply starts with the number of entries, and the list shows only the part before the
        // caret: "HOME HOSPITAL^600" appears as HOME HOSPITAL. The three replies below also carry
        // an empty line after the count, which must not turn up as an entry.
        host.setLines(kInstitutions, {"2", "HOME HOSPITAL^600", "NORTH HOSPITAL^600A"});
        host.setLines(kPositions, {"1", "", "21^RED DOCTOR"});
        host.setLines(kServices, {"2", "", "31^CARDIOLOGY", "32^DERMATOLOGY"});
        host.setLines(kClinics, {"2", "", "41^EYE CLINIC", "42^SKIN CLINIC"});
        broker = makeBroker();
        broker->setConnected(true);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a broker that did not connect.
        ASSERT_TRUE(broker->Connected()) << broker->LastError;
        // Each row serves different cases. Row 0 has a listed institution and type 3; row 1 has an
        // unlisted institution, a type with a leading blank and a filled status; row 2 has type T,
        // which is no number, and a modifier that must survive.
        table.load(
            readImportFile("P1,HOME HOSPITAL,3,CARDIOLOGY,,\nP2,ELSEWHERE, 2,,,done\nP3,,T,KEEP ME,,\n"));
        view.setModel(&model);
        installCellEditors(view, *broker);
        view.resize(900, 300);
        // The view has to be shown so that cells have real positions for clicks and editors and
        // popups can be visible.
        view.show();
    }
    void TearDown() override {
        view.close();
        BrokerTest::TearDown();
    }

    QModelIndex at(int row, int column) const { return model.index(row, column); }
    // Returns null both when no editor opened and when it is of another class, so callers assert
    // on the result before using it.
    template <typename Editor> Editor* open(int row, int column) {
        view.setCurrentIndex(at(row, column));
        startEdit(at(row, column));
        return qobject_cast<Editor*>(view.indexWidget(at(row, column)));
    }
    // As a key press or double click would open an editor.
    void startEdit(const QModelIndex& index) { static_cast<QAbstractItemView&>(view).edit(index); }
    // Ends the edit as Enter would: the delegate writes the editor's value into the cell.
    void commit(QWidget* editor) {
        // The order matters: the value is taken while the editor still belongs to the edit, and
        // closing then gives the widget up. Do not use the pointer after commit(); open the cell
        // again instead.
        emit view.itemDelegate()->commitData(editor);
        emit view.itemDelegate()->closeEditor(editor);
    }
    // Sends the key straight to the grid, so the result does not depend on which window has the
    // focus.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    // Item views receive mouse events on their viewport, and visualRect() is in viewport
    // coordinates, so the events go there and not to the view itself.
    void click(const QModelIndex& index) {
        const QPoint point = view.visualRect(index).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &event);
        }
    }

    // Members are destroyed in reverse order: the view goes before the model it shows, the model
    // before the table it refers to, and the broker last. Keep this order when adding members.
    std::unique_ptr<TRPCBroker> broker;
    RecordTable table;
    RecordTableModel model{table};
    RecordsGrid view;
};

TEST_F(CellEditorsTest, ModifierListFollowsTheRowsCurrentType) {
    auto* list = open<QComboBox>(0, TypeModifierColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"CARDIOLOGY", "DERMATOLOGY"}));
    EXPECT_EQ(list->currentText(), QStringLiteral("CARDIOLOGY"));
    EXPECT_EQ(list->maxVisibleItems(), 8);
    EXPECT_FALSE(list->isEditable());
    commit(list);

    // The type is changed in the table while no editor is open. The next opening must read it
    // afresh: 3 gave the services, 4 now gives the clinics.
    table.setText(0, TypeColumn, QStringLiteral("4"));
    list = open<QComboBox>(0, TypeModifierColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"EYE CLINIC", "SKIN CLINIC"}));
    EXPECT_EQ(list->currentIndex(), 0); // CARDIOLOGY is no clinic
    list->setCurrentIndex(1);
    commit(list);
    EXPECT_EQ(table.text(0, TypeModifierColumn), QStringLiteral("SKIN CLINIC"));
    // Across both openings each list was requested once, so the opening under type 4 did not ask
    // for the services again.
    EXPECT_EQ(host.count(kServices), 1);
    EXPECT_EQ(host.count(kClinics), 1);
}

TEST_F(CellEditorsTest, EachInstitutionOpeningAsksTheHost) {
    auto* list = open<QComboBox>(0, InstitutionColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"HOME HOSPITAL", "NORTH HOSPITAL"}));
    EXPECT_EQ(list->currentText(), QStringLiteral("HOME HOSPITAL"));
    commit(list);
    list = open<QComboBox>(0, InstitutionColumn);
    ASSERT_NE(list, nullptr);
    commit(list);
    // Two openings make two requests: the list is not kept between edits, and ending an edit asks
    // for nothing.
    EXPECT_EQ(host.count(kInstitutions), 2);
}

TEST_F(CellEditorsTest, InstitutionNotListedOpensOnTheFirstEntry) {
    auto* list = open<QComboBox>(1, InstitutionColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex(), 0);
    commit(list);
    // Ending the edit without a choice still writes the entry shown, so ELSEWHERE is replaced. The
    // date picker differs: it leaves an untouched cell alone.
    EXPECT_EQ(table.text(1, InstitutionColumn), QStringLiteral("HOME HOSPITAL"));
}

// Row 1 holds " 2". The blank must not stop it from counting as type 2, whose list is the
// positions.
TEST_F(CellEditorsTest, TypeWithLeadingBlankOffersPositions) {
    auto* list = open<QComboBox>(1, TypeModifierColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"RED DOCTOR"}));
}

TEST_F(CellEditorsTest, TypeListIsOneToFour) {
    // Drops what was recorded during setup, so the check for no calls at the end covers this edit
    // alone.
    host.clearCalls();
    auto* list = open<QComboBox>(2, TypeColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(list->currentIndex(), 0);
    commit(list);
    // The cell held T, which is not in the list, so the editor opened on the first entry and the
    // commit wrote that.
    EXPECT_EQ(table.text(2, TypeColumn), QStringLiteral("1"));
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(CellEditorsTest, TypeThatIsNoNumberGivesAnEmptyListAndKeepsTheCell) {
    host.clearCalls();
    auto* list = open<QComboBox>(2, TypeModifierColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0);
    commit(list);
    // An empty list has no current text. Writing it back would blank the cell, so the commit must
    // leave KEEP ME in place, and the unusable type causes neither a request nor a message.
    EXPECT_EQ(table.text(2, TypeModifierColumn), QStringLiteral("KEEP ME"));
    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(CellEditorsTest, RefusedLookupShowsTheMessageAndKeepsTheCell) {
    // Replaces the services reply from SetUp. The editor still opens, but with an empty list, and
    // as in the case of a type that is no number the commit must not clear the cell.
    host.setReply(kServices, tarvikhost::HostReply::refused("not now"));
    auto* list = open<QComboBox>(0, TypeModifierColumn);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(dialogs.texts, (std::vector<std::string>{"Connection to server could not be established!"}));
    commit(list);
    EXPECT_EQ(table.text(0, TypeModifierColumn), QStringLiteral("CARDIOLOGY"));
}

TEST_F(CellEditorsTest, AnExceptionWhileTheEditorIsMadeIsShownAndOpensNoEditor) {
    // Replaces the editors installed by SetUp with ones whose request callback throws. The
    // exception has to be caught before it leaves the edit call, since Qt does not support
    // exceptions passing through its event handling.
    installCellEditors(
        view, [](int, int) -> CellEditorRequest { throw std::runtime_error("'soon' is not a valid integer value"); },
        [](int, int) { return true; });
    startEdit(at(0, InstitutionColumn));
    EXPECT_EQ(view.indexWidget(at(0, InstitutionColumn)), nullptr);
    EXPECT_EQ(dialogs.texts, (std::vector<std::string>{"'soon' is not a valid integer value"}));
    EXPECT_EQ(table.text(0, InstitutionColumn), QStringLiteral("HOME HOSPITAL"));
}

TEST_F(CellEditorsTest, DatePickerReadsAndWritesTheShortFormatWithFourDigitYear) {
    table.setText(0, DesiredDateColumn, formatShortDate(QDate(2027, 3, 5)));
    auto* picker = open<QDateEdit>(0, DesiredDateColumn);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->date(), QDate(2027, 3, 5));
    EXPECT_TRUE(picker->displayFormat().contains(QStringLiteral("yyyy")));
    picker->setDate(QDate(2028, 11, 30));
    commit(picker);
    // The expected text comes from the same formatting function as the cell's starting text, so
    // the check does not tie the test to one short format.
    EXPECT_EQ(table.text(0, DesiredDateColumn), formatShortDate(QDate(2028, 11, 30)));

    // Row 1 has an empty date, so the picker falls back to today.
    picker = open<QDateEdit>(1, DesiredDateColumn);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->date(), QDate::currentDate());
}

// What the user does in the date picker before the edit ends.
enum class PickerAction { Nothing, TypeDate, ClickDate };

struct DatePickerCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    const char* cell;
    QDate opensOn; // invalid: today
    PickerAction action;
    QDate chosen;  // typed or clicked; invalid: today
    const char* written; // nullptr: the chosen date in the short format
};

class DatePickerEnds : public CellEditorsTest, public ::testing::WithParamInterface<DatePickerCase> {};

TEST_P(DatePickerEnds, WritesOnlyADateTheUserChose) {
    const DatePickerCase& c = GetParam();
    const QDate today = QDate::currentDate();
    table.setText(0, DesiredDateColumn, QString::fromLatin1(c.cell));
    auto* picker = open<QDateEdit>(0, DesiredDateColumn);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->date(), c.opensOn.isValid() ? c.opensOn : today);
    const QDate chosen = c.chosen.isValid() ? c.chosen : today;
    // The two actions reach the picker differently. setDate() changes its date, while a click
    // arrives only as the calendar's signal, and in the cases below the clicked date is the one
    // already shown, so no date change accompanies it.
    if (c.action == PickerAction::TypeDate)
        picker->setDate(chosen);
    else if (c.action == PickerAction::ClickDate)
        emit picker->calendarWidget()->clicked(chosen);
    commit(picker);
    const QString expected = c.written ? QString::fromLatin1(c.written) : formatShortDate(chosen);
    EXPECT_EQ(table.text(0, DesiredDateColumn), expected);
}

// The untouched cases keep the cell's text as it was, even "soon" or nothing, though the picker
// displays a date. Clicking the date already shown keeps "2027-02-01" instead of rewriting it in
// the short format. In an empty cell, clicking today counts as a choice and is written, although
// the picker stood on today from the start.
INSTANTIATE_TEST_SUITE_P(
    Cells, DatePickerEnds,
    ::testing::Values(
        DatePickerCase{"IsoUntouched", "2027-02-01", QDate(2027, 2, 1), PickerAction::Nothing, {}, "2027-02-01"},
        DatePickerCase{"MonthFirstUntouched", "01/15/2027", QDate(2027, 1, 15), PickerAction::Nothing, {},
                       "01/15/2027"},
        DatePickerCase{"NoDateUntouched", "soon", {}, PickerAction::Nothing, {}, "soon"},
        DatePickerCase{"EmptyUntouched", "", {}, PickerAction::Nothing, {}, ""},
        DatePickerCase{"SameDateClicked", "2027-02-01", QDate(2027, 2, 1), PickerAction::ClickDate,
                       QDate(2027, 2, 1), "2027-02-01"},
        DatePickerCase{"IsoChanged", "2027-02-01", QDate(2027, 2, 1), PickerAction::TypeDate, QDate(2027, 2, 3),
                       nullptr},
        DatePickerCase{"EmptyGetsTodayClicked", "", {}, PickerAction::ClickDate, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct PopupKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};

class DatePickerKeys : public CellEditorsTest, public ::testing::WithParamInterface<PopupKeyCase> {};

// As in a combo box: the key opens the calendar on the cell's date and changes no date.
TEST_P(DatePickerKeys, OpenTheCalendar) {
    table.setText(0, DesiredDateColumn, QStringLiteral("2027-02-01"));
    auto* picker = open<QDateEdit>(0, DesiredDateColumn);
    ASSERT_NE(picker, nullptr);
    QKeyEvent event(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
    // A date editor normally answers the Down key by stepping the date, so the test also checks
    // that 1 February stays both in the picker and in the calendar.
    QApplication::sendEvent(picker, &event);
    QWidget* calendar = picker->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    // The calendar sits inside a popup window of its own, so it is that window whose visibility
    // counts.
    EXPECT_TRUE(calendar->window()->isVisible());
    EXPECT_EQ(picker->date(), QDate(2027, 2, 1));
    EXPECT_EQ(picker->calendarWidget()->selectedDate(), QDate(2027, 2, 1));
    // Closes the popup so it does not stay open over the tests that follow.
    calendar->window()->hide();
}

INSTANTIATE_TEST_SUITE_P(Keys, DatePickerKeys,
                         ::testing::Values(PopupKeyCase{"AltDown", Qt::Key_Down, Qt::AltModifier},
                                           PopupKeyCase{"F4", Qt::Key_F4, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// However narrow the column, an editor shows the cell's value and a list its whole entries.
TEST_F(CellEditorsTest, EditorsShowTheirValueAndListsTheirWholeEntries) {
    host.setLines(kInstitutions, {"2", "TARVIK RIVERSIDE CLINIC OF THE NORTH^600", "HOME^601"});
    // 24 pixels is too narrow for these values, so an editor that merely filled its cell would
    // fail the checks below.
    for (int column : {InstitutionColumn, TypeColumn, DesiredDateColumn})
        view.setColumnWidth(column, 24);
    table.setText(0, InstitutionColumn, QStringLiteral("TARVIK RIVERSIDE CLINIC OF THE NORTH"));
    table.setText(0, DesiredDateColumn, QStringLiteral("12/31/2027"));

    auto* list = open<QComboBox>(0, InstitutionColumn);
    ASSERT_NE(list, nullptr);
    const int entry = list->fontMetrics().horizontalAdvance(list->itemText(0));
    EXPECT_GT(list->width(), entry);
    // The popup gets its final width when shown, so it is measured only after this call.
    list->showPopup();
    EXPECT_GT(list->view()->width(), entry);
    list->hidePopup();
    commit(list);

    auto* type = open<QComboBox>(1, TypeColumn);
    ASSERT_NE(type, nullptr);
    // The text needs room beside the drop-down arrow; the style's scroll bar width serves as the
    // measure for that arrow.
    EXPECT_GT(type->width(), type->fontMetrics().horizontalAdvance(QStringLiteral("2")) +
                                 type->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    commit(type);

    auto* picker = open<QDateEdit>(0, DesiredDateColumn);
    ASSERT_NE(picker, nullptr);
    EXPECT_GE(picker->width(), picker->sizeHint().width());
    // The widened picker must still end inside the visible grid, or part of it would be cut off.
    EXPECT_LE(picker->geometry().right(), view.viewport()->width());
}

// A newly opened file's columns fit the widest of its first rows (within a third of the screen),
// and a cell still cut short shows its whole text as a tooltip.
TEST_F(CellEditorsTest, OpeningWidthsFitTheFirstRowsAndACutCellShowsItsText) {
    const QString name = QStringLiteral("WORTHINGTON-ALDEN,MARA ELIZABETH");
    // The name contains a comma and is therefore quoted in the import text. The second row has no
    // patient and an institution of 400 letters, wide enough to run into the column limit.
    table.load(readImportFile((QLatin1Char('"') + name + QStringLiteral("\",HOME HOSPITAL,1,,,\n,") +
                               QString(400, QLatin1Char('X')) + QStringLiteral(",2,,,\n"))
                                  .toUtf8()));
    EXPECT_GT(view.columnWidth(PatientColumn), view.fontMetrics().horizontalAdvance(name));
    EXPECT_LE(view.columnWidth(InstitutionColumn), view.screen()->availableGeometry().width() / 3);
    EXPECT_EQ(40, view.columnWidth(TypeColumn)); // narrow values keep the design's width

    const QRect cut = view.visualRect(at(1, InstitutionColumn));
    // Sends the tooltip event directly instead of hovering and waiting for the delay.
    QHelpEvent help(QEvent::ToolTip, cut.center(), view.viewport()->mapToGlobal(cut.center()));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(QString(400, QLatin1Char('X')), QToolTip::text());
    // The tooltip is shared by the whole application, so it is cleared for later tests.
    QToolTip::hideText();
}

TEST_F(CellEditorsTest, LongListShowsAtMostEightEntries) {
    std::vector<std::string> lines{"20"};
    for (int i = 0; i < 20; ++i)
        lines.push_back("HOSPITAL " + std::to_string(i) + "^" + std::to_string(600 + i));
    host.setLines(kInstitutions, lines);
    auto* list = open<QComboBox>(0, InstitutionColumn);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 20);
    list->showPopup();
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(popup->isVisible());
    // Row height depends on font and style, so it is measured. Two pixels of slack are allowed
    // either way: with rows of 20 pixels, a height from 158 to 162 passes.
    const int rowHeight = popup->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_LE(popup->viewport()->height(), 8 * rowHeight + 2);
    EXPECT_GE(popup->viewport()->height(), 8 * rowHeight - 2);
    list->hidePopup();
}

TEST_F(CellEditorsTest, ImportStatusCannotBeReachedOrEdited) {
    // Puts the cursor on a known cell first, so that the refused click on the status column can be
    // seen to leave it there.
    click(at(0, DesiredDateColumn));
    ASSERT_EQ(view.currentIndex(), at(0, DesiredDateColumn));
    click(at(1, ImportStatusColumn));
    EXPECT_EQ(view.currentIndex(), at(0, DesiredDateColumn));
    // The keys run one after another, each from where the last one left the cursor; Tab and Right
    // start beside the status column.
    for (int key : {Qt::Key_Tab, Qt::Key_Right, Qt::Key_End}) {
        press(key);
        EXPECT_NE(view.currentIndex().column(), ImportStatusColumn) << key;
    }
    // Calling edit directly bypasses the cursor, so the column has to refuse editing itself and
    // not just selection.
    startEdit(at(1, ImportStatusColumn));
    EXPECT_EQ(view.indexWidget(at(1, ImportStatusColumn)), nullptr);
    EXPECT_EQ(table.text(1, ImportStatusColumn), QStringLiteral("done"));
    // Keys still move the cursor among the other columns.
    view.setCurrentIndex(at(0, DesiredDateColumn));
    press(Qt::Key_Left);
    EXPECT_EQ(view.currentIndex(), at(0, TypeModifierColumn));
}

TEST_F(CellEditorsTest, PatientGetsThePlainTextEditor) {
    // Checks the column's editor kind first and then the widget that really opens, since either
    // could change without the other.
    EXPECT_EQ(editorTypeFor(PatientColumn), edNormal);
    view.setCurrentIndex(at(0, PatientColumn));
    startEdit(at(0, PatientColumn));
    EXPECT_NE(qobject_cast<QLineEdit*>(view.indexWidget(at(0, PatientColumn))), nullptr);
}

// The record rules reach the editor: a character that could not travel in the record is not taken.
TEST_F(CellEditorsTest, PatientEditorTakesNoCharacterThatCannotTravel) {
    view.setCurrentIndex(at(0, PatientColumn));
    startEdit(at(0, PatientColumn));
    auto* line = qobject_cast<QLineEdit*>(view.indexWidget(at(0, PatientColumn)));
    ASSERT_NE(line, nullptr);
    line->clear();
    // The caret is dropped because it separates fields in the host's lines, as in "HOME
    // HOSPITAL^600". The accented letter, code C9, is kept.
    QTest::keyClicks(line, QStringLiteral("A^B\u00C9"));
    EXPECT_EQ(QStringLiteral("AB\u00C9"), line->text());
    // insert() adds text without key presses, so the rule must hold there too. The Greek letter's
    // code, 3A9, does not fit in one byte, and the text stays as it was.
    line->insert(QStringLiteral("\u03A9"));
    EXPECT_EQ(QStringLiteral("AB\u00C9"), line->text());
}

} // namespace
