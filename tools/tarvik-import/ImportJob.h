#pragma once
// One import run of tarvik-import: sign on, open the context, run the records through the same
// import run as the desktop tool, and save them with their statuses however the run ended.
#include "ImportCommandLine.h"
#include "ImportExitCode.h"

class RecordTable;
struct SignOnCodes;

inline const std::string kImportContext = "RQ WAIT LIST GUI";

// The records are saved to options.savePath() whenever the run has begun; the path is checked to
// be writable before the connection is opened, so that no verdict is received that cannot be kept.
ImportExitCode runImportJob(const ImportOptions& options, RecordTable& table, SignOnCodes& codes);
