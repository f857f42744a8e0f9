#pragma once
// What tarvik-import tells after a run besides its end line: the records not imported as an
// import file to fix and run again (--rejects), and the counts with the reasons left to fix as one
// JSON object (--summary json). Both read the records' statuses as the run left them.
#include "ImportRun.h"

#include <QString>

#include <string>

class RecordTable;

// The records whose IMPORT STATUS is not "success", every column, in the table's order, saved to
// path as an import file (replacing it only when written whole). False with reason when not.
bool writeRejects(const RecordTable& table, const QString& path, QString* reason);

// {"processed":n,"successful":n,"failed":n,"records":n,"imported":n,"not_imported":n,
//  "reasons":[{"reason":"Failed - Patient [PATIENT] not found","count":1},...]}: the run's counts,
// then the table's, then refusalCounts.
std::string runSummaryJson(const ImportRunCounts& run, const RecordTable& table);
