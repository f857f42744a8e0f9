/*
 * Tallies the reasons why records are not imported and the problems of the entry check, most
 * frequent first. Each status passes through refusalReason, which replaces the record's own values
 * by their column headings, so that refusals of one kind become equal strings. Counter groups by
 * exact string, so the masking decides what counts together. Problems go straight to a Counter by
 * their text, without masking.
 */
#include "ReasonCounts.h"

#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <QHash>

#include <algorithm>

namespace {

// Also keeps empty cells out of mask, whose search would never move on for an empty value.
constexpr int kShortestMasked = 3;

bool isWordCharacter(const QString& text, qsizetype at) {
    return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
}

// Writes each whole-word occurrence of value in text as the mask.
void mask(QString& text, const QString& value, const QString& masked) {
    for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at)) {
        // "ANN" is left alone in "ANNA", where a letter follows, but masked in "ANN,LEE".
        if (isWordCharacter(text, at - 1) || isWordCharacter(text, at + value.size())) {
            at += value.size();
            continue;
        }
        text.replace(at, value.size(), masked);
        // Goes on behind the mask, so a value that also occurs in the heading is not replaced
        // again inside it.
        at += masked.size();
    }
}

// Counts in order of first appearance, then sorted by count (stable).
class Counter {
public:
    void add(const QString& reason) {
        const auto known = index_.constFind(reason);
        if (known != index_.constEnd()) {
            ++counts_[std::size_t(*known)].count;
            return;
        }
        index_.insert(reason, int(counts_.size()));
        counts_.push_back({reason, 1});
    }
    // Call once, at the end: the sort moves counts away from the positions index_ holds, and the
    // vector is moved out.
    std::vector<ReasonCount> take() {
        std::stable_sort(counts_.begin(), counts_.end(),
                         [](const ReasonCount& a, const ReasonCount& b) { return a.count > b.count; });
        return std::move(counts_);
    }

private:
    QHash<QString, int> index_;
    std::vector<ReasonCount> counts_;
};

} // namespace

QString refusalReason(const RecordTable& table, int record) {
    QString status = table.text(record, ImportStatusColumn);
    if (status.isEmpty() || isImportedRecord(table, record))
        return {};
    // Longer values first, so that a value inside another is not masked in it.
    std::vector<int> columns = {PatientColumn, InstitutionColumn, TypeColumn, TypeModifierColumn,
                                DesiredDateColumn};
    std::vector<QString> values;
    for (const int column : columns)
        values.push_back(table.text(record, column));
    // Positions are sorted, not the values, so that values[i] still belongs to columns[i]. With
    // patient "SMITH,JOHN" and institution "SMITH", the ten characters go first; otherwise the
    // patient would become "[INSTITUTION],JOHN".
    std::vector<std::size_t> order(columns.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a].size() > values[b].size(); });
    // The prefix is set aside while masking and put back at the end, so a value equal to a word in
    // it cannot change it.
    QString reason = status.startsWith(kFailedPrefix) ? status.mid(kFailedPrefix.size()) : status;
    for (const std::size_t i : order)
        if (values[i].size() >= kShortestMasked)
            mask(reason, values[i], QLatin1Char('[') + recordColumnHeading(columns[i]) + QLatin1Char(']'));
    return status.startsWith(kFailedPrefix) ? kFailedPrefix + reason : reason;
}

std::vector<ReasonCount> refusalCounts(const RecordTable& table) {
    Counter counter;
    for (int record = 0; record < table.rowCount(); ++record)
        if (const QString reason = refusalReason(table, record); !reason.isEmpty())
            counter.add(reason);
    return counter.take();
}

std::vector<ReasonCount> problemCounts(const std::vector<CellProblem>& problems) {
    Counter counter;
    for (const CellProblem& problem : problems)
        counter.add(problemText(problem)); // one problem at most per cell, so per record and reason
    return counter.take();
}

QString reasonCountText(const ReasonCount& reason) {
    return reason.reason + QStringLiteral(": ") + QString::number(reason.count);
}
