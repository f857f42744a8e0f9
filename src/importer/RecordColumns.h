#pragma once
#include <QString>

// The six columns of a record, in file order. A file line with more fields adds columns that have
// no heading; they are saved but never imported.
enum RecordColumn : int {
    PatientColumn = 0,
    InstitutionColumn = 1,
    TypeColumn = 2,
    TypeModifierColumn = 3,
    DesiredDateColumn = 4,
    ImportStatusColumn = 5,
};

constexpr int RecordColumnCount = 6;

// The heading of a column; empty for the extra columns.
inline QString recordColumnHeading(int column) {
    static const char* const headings[RecordColumnCount] = {
        "PATIENT", "INSTITUTION", "TYPE", "TYPE MODIFIER", "DESIRED DATE", "IMPORT STATUS",
    };
    return column >= 0 && column < RecordColumnCount ? QString::fromLatin1(headings[column]) : QString();
}

// Width in pixels a column gets when a file is opened; extra columns get the grid's default width.
constexpr int ExtraColumnWidth = 64;
inline int recordColumnWidthOnOpen(int column) {
    constexpr int widths[RecordColumnCount] = {70, 120, 40, 200, 100, 140};
    return column >= 0 && column < RecordColumnCount ? widths[column] : ExtraColumnWidth;
}
