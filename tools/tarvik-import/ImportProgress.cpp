/*
 * Shows an import run on one stream, as a bar redrawn in place or as a line per record. In Bar
 * style drawBar leaves the cursor on the bar's line and sets barShown_. Any message that needs its
 * own line goes through clearBar or endBar first, and both do nothing while no bar is shown.
 * barDone_ is not reset, so one object serves one run.
 */
#include "ImportProgress.h"

#include "ErrorLine.h"
#include "ImportRecord.h"
#include "LocalText.h"
#include "Rpcberr.h"
#include "ToolOutput.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

constexpr int kBarWidth = 30;

} // namespace

ImportProgress::ImportProgress(std::FILE* stream, Style style, std::function<void()> betweenCalls)
    : stream_(stream), style_(style), betweenCalls_(std::move(betweenCalls)) {}

// The bar gets one less than counts.processed while the text names the full number, so the record
// just started is not drawn as done.
void ImportProgress::recordStarted(const ImportRunCounts& counts, int records, int) {
    if (style_ == Bar)
        drawBar(counts.processed - 1, records, progressText(counts.processed, records));
}

void ImportProgress::recordFinished(int visited, int records, const ImportVerdict& verdict,
                                    const ImportRunCounts& counts) {
    const QString outcome = verdict.kind == ImportVerdict::NoVerdict
                                ? QStringLiteral("no verdict, IMPORT STATUS unchanged")
                                : verdict.status();
    const QString line = QStringLiteral("record %1 of %2: %3").arg(visited).arg(records).arg(outcome);
    if (style_ == Bar) {
        // A record not imported keeps its line above the bar, where its reason stays readable.
        if (verdict.kind != ImportVerdict::Imported) {
            clearBar();
            writeLine(line);
        }
        drawBar(visited, records, countsText(counts));
    } else if (style_ == Lines) {
        writeLine(line);
    }
    // Runs in every style, Quiet included, and after the record's output has been written.
    if (betweenCalls_)
        betweenCalls_();
}

void ImportProgress::brokerFailed(const EBrokerError& error) {
    endBar();
    // The reason quotes the host in its own encoding.
    writeLine(QString::fromStdString(programName() + ": ") +
              QString::fromStdString(ourtext::translate("Errors", "the run ended: %1"))
                  .arg(fromHostText(failureReason(error))));
}

void ImportProgress::sessionLeftOut(int session, const QString& reason) {
    endBar();
    // Sessions are numbered from 0 in the code and from 1 in the message.
    writeLine(QStringLiteral("session %1 could not be opened, the run goes on without it: %2").arg(session + 1).arg(reason));
}

void ImportProgress::runFinished(const ImportRunResult& result) {
    endBar();
    writeLine(endText(result));
}

void ImportProgress::drawBar(int done, int records, const QString& text) {
    // With several sessions verdicts come out of file order: the bar never steps back.
    done = std::max(done, barDone_);
    barDone_ = done;
    // Integer division rounds down: 7 of 20 records gives 7 * 30 / 20 = 10 marks and 20 dots. A
    // table without records shows a full bar instead of dividing by zero. done must not exceed
    // records, or the count of dots turns negative.
    const int filled = records > 0 ? done * kBarWidth / records : kBarWidth;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
    // Carriage return, then erase to the end of the line: a shorter text leaves nothing behind.
    const QByteArray line = ("\r[" + bar + "] " + text + "\x1b[K").toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream_);
    std::fflush(stream_);
    barShown_ = true;
}

void ImportProgress::endBar() {
    if (!barShown_)
        return;
    // With barShown_ cleared, brokerFailed followed by runFinished puts no blank line between
    // their messages.
    std::fputc('\n', stream_);
    barShown_ = false;
}

void ImportProgress::clearBar() {
    if (!barShown_)
        return;
    std::fputs("\r\x1b[K", stream_);
    barShown_ = false;
}

void ImportProgress::writeLine(const QString& text) {
    print((text + QLatin1Char('\n')).toLocal8Bit().toStdString(), stream_);
    std::fflush(stream_);
}
