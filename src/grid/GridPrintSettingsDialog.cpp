/*
 * Lets the user edit a GridPrintSettings and see its effect before accepting it. The constructor
 * builds the controls, and showSettings() fills them from the settings; chosen() goes the other
 * way and makes a new settings value from the controls. The preview prints the model with
 * chosen(), while settings_ changes only in accept(), so Cancel leaves it as it was. A new setting
 * therefore needs a control, a line in showSettings() and a line in chosen().
 */
#include "GridPrintSettingsDialog.h"

#include "GridPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

using Choice = std::pair<const char*, const char*>; // label, QDateTime format

// The label is what the user reads, the second text is what QDateTime gets. They differ because in
// a QDateTime format MM is the month and mm the minutes, so "dd/mm/yyyy" is stored as
// "dd/MM/yyyy".
const std::vector<Choice> kDateFormats{
    {"dd/mm/yyyy", "dd/MM/yyyy"}, {"mm/dd/yyyy", "MM/dd/yyyy"},    {"yyyy-mm-dd", "yyyy-MM-dd"},
    {"dd.mm.yyyy", "dd.MM.yyyy"}, {"d month yyyy", "d MMMM yyyy"},
};
// AP in the format switches the hours to a 12-hour clock and prints AM or PM.
const std::vector<Choice> kTimeFormats{
    {"hh:mm", "hh:mm"}, {"hh:mm:ss", "hh:mm:ss"}, {"h:mm am/pm", "h:mm AP"}};

// The order here is the order in the boxes; the enum value travels as item data, so entries can be
// moved freely. A new PrintPosition needs an entry here before a box can show it.
const std::vector<std::pair<const char*, PrintPosition>> kPositions{
    {"Top left", PrintPosition::TopLeft},           {"Top centre", PrintPosition::TopCenter},
    {"Top right", PrintPosition::TopRight},         {"Bottom left", PrintPosition::BottomLeft},
    {"Bottom centre", PrintPosition::BottomCenter}, {"Bottom right", PrintPosition::BottomRight},
};
const std::vector<std::pair<const char*, Qt::PenStyle>> kBorderStyles{{"Solid", Qt::SolidLine},
                                                                      {"Dashed", Qt::DashLine},
                                                                      {"Dotted", Qt::DotLine},
                                                                      {"Dash and dot", Qt::DashDotLine}};

// Enums are stored in the boxes as int, so select() and selected() must both convert through int.
// The value has to be among the box's entries: for any other one findData() gives -1, which leaves
// the box with no current entry, and selected() would then read 0.
template <typename T> void select(QComboBox* box, T value) {
    box->setCurrentIndex(box->findData(static_cast<int>(value)));
}
template <typename T> T selected(const QComboBox* box) {
    return static_cast<T>(box->currentData().toInt());
}

QComboBox* positionBox(const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const auto& [label, position] : kPositions)
        box->addItem(QString::fromLatin1(label), static_cast<int>(position));
    return box;
}

// The format is the item data, so chosen() reads it back without having to know the label.
QComboBox* formatBox(const QString& name, const std::vector<Choice>& choices) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const auto& [label, format] : choices)
        box->addItem(QString::fromLatin1(label), QString::fromLatin1(format));
    return box;
}

