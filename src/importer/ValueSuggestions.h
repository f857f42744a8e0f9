#pragma once
// For a value that is not on the host's list, the nearest entries of that list ("did you mean
// TARVIK MAIN?"), to fix every cell holding that value at once.
#include "EntryCheck.h"

#include <QString>

#include <vector>

class RecordTable;

// The entries nearest to value by edit distance over hostListKey, best first (list order on a
// tie), at most max of them: those within a third of the value's length (at least 2 edits).
std::vector<QString> nearestEntries(const QString& value, const std::vector<QString>& list, int max = 3);

// One value of one column (and, for TYPE MODIFIER, one wait-list type) that the check found not
// on the host's list, with the records holding it and the entries to offer.
struct ValueSuggestion {
    int column = 0;
    int typeSlot = 0; // 1 to 4 for TYPE MODIFIER, else 0
    QString value;
    int records = 0;
    std::vector<QString> entries; // best first; never empty

    // "INSTITUTION "TARVIK EST" (2 records): did you mean TARVIK EAST?"
    QString text() const;
};

// The suggestions for the problems of a check, in order of first appearance.
std::vector<ValueSuggestion>
valueSuggestions(const RecordTable& table, const std::vector<CellProblem>& problems, const HostLists& lists);
