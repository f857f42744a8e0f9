#pragma once
// What can be known about the records before any is sent: every cell an import record carries is
// checked against the host's lists and the form the host takes. The host keeps the last word at
// import (a patient it does not know, an entry it already holds); this finds only what the lists
// and the record's form show. No import call is made and no status is touched.
#include "TextEncoding.h"

#include <QString>

#include <array>
#include <vector>

class RecordTable;
class TRPCBroker;

// The host's lists as the grid's editors offer them.
struct HostLists {
    std::vector<QString> institutions;
    std::array<std::vector<QString>, 4> modifiers; // teams, positions, services, clinics: types 1 to 4
};

// One call of each of the five lookups. Broker failures propagate as EBrokerError.
HostLists fetchHostLists(TRPCBroker& broker);

// The host finds a cell in its lists without regard to the case of ASCII letters (as M's
// upper-casing does; "é" and "É" stay apart): a cell is listed when its key equals an entry's.
QString hostListKey(const QString& text);

struct CellProblem {
    int record = 0; // from 0
    int column = 0;
    QString reason; // what is wrong, without the column: "not in the host's list of institutions"

    friend bool operator==(const CellProblem& a, const CellProblem& b) {
        return a.record == b.record && a.column == b.column && a.reason == b.reason;
    }
};

// "INSTITUTION: not in the host's list of institutions".
QString problemText(const CellProblem& problem);

// Records already "success" are not checked: no run sends them again. Only the cells the record
// carries are checked: PATIENT, INSTITUTION, TYPE, the TYPE MODIFIER when the TYPE is "1" to "4",
// and DESIRED DATE. One problem at most per cell, in record and column order.
std::vector<CellProblem> checkEntries(const RecordTable& table, const HostLists& lists);
std::vector<CellProblem> checkEntry(const RecordTable& table, int record, const HostLists& lists);

// Records with at least one problem, in problems ordered as checkEntries orders them.
int recordsWithProblems(const std::vector<CellProblem>& problems);
// The status text after a check: "Records with problems: n of m".
QString checkSummaryText(int problemRecords, int records);