// A format of the settings that the list does not offer is added to it as it is.
void selectFormat(QComboBox* box, const QString& format) {
    int index = box->findData(format);
    // With the five date formats in the box, a setting of "yyyy/MM/dd" is not found, is added as
    // the sixth entry and is selected at index 5. Without this, opening the dialog and pressing OK
    // would lose a format that was set elsewhere.
    if (index < 0) {
        box->addItem(format, format);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

QDoubleSpinBox* millimetres(const QString& name, double maximum) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    // The box clamps and rounds what it is given: with a maximum of 50, a value of 60 becomes 50,
    // and 2.54 becomes 2.5 with one decimal. OK stores the number as the box holds it, even if the
    // user never touched it.
    box->setRange(0, maximum);
    box->setDecimals(1);
    box->setSingleStep(1);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

QCheckBox* checkBox(const QString& name, const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

QPushButton* button(const QString& name, const QString& text) {
    auto* result = new QPushButton(text);
    result->setObjectName(name);
    // In a dialog a push button is otherwise auto-default and takes over Enter while it has the
    // focus. With this off, Enter stays with the one button that is made the default, OK.
    result->setAutoDefault(false);
    return result;
}

QGroupBox* section(const QString& name, const QString& title, QLayout* content) {
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    // The controls are created without a parent. Setting the layout makes the group box their
    // parent, so they are deleted together with it.
    group->setLayout(content);
    return group;
}

QString describe(const QString& role, const QFont& font) {
    // The role comes first and ends at the colon, as in "Cells: Arial, 8 pt". chooseFont() cuts
    // the role out of the button's text at that colon, so the two must be changed together.
    return QStringLiteral("%1: %2, %3 pt").arg(role, font.family()).arg(font.pointSizeF());
}

// The controls that only matter while the box is checked.
void enableWith(QCheckBox* box, std::initializer_list<QWidget*> dependents) {
    // The list is copied into a vector because the array behind an initializer_list ends with the
    // call, while the lambda runs at every later toggle. The widgets are kept as plain pointers
    // and must live as long as the box does.
    auto update = [box, dependents = std::vector<QWidget*>(dependents)] {
        for (QWidget* widget : dependents)
            widget->setEnabled(box->isChecked());
    };
    QObject::connect(box, &QCheckBox::toggled, box, update);
    // The toggled signal comes only with a change, so the first state has to be applied by hand.
    update();
}

} // namespace

// The model is only passed on to the preview. The object names given below are how the controls
// can be found from outside by findChild().
GridPrintSettingsDialog::GridPrintSettingsDialog(GridPrintSettings& settings, const QAbstractItemModel& model,
                                                 QWidget* parent)
    : QDialog(parent), settings_(settings), model_(model) {
    setObjectName(QStringLiteral("AdvGridPrintSettingsDialog1"));
    setWindowTitle(QStringLiteral("Print Settings"));

    chkBorders = checkBox(QStringLiteral("chkBorders"), QStringLiteral("Lines round every cell"));
    cboBorderStyle = new QComboBox;
    cboBorderStyle->setObjectName(QStringLiteral("cboBorderStyle"));
    for (const auto& [label, style] : kBorderStyles)
        cboBorderStyle->addItem(QString::fromLatin1(label), static_cast<int>(style));
    auto* borders = new QFormLayout;
    borders->addRow(chkBorders);
    borders->addRow(QStringLiteral("Style"), cboBorderStyle);

    chkRepeatFixedRows =
        checkBox(QStringLiteral("chkRepeatFixedRows"), QStringLiteral("Header row on every page"));
    chkFitToPage = checkBox(QStringLiteral("chkFitToPage"), QStringLiteral("Fit to page width"));
    chkCentered = checkBox(QStringLiteral("chkCentered"), QStringLiteral("Centred on the page"));
    auto* general = new QVBoxLayout;
    general->addWidget(chkRepeatFixedRows);
    general->addWidget(chkFitToPage);
    general->addWidget(chkCentered);

    btnCellFont = button(QStringLiteral("btnCellFont"), QString());
    btnHeaderFont = button(QStringLiteral("btnHeaderFont"), QString());
    btnFooterFont = button(QStringLiteral("btnFooterFont"), QString());
    auto* fonts = new QVBoxLayout;
    fonts->addWidget(btnCellFont);
    fonts->addWidget(btnHeaderFont);
    fonts->addWidget(btnFooterFont);

    chkDate = checkBox(QStringLiteral("chkDate"), QStringLiteral("Print the date"));
    cboDatePosition = positionBox(QStringLiteral("cboDatePosition"));
    cboDateFormat = formatBox(QStringLiteral("cboDateFormat"), kDateFormats);
    chkTime = checkBox(QStringLiteral("chkTime"), QStringLiteral("Print the time"));
    cboTimePosition = positionBox(QStringLiteral("cboTimePosition"));
    cboTimeFormat = formatBox(QStringLiteral("cboTimeFormat"), kTimeFormats);
    auto* dateTime = new QFormLayout;
    dateTime->addRow(chkDate);
    dateTime->addRow(QStringLiteral("Position"), cboDatePosition);
    dateTime->addRow(QStringLiteral("Format"), cboDateFormat);
    dateTime->addRow(chkTime);
    dateTime->addRow(QStringLiteral("Position"), cboTimePosition);
    dateTime->addRow(QStringLiteral("Format"), cboTimeFormat);

    mmoTitle = new QPlainTextEdit;
    mmoTitle->setObjectName(QStringLiteral("mmoTitle"));
    // Tab moves on to the next control instead of putting a tab character into the title.
    mmoTitle->setTabChangesFocus(true);
    mmoTitle->setFixedHeight(mmoTitle->fontMetrics().lineSpacing() * 4);
    cboTitlePosition = positionBox(QStringLiteral("cboTitlePosition"));
    auto* title = new QFormLayout;
    title->addRow(mmoTitle);
    title->addRow(QStringLiteral("Position"), cboTitlePosition);

    chkPageNumber = checkBox(QStringLiteral("chkPageNumber"), QStringLiteral("Print the page number"));
    cboPageNumberPosition = positionBox(QStringLiteral("cboPageNumberPosition"));
    auto* pages = new QFormLayout;
    pages->addRow(chkPageNumber);
    pages->addRow(QStringLiteral("Position"), cboPageNumberPosition);

    spnMarginLeft = millimetres(QStringLiteral("spnMarginLeft"), 50);
    spnMarginTop = millimetres(QStringLiteral("spnMarginTop"), 50);
    spnMarginRight = millimetres(QStringLiteral("spnMarginRight"), 50);
    spnMarginBottom = millimetres(QStringLiteral("spnMarginBottom"), 50);
    spnHeaderSize = millimetres(QStringLiteral("spnHeaderSize"), 50);
    spnFooterSize = millimetres(QStringLiteral("spnFooterSize"), 50);
    auto* margins = new QFormLayout;
    margins->addRow(QStringLiteral("Left"), spnMarginLeft);
    margins->addRow(QStringLiteral("Top"), spnMarginTop);
    margins->addRow(QStringLiteral("Right"), spnMarginRight);
    margins->addRow(QStringLiteral("Bottom"), spnMarginBottom);
    margins->addRow(QStringLiteral("Header"), spnHeaderSize);
    margins->addRow(QStringLiteral("Footer"), spnFooterSize);

    spnRowSpacing = millimetres(QStringLiteral("spnRowSpacing"), 20);
    spnColumnSpacing = millimetres(QStringLiteral("spnColumnSpacing"), 20);
    auto* spacing = new QFormLayout;
    spacing->addRow(QStringLiteral("Rows"), spnRowSpacing);
    spacing->addRow(QStringLiteral("Columns"), spnColumnSpacing);

    // The two buttons exclude each other because they end up with the same parent, the Orientation
    // group box. Putting one of them into another group would let both be checked.
    rbPortrait = new QRadioButton(QStringLiteral("Portrait"));
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("Landscape"));
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    auto* orientation = new QVBoxLayout;
    orientation->addWidget(rbPortrait);
    orientation->addWidget(rbLandscape);

    // Three columns on four rows. The date and time group spans rows 1 and 2 of the first column,
    // and the margins group rows 0 and 1 of the third, so a group added to one of those cells
    // would lie on top of them.
    auto* sections = new QGridLayout;
    sections->addWidget(section(QStringLiteral("grpTitle"), QStringLiteral("Title"), title), 0, 0);
    sections->addWidget(section(QStringLiteral("grpDateTime"), QStringLiteral("Date and time"), dateTime), 1,
                        0, 2, 1);
    sections->addWidget(section(QStringLiteral("grpPages"), QStringLiteral("Pages"), pages), 0, 1);
    sections->addWidget(section(QStringLiteral("grpGeneral"), QStringLiteral("General"), general), 1, 1);
    sections->addWidget(section(QStringLiteral("grpBorders"), QStringLiteral("Borders"), borders), 2, 1);
    sections->addWidget(section(QStringLiteral("grpOrientation"), QStringLiteral("Orientation"), orientation),
                        3, 1);
    sections->addWidget(section(QStringLiteral("grpMargins"), QStringLiteral("Margins"), margins), 0, 2, 2,
                        1);
    sections->addWidget(section(QStringLiteral("grpSpacing"), QStringLiteral("Spacing"), spacing), 2, 2);
    sections->addWidget(section(QStringLiteral("grpFonts"), QStringLiteral("Fonts"), fonts), 3, 0);

    btnPreview = button(QStringLiteral("btnPreview"), QStringLiteral("Preview..."));
    btnOk = button(QStringLiteral("btnOk"), QStringLiteral("OK"));
    // Needed since button() turns auto-default off: without it no button would answer Enter.
    btnOk->setDefault(true);
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPreview);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sections);
    layout->addLayout(buttons);

    // All controls must exist by now, since showSettings() writes to every one of them.
    showSettings(settings_);
    enableWith(chkBorders, {cboBorderStyle});
    enableWith(chkDate, {cboDatePosition, cboDateFormat});
    enableWith(chkTime, {cboTimePosition, cboTimeFormat});
    enableWith(chkPageNumber, {cboPageNumberPosition});

    // The button and its font are passed as a pair, so that the one handler changes the right
    // member and the right label.
    connect(btnCellFont, &QPushButton::clicked, this, [this] { chooseFont(btnCellFont, cellFont_); });
    connect(btnHeaderFont, &QPushButton::clicked, this, [this] { chooseFont(btnHeaderFont, headerFont_); });
    connect(btnFooterFont, &QPushButton::clicked, this, [this] { chooseFont(btnFooterFont, footerFont_); });
    connect(btnPreview, &QPushButton::clicked, this, &GridPrintSettingsDialog::showPreview);
    connect(btnOk, &QPushButton::clicked, this, &GridPrintSettingsDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &GridPrintSettingsDialog::reject);
}

