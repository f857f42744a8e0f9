// tarvik-import: the import run without a window. See ImportCommandLine.cpp for the interface.
#include "EntryCheckJob.h"
#include "ToolSignOn.h"
#include "ImportCommandLine.h"
#include "ImportExitCode.h"
#include "ImportFile.h"
#include "ImportJob.h"
#include "ImportPreview.h"
#include "Presets.h"
#include "RecordTable.h"
#include "RunJournal.h"
#include "SerializedRegistry.h"
#include "SettingsRegistry.h"
#include "ToolOutput.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);

    std::string error;
    const auto options = ParseImportCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "tarvik-import: %s\n\n", error.c_str());
        std::fprintf(stderr, kImportUsageText, kConnectionOptionsUsage);
        return kImportUsage;
    }
    if (options->help) {
        std::printf(kImportUsageText, kConnectionOptionsUsage);
        return kImportOk;
    }
    if (options->version) {
        std::puts("tarvik-import " TARVIK_VERSION);
        return kImportOk;
    }

    RecordTable table;
    QString reason;
    if (!openImportFile(QString::fromLocal8Bit(options->file.c_str()), table, &reason)) {
        printError("tarvik-import: Failed opening file " + options->file + ": " +
                   reason.toLocal8Bit().toStdString());
        return kImportFileError;
    }
    presets::apply(table, options->presets());
    // An interrupted run's verdicts, on the records as that run sent them (its pre-set values
    // included), before anything is sent or shown.
    if (const QString restored =
            restoreJournal(QString::fromLocal8Bit(options->file.c_str()), table).message();
        !restored.isEmpty())
        printError("tarvik-import: " + restored.toLocal8Bit().toStdString());

    if (options->mode == ImportOptions::Show) {
        showCells(table, stdout);
        return standardOutputWritten("tarvik-import") ? kImportOk : kImportFileError;
    }
    if (options->mode == ImportOptions::DryRun) {
        const bool allSendable = showRecordsToSend(table, stdout, stderr);
        if (!standardOutputWritten("tarvik-import"))
            return kImportFileError;
        return allSendable ? kImportOk : kImportNotAllImported;
    }

    auto codes = readSignOnCodes("tarvik-import");
    if (!codes)
        return kImportUsage;
    // The machine's broker settings; on Linux they follow XDG_CONFIG_DIRS and XDG_CONFIG_HOME.
    SettingsRegistry settings;
    SerializedRegistry registry(settings);
    Registry::install(&registry);
    const int result = options->mode == ImportOptions::Check ? runCheckJob(*options, table, *codes, stdout)
                                                             : runImportJob(*options, table, *codes);
    Registry::install(nullptr);
    if (options->mode == ImportOptions::Check && !standardOutputWritten("tarvik-import"))
        return kImportFileError;
    return result;
}
