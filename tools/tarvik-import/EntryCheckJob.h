#pragma once
// tarvik-import --check: sign on, open the context, fetch the host's lists once and check every
// record as the desktop tool's Check Entries does. Nothing is sent to the import procedure and the
// file is not written.
#include "ImportCommandLine.h"
#include "ImportExitCode.h"

#include <cstdio>

class RecordTable;
struct SignOnCodes;

// One line per cell on out: `record N, COLUMN "cell": reason` (N from 1, in file order); the
// count of records with problems on standard error. kImportOk when no record has one,
// kImportCheckProblems when some have.
ImportExitCode runCheckJob(const ImportOptions& options, const RecordTable& table, SignOnCodes& codes,
                           std::FILE* out);