void GridPrintSettingsDialog::showSettings(const GridPrintSettings& settings) {
    chkBorders->setChecked(settings.borders);
    select(cboBorderStyle, settings.borderStyle);
    chkRepeatFixedRows->setChecked(settings.repeatFixedRows);
    chkFitToPage->setChecked(settings.fitToPage);
    chkCentered->setChecked(settings.centered);
    // No control can hold a font, so the three members keep the choice until OK and the buttons
    // merely describe it.
    cellFont_ = settings.cellFont;
    headerFont_ = settings.headerFont;
    footerFont_ = settings.footerFont;
    btnCellFont->setText(describe(QStringLiteral("Cells"), cellFont_));
    btnHeaderFont->setText(describe(QStringLiteral("Header"), headerFont_));
    btnFooterFont->setText(describe(QStringLiteral("Footer"), footerFont_));
    chkDate->setChecked(settings.printDate);
    select(cboDatePosition, settings.datePosition);
    selectFormat(cboDateFormat, settings.dateFormat);
    chkTime->setChecked(settings.printTime);
    select(cboTimePosition, settings.timePosition);
    selectFormat(cboTimeFormat, settings.timeFormat);
    // Each title line becomes a line of the editor; chosen() splits at the same character.
    mmoTitle->setPlainText(settings.title.join(QLatin1Char('\n')));
    select(cboTitlePosition, settings.titlePosition);
    chkPageNumber->setChecked(settings.printPageNumber);
    select(cboPageNumberPosition, settings.pageNumberPosition);
    spnMarginLeft->setValue(settings.margins.left());
    spnMarginTop->setValue(settings.margins.top());
    spnMarginRight->setValue(settings.margins.right());
    spnMarginBottom->setValue(settings.margins.bottom());
    spnHeaderSize->setValue(settings.headerSize);
    spnFooterSize->setValue(settings.footerSize);
    spnRowSpacing->setValue(settings.rowSpacing);
    spnColumnSpacing->setValue(settings.columnSpacing);
    (settings.orientation == QPageLayout::Landscape ? rbLandscape : rbPortrait)->setChecked(true);
}

