#pragma once
#include "HostSession.h"

// tarvik-import's exit status; 2 to 5 are those of every program that signs on.
enum ImportExitCode {
    kImportOk = kToolExitOk,   // every record sent was imported, or nothing to do
    kImportNotAllImported = 1, // refused (by the host or as unsendable), or no verdict
    kImportUsage = kToolExitUsage,
    kImportNoConnection = kToolExitNoConnection,
    kImportSignOn = kToolExitSignOn,
    kImportContextRefused = kToolExitContextRefused,
    kImportBrokerError = 6,  // the run ended by a broker error; the records are saved
    kImportFileError = 7,    // the file cannot be read or written
    kImportCheckProblems = 8, // --check: some records have problems the host's lists show
    kImportSignalBase = 128, // + the signal that stopped the run; the records are saved
};
