#pragma once
// What is left to fix, by reason: the refusals in the records' IMPORT STATUS and the problems of
// the last entry check, each reason with the number of records that have it, most first.
// A refusal names the record's own values ("Patient SMITH,JOHN not found"); so that refusals of
// one kind count together, the record's values of three characters or more are written as their
// column's heading in brackets ("Failed - Patient [PATIENT] not found").
#include "EntryCheck.h"

#include <QString>

#include <vector>

class RecordTable;

struct ReasonCount {
    QString reason;
    int count = 0;
    friend bool operator==(const ReasonCount& a, const ReasonCount& b) {
        return a.reason == b.reason && a.count == b.count;
    }
};

// The refusal of a record as it is counted; empty when the record is imported or has no status.
QString refusalReason(const RecordTable& table, int record);

// The refusals of the records not imported.
std::vector<ReasonCount> refusalCounts(const RecordTable& table);
// The problems by problemText, each record counted once per reason.
std::vector<ReasonCount> problemCounts(const std::vector<CellProblem>& problems);

// "INSTITUTION: not in the host's list of institutions: 3".
QString reasonCountText(const ReasonCount& reason);
