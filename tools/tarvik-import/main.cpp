// tarvik-import: the import run without a window. See ImportCommandLine.cpp for the interface.
#include "EntryCheckJob.h"
#include "ToolSignOn.h"
#include "ImportCommandLine.h"
#include "ImportExitCode.h"
#include "ImportDocument.h"
#include "ImportJob.h"
#include "ImportPreview.h"
#include "RecordTable.h"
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
    ImportDocument document(table);
    document.setSheetChoice(SheetChoice{QString::fromLocal8Bit(options->sheet.c_str()), {}});
    const std::string& file = options->file;
    // Only a run writes: the other modes read the file and its journal and leave both alone.
    const auto access =
        options->mode == ImportOptions::Run ? ImportDocument::Access::Edit : ImportDocument::Access::ReadOnly;
    DocumentHolder holder;
    if (const Result<void> opened = document.open(QString::fromLocal8Bit(file.c_str()), access, &holder); !opened) {
        if (opened.kind() == FailureKind::Busy) {
            printError("tarvik-import: " + file + " is in use by " + holder.text().toLocal8Bit().toStdString() +
                       "; nothing was sent");
            return kImportFileLocked;
        }
        printError("tarvik-import: Failed opening file " + file + ": " + opened.reason());
        return kImportFileError;
    }
    document.presetValues(options->presets());
    // An interrupted run's verdicts, on the records as that run sent them (its pre-set values
    // included), before anything is sent or shown.
    if (const QString restored = document.restore().message(); !restored.isEmpty())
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
                                                             : runImportJob(*options, document, *codes);
    Registry::install(nullptr);
    if (options->mode == ImportOptions::Check && !standardOutputWritten("tarvik-import"))
        return kImportFileError;
    return result;
}
