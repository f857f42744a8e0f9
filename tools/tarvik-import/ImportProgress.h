#pragma once
// The run's progress on standard error: on a terminal a bar redrawn in place with the record
// count, with each record not imported printed above it; otherwise one plain line per record;
// quiet, none of these. The last line is the run's end text as the status bar shows it.
#include "ImportRun.h"

#include <cstdio>
#include <functional>

class ImportProgress : public ImportRunListener {
public:
    enum Style { Lines, Bar, Quiet };
    // betweenCalls runs after each record, where a stop request is honoured.
    ImportProgress(std::FILE* stream, Style style, std::function<void()> betweenCalls = {});

    void recordStarted(const ImportRunCounts& counts, int records, int record) override;
    void recordFinished(int visited, int records, const ImportVerdict& verdict,
                        const ImportRunCounts& counts) override;
    void brokerFailed(const EBrokerError& error) override;
    void sessionLeftOut(int session, const QString& reason) override;
    void runFinished(const ImportRunResult& result) override;

private:
    void drawBar(int done, int records, const QString& text);
    void endBar();   // the bar stays, the next line begins below it
    void clearBar(); // the bar's line is erased
    void writeLine(const QString& text);

    std::FILE* stream_;
    Style style_;
    bool barShown_ = false;
    int barDone_ = 0; // records the bar shows done
    std::function<void()> betweenCalls_;
};
