#pragma once
// One import run of tarvik-import: sign on, open the context, run the records through the same
// import run as the desktop tool, and save them with their statuses however the run ended.
#include "ImportCommandLine.h"
#include "ImportExitCode.h"

class ImportDocument;
struct SignOnCodes;

inline const std::string kImportContext = "RQ WAIT LIST GUI";

// The records are saved to options.savePath() whenever the run has begun; the path is checked to
// be a writable regular file (or none yet) and the journal of options.file is opened before the
// connection is, so that no verdict is received that cannot be kept. The journal is removed once
// the records are saved.
ImportExitCode runImportJob(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes);
