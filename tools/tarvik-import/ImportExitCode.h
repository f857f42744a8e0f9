#pragma once
#include "ToolSignOn.h"

// tarvik-import's exit status; 2 to 5 are those of every program that signs on.
enum ImportExitCode {
    kImportOk = kToolExitOk,   // every record sent was imported, or nothing to do
    kImportNotAllImported = 1, // refused (by the host or as unsendable), or no verdict
    kImportUsage = kToolExitUsage,
    kImportNoConnection = kToolExitNoConnection,
    kImportSignOn = kToolExitSignOn,
    kImportContextRefused = kToolExitContextRefused,
    kImportBrokerError = 6,   // the run ended by a broker error; the records are saved
    kImportFileError = 7,     // checked before connecting: the file cannot be read or the target written
    kImportSaveFailed = 8,    // after the run: the save failed; the journal holds the statuses
    kImportJournalError = 9,  // the journal cannot be written: nothing more was sent; the records are saved
    kImportCheckProblems = 10, // --check: some records have problems the host's lists show
    kImportFileLocked = 11,    // another program has the file open (its lock names it); nothing was sent
    kImportSignalBase = 128,  // + the signal that stopped the run; the records are saved
};
