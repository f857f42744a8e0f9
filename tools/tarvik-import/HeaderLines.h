#pragma once
// The lines at the top of an import file that are no records (a header): taken out of the table
// before anything is pre-set, shown, checked or sent, and put back on top, as they were read,
// before the records are saved.
#include "TableData.h"

class RecordTable;

class HeaderLines {
public:
    HeaderLines() = default;
    // Takes the first count rows out of table (all of them when it has fewer).
    static HeaderLines take(RecordTable& table, int count);
    // Puts the rows back above the records the table holds now.
    void putBack(RecordTable& table) const;
    int count() const { return rows_.rowCount; }

private:
    TableData rows_;
};
