#pragma once
// One record of the table as the host procedure "RQ W/L IMPORT API" takes it, and the host's
// verdict on it. The record is a "^"-delimited text built from the cells unchanged; for a TYPE of
// exactly "1" to "4" it has eleven pieces (the modifier in piece 5 + TYPE, the date in piece 11),
// for any other TYPE the date follows the TYPE text directly. Records travel in Windows-1252.
#include <QString>

#include <string>
#include <vector>

// The cells of one record that go into its import record.
struct ImportRecordCells {
    QString patient;
    QString institution;
    QString type;
    QString modifier;
    QString desiredDate;
};

// The record text, cells unchanged and unchecked.
QString importRecordText(const ImportRecordCells& cells);

// The record ready to send, or the reason it cannot be sent: the first carried cell that cannot
// travel (RecordRules.h), its column named. Only the cells the record carries are checked (the
// modifier is not sent for a TYPE other than "1" to "4").
struct ImportRecord {
    std::string bytes; // Windows-1252; empty when unsendable
    QString refusal;   // names the column; empty when sendable
    bool sendable() const { return refusal.isEmpty(); }
};
ImportRecord buildImportRecord(const ImportRecordCells& cells);

// What piece 1 of reply line 0 says: "1" imported, "-1" refused (piece 2 the reason), anything
// else (an empty reply included) no verdict.
struct ImportVerdict {
    enum Kind { Imported, Refused, NoVerdict };
    Kind kind = NoVerdict;
    QString reason; // piece 2 when refused, its control characters shown as \xHH

    // The IMPORT STATUS the verdict writes; only meaningful when kind is not NoVerdict.
    QString status() const;
};
ImportVerdict readImportReply(const std::vector<std::string>& replyLines);
// The verdict on a record that was not sent.
ImportVerdict unsendableVerdict(const ImportRecord& record);

// "success", and the prefix of every refusal.
inline const QString kImportedStatus = QStringLiteral("success");
inline const QString kFailedPrefix = QStringLiteral("Failed - ");

// The log pane's line for an imported record: PATIENT, INSTITUTION, TYPE and TYPE MODIFIER five
// blanks apart, then " imported successfully".
QString importedLogLine(const ImportRecordCells& cells);

// Windows-1252 text as the host sends it, for display in a cell.
QString fromHostText(const std::string& bytes);
