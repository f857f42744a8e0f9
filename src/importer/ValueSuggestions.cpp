/*
 * Turns the cells a check rejected into "did you mean" offers. valueSuggestions walks the
 * problems, groups equal values of one column (and type slot) and calls nearestEntries once for
 * each group; that ranks the host list by editDistance between hostListKey forms. A group with
 * nothing near yields no suggestion but is remembered, so its next cell costs a map lookup and not
 * another pass over the list.
 */
#include "ValueSuggestions.h"

#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordTable.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Stands in the known map for a value that was measured and had nothing near; it cannot clash with
// an index into suggestions.
constexpr std::size_t kNone = std::size_t(-1);

// Levenshtein distance kept in two rows instead of a full table: previous holds the costs for the
// first i - 1 characters of a, current those for i. "EST" to "EAST" gives 1, the inserted A.
int editDistance(const QString& a, const QString& b) {
    std::vector<int> previous(std::size_t(b.size()) + 1), current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The last swap left the finished row in previous; with an empty a the loop does not run and
    // this is b's length.
    return previous.back();
}

} // namespace

std::vector<QString> nearestEntries(const QString& value, const std::vector<QString>& list, int max) {
    const QString key = hostListKey(value.trimmed());
    // A key of 12 characters allows 4 edits; one of 5 would allow 1, so the floor of 2 applies.
    const int bound = std::max(2, int(key.size()) / 3);
    std::vector<std::pair<int, std::size_t>> near;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Lengths far apart are far apart: no need to measure.
        if (std::abs(int(list[i].size()) - int(key.size())) > bound)
            continue;
        const int distance = editDistance(key, hostListKey(list[i]));
        if (distance <= bound)
            near.emplace_back(distance, i);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QString> entries;
    for (std::size_t i = 0; i < near.size() && int(i) < max; ++i)
        entries.push_back(list[near[i].second]);
    return entries;
}

QString ValueSuggestion::text() const {
    return QStringLiteral("%1 \"%2\" (%3 %4): did you mean %5?")
        .arg(recordColumnHeading(column), value)
        .arg(records)
        .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
        .arg(entries.front());
}

std::vector<ValueSuggestion>
valueSuggestions(const RecordTable& table, const std::vector<CellProblem>& problems, const HostLists& lists) {
    std::vector<ValueSuggestion> suggestions;
    std::map<std::pair<int, QString>, std::size_t> known; // (column and slot, value) -> suggestion
    for (const CellProblem& problem : problems) {
        if (problem.column != InstitutionColumn && problem.column != TypeModifierColumn)
            continue;
        const QString value = table.text(problem.record, problem.column);
        const int slot =
            problem.column == TypeModifierColumn ? typeSlot(table.text(problem.record, TypeColumn)) : 0;
        if (value.isEmpty() || !travelProblem(value).isEmpty() ||
            (problem.column == TypeModifierColumn && slot == 0))
            continue;
        // The slot is at most 4, so column * 8 + slot differs for each pair of column and slot:
        // column 3 with slot 2 gives 26.
        const auto key = std::make_pair(problem.column * 8 + slot, value);
        if (const auto found = known.find(key); found != known.end()) {
            if (found->second != kNone)
                ++suggestions[found->second].records;
            continue;
        }
        // Slot 0 was passed over above for TYPE MODIFIER, so slot - 1 does not wrap around here.
        const std::vector<QString>& list =
            problem.column == InstitutionColumn ? lists.institutions : lists.modifiers[std::size_t(slot - 1)];
        std::vector<QString> entries = nearestEntries(value, list);
        if (entries.empty()) {
            known.emplace(key, kNone); // nothing near: not measured again
            continue;
        }
        // Taken before push_back, size() is the index the new suggestion is about to get.
        known.emplace(key, suggestions.size());
        suggestions.push_back({problem.column, slot, value, 1, std::move(entries)});
    }
    return suggestions;
}
