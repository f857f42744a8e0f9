// tarvik-import: the import run without a window. See ImportCommandLine.cpp for the interface.
#include "CoreDumps.h"
#include "EntryCheckJob.h"
#include "HeaderLines.h"
#include "ToolSignOn.h"
#include "ImportCommandLine.h"
#include "ImportExitCode.h"
#include "ImportDocument.h"
#include "ImportJob.h"
#include "ImportPreview.h"
#include "RecordTable.h"
#include "SettingsRegistry.h"
#include "StandardInputFile.h"
#include "ToolOutput.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    // Help, version and usage errors need nothing else.
    ImportCommandLine commandLine;
    if (!commandLine.parse(argc, argv))
        return kImportUsage;
    ImportOptions& options = commandLine.options();
    if (options.requests.help) {
        std::fputs(commandLine.helpText().c_str(), stdout);
        return standardOutputWritten("tarvik-import") ? kImportOk : kImportFileError;
    }
    if (options.requests.version) {
        std::puts("tarvik-import " TARVIK_VERSION);
        return standardOutputWritten("tarvik-import") ? kImportOk : kImportFileError;
    }
    QCoreApplication app(argc, argv);
    setVerboseSteps(options.verbosity == ImportOptions::Verbose);

    // Standard input is read whole into a private file first, and read from there as a file is.
    StandardInputFile standardInput;
    QString path = QString::fromLocal8Bit(options.file.c_str());
    if (options.fromStandardInput()) {
        QString reason;
        if (!standardInput.read(&reason)) {
            printError("tarvik-import: cannot read the standard input: " +
                       reason.toLocal8Bit().toStdString());
            return kImportFileError;
        }
        path = standardInput.path();
    }
    RecordTable table;
    ImportDocument document(table);
    document.setSheetChoice(SheetChoice{QString::fromLocal8Bit(options.sheet.c_str()), {}});
    // Only a run writes: the other modes read the file and its journal and leave both alone.
    const auto access =
        options.mode == ImportOptions::Run ? ImportDocument::Access::Edit : ImportDocument::Access::ReadOnly;
    DocumentHolder holder;
    if (const Result<void> opened = document.open(path, access, &holder); !opened) {
        if (opened.kind() == FailureKind::Busy) {
            printError("tarvik-import: " + options.file + " is in use by " +
                       holder.text().toLocal8Bit().toStdString() + "; nothing was sent");
            return kImportFileLocked;
        }
        printError("tarvik-import: Failed opening file " + options.file + ": " + opened.reason());
        return kImportFileError;
    }
    const HeaderLines header = HeaderLines::take(table, options.skipLines);
    document.presetValues(options.presets());
    // An interrupted run's verdicts, on the records as that run sent them (its pre-set values
    // included), before anything is sent or shown.
    if (const QString restored = document.restore().message(); !restored.isEmpty())
        printError("tarvik-import: " + restored.toLocal8Bit().toStdString());
    verboseStep(
        "read " + std::to_string(table.rowCount()) + " records from " + options.file +
        (header.count() ? " below " + std::to_string(header.count()) + " header lines" : std::string()));

    if (options.mode == ImportOptions::Show) {
        showCells(table, stdout);
        return standardOutputWritten("tarvik-import") ? kImportOk : kImportFileError;
    }
    if (options.mode == ImportOptions::DryRun) {
        const bool allSendable = showRecordsToSend(table, stdout, stderr);
        if (!standardOutputWritten("tarvik-import"))
            return kImportFileError;
        return allSendable ? kImportOk : kImportNotAllImported;
    }

    auto codes = readSignOnCodes("tarvik-import", options.connection);
    if (!codes)
        return kImportUsage;
    // The machine's broker settings; on Linux they follow XDG_CONFIG_DIRS and XDG_CONFIG_HOME.
    SettingsRegistry registry;
    Registry::install(&registry);
    const int result = options.mode == ImportOptions::Check ? runCheckJob(options, table, *codes, stdout)
                                                            : runImportJob(options, document, *codes, header);
    Registry::install(nullptr);
    if (options.mode == ImportOptions::Check && !standardOutputWritten("tarvik-import"))
        return kImportFileError;
    return result;
}