// Starts from a copy of settings_, so a field that no line below sets keeps its present value.
// Nothing is stored here, which lets the preview and accept() share it.
GridPrintSettings GridPrintSettingsDialog::chosen() const {
    GridPrintSettings result = settings_;
    result.borders = chkBorders->isChecked();
    result.borderStyle = selected<Qt::PenStyle>(cboBorderStyle);
    result.repeatFixedRows = chkRepeatFixedRows->isChecked();
    result.fitToPage = chkFitToPage->isChecked();
    result.centered = chkCentered->isChecked();
    result.cellFont = cellFont_;
    result.headerFont = headerFont_;
    result.footerFont = footerFont_;
    result.printDate = chkDate->isChecked();
    result.datePosition = selected<PrintPosition>(cboDatePosition);
    result.dateFormat = cboDateFormat->currentData().toString();
    result.printTime = chkTime->isChecked();
    result.timePosition = selected<PrintPosition>(cboTimePosition);
    result.timeFormat = cboTimeFormat->currentData().toString();
    const QString title = mmoTitle->toPlainText();
    // Splitting an empty text would give a list with one empty string, which is a title of one
    // blank line. An empty editor has to give an empty list, which means no title. "A", a line
    // break and "B" give two lines.
    result.title = title.isEmpty() ? QStringList() : title.split(QLatin1Char('\n'));
    result.titlePosition = selected<PrintPosition>(cboTitlePosition);
    result.printPageNumber = chkPageNumber->isChecked();
    result.pageNumberPosition = selected<PrintPosition>(cboPageNumberPosition);
    result.margins = QMarginsF(spnMarginLeft->value(), spnMarginTop->value(), spnMarginRight->value(),
                               spnMarginBottom->value());
    result.headerSize = spnHeaderSize->value();
    result.footerSize = spnFooterSize->value();
    result.rowSpacing = spnRowSpacing->value();
    result.columnSpacing = spnColumnSpacing->value();
    result.orientation = rbLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return result;
}

void GridPrintSettingsDialog::showPreview() {
    // The preview shows the controls as they stand, whether or not they are accepted later.
    const GridPrintSettings settings = chosen();
    QPrinter printer(QPrinter::HighResolution);
    // Orientation and margins have to be on the printer before the preview opens, because it lays
    // out its pages from the printer's page layout.
    settings.applyTo(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    // The preview asks for the pages again whenever it must redraw them, for instance after a
    // change of its page setup, so the whole grid is printed anew each time. The settings are
    // captured by reference, which works because exec() returns before they go out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, &settings](QPrinter* target) { GridPrinter(model_, settings).print(*target); });
    preview.exec();
}

void GridPrintSettingsDialog::accept() {
    // Stored before the base class closes the dialog, so that the new values are in place when
    // exec() returns.
    settings_ = chosen();
    QDialog::accept();
}

// The font is a reference to one of the three members, so assigning to it is what chosen() later
// picks up.
void GridPrintSettingsDialog::chooseFont(QPushButton* button, QFont& font) {
    bool ok = false;
    const QFont picked = QFontDialog::getFont(&ok, font, this);
    // After a cancelled font dialog both the font and the button's text stay as they are.
    if (!ok)
        return;
    font = picked;
    // Section 0 is the text before the first colon: "Header: Arial, 8 pt" gives "Header", and the
    // new description is built on that.
    const QString role = button->text().section(QLatin1Char(':'), 0, 0);
    button->setText(describe(role, font));
}
