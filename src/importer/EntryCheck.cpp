#include "EntryCheck.h"

#include "HostLookups.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordTable.h"
#include "ShortDate.h"

#include <QHash>
#include <QSet>

namespace {

// Indexed by wait-list type minus one, like HostLists::modifiers. The words appear only in reason
// texts.
const char* const kModifierKinds[4] = {"teams", "positions", "services", "clinics"};

// The cast matters where char is signed: there the byte 0xE9 is negative and would never compare
// as 0x80 or more.
bool hasHighByte(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The lists as bytes in one file encoding, so that a cell is looked up without decoding it (equal
// bytes are equal texts in every encoding a table has). Reasons are made once and shared by
// every problem that has them, and each distinct date text is read once: a file holds few.
class Checker {
public:
    Checker(const HostLists& lists, const TableData& data) : data_(data) {
        const auto encoded = [&](const std::vector<QString>& list) {
            QSet<QByteArray> set;
            set.reserve(qsizetype(list.size()));
            for (const QString& entry : list)
                set.insert(encodeText(entry, data.encoding));
            return set;
        };
        const auto folded = [](const std::vector<QString>& list) {
            QSet<QString> set;
            for (const QString& entry : list)
                set.insert(hostListKey(entry));
            return set;
        };
        institutions_ = {encoded(lists.institutions), folded(lists.institutions),
                         QStringLiteral("empty; choose one of the host's institutions"),
                         QStringLiteral("not in the host's list of institutions")};
        for (std::size_t slot = 0; slot < modifiers_.size(); ++slot) {
            const QString type = QStringLiteral(" (wait-list type %1)").arg(slot + 1);
            const QLatin1String kind(kModifierKinds[slot]);
            modifiers_[slot] = {encoded(lists.modifiers[slot]), folded(lists.modifiers[slot]),
                                QStringLiteral("empty; choose one of the host's %1").arg(kind) + type,
                                QStringLiteral("not in the host's list of %1").arg(kind) + type};
        }
    }

    void check(int record, std::vector<CellProblem>& problems) {
        const auto add = [&](int column, QString reason) {
            problems.push_back({record, column, std::move(reason)});
        };
        const auto cell = [&](int column) { return data_.cell(record, column); };

        if (QString reason = carried(cell(PatientColumn)); !reason.isEmpty())
            add(PatientColumn, reason);

        if (QString reason = listed(cell(InstitutionColumn), institutions_); !reason.isEmpty())
            add(InstitutionColumn, reason);

        const QByteArrayView type = cell(TypeColumn);
        if (const int slot = typeSlot(type); slot == 0) {
            add(TypeColumn, typeProblem(decodeText(type, data_.encoding)));
        } else if (QString reason = listed(cell(TypeModifierColumn), modifiers_[std::size_t(slot - 1)]);
                   !reason.isEmpty()) {
            add(TypeModifierColumn, reason);
        }

        const QByteArrayView date = cell(DesiredDateColumn);
        if (QString reason = carried(date); !reason.isEmpty())
            add(DesiredDateColumn, reason);
        else if (!date.isEmpty() && !readsAsDate(date))
            add(DesiredDateColumn, dateReason_);

        // Fields past the status: how two records joined into one line show (the second one's
        // patient then stands in IMPORT STATUS, and a save would overwrite it).
        for (int column = RecordColumnCount; column < data_.columnCount; ++column)
            if (!cell(column).isEmpty()) {
                add(column, QStringLiteral("the record has more fields than the %1 columns of an import file; "
                                           "two records may have been joined into one line")
                                .arg(RecordColumnCount));
                break;
            }
    }

private:
    // Why a cell cannot travel in the record as written; empty when it can.
    struct List {
        QSet<QByteArray> entries;
        QSet<QString> foldedEntries; // hostListKey of each, for a cell in another letter case
        QString emptyReason;
        QString unlistedReason;
    };

    QString carried(QByteArrayView bytes) const {
        if (bytes.contains('^'))
            return kCaretProblem;
        // A Windows-1252 table holds nothing else; other encodings are decoded only when not ASCII.
        if (data_.encoding != FileEncoding::Windows1252 && hasHighByte(bytes))
            return travelProblem(decodeText(bytes, data_.encoding));
        return {};
    }

    QString listed(QByteArrayView bytes, const List& list) const {
        if (QString reason = carried(bytes); !reason.isEmpty())
            return reason;
        if (bytes.isEmpty())
            return list.emptyReason;
        // A view of the bytes is enough for the lookup; QSet needs the key type.
        if (!list.entries.contains(QByteArray::fromRawData(bytes.data(), bytes.size())) &&
            !list.foldedEntries.contains(hostListKey(decodeText(bytes, data_.encoding))))
            return list.unlistedReason;
        return {};
    }

    // Not const because it fills the cache. The stored key is a real copy: one made with
    // fromRawData would only point at the table's bytes and not own them.
    bool readsAsDate(QByteArrayView bytes) {
        // Looked up without a copy; only a date text not seen before is copied into the cache.
        const auto known = dates_.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (known != dates_.constEnd())
            return *known;
        return *dates_.insert(bytes.toByteArray(), readsAsHostDate(decodeText(bytes, data_.encoding)));
    }

    const TableData& data_;
    List institutions_;
    std::array<List, 4> modifiers_;
    const QString dateReason_ = QStringLiteral(
        "not a date the host reads; write month/day/year or year-month-day with a four-digit year");
    QHash<QByteArray, bool> dates_;
};

} // namespace

// A broker failure leaves by exception, so no caller receives partly filled lists.
HostLists fetchHostLists(TRPCBroker& broker) {
    HostLists lists;
    lists.institutions = institutionList(broker);
    for (int type = 1; type <= 4; ++type)
        lists.modifiers[std::size_t(type - 1)] = typeModifierList(broker, type);
    return lists;
}

QString hostListKey(const QString& text) {
    QString key = text;
    for (QChar& c : key)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 0x20);
    return key;
}

QString problemText(const CellProblem& problem) {
    return recordColumnHeading(problem.column) + QStringLiteral(": ") + problem.reason;
}

// One Checker serves all records, so the lists are encoded once and a date text repeated across
// records is read once.
std::vector<CellProblem> checkEntries(const RecordTable& table, const HostLists& lists) {
    Checker checker(lists, table.data());
    std::vector<CellProblem> problems;
    for (int record = 0; record < table.rowCount(); ++record)
        if (!isImportedRecord(table, record))
            checker.check(record, problems);
    return problems;
}

// Encodes all the lists for a single record, but only after the record is known not to be
// imported.
std::vector<CellProblem> checkEntry(const RecordTable& table, int record, const HostLists& lists) {
    std::vector<CellProblem> problems;
    if (!isImportedRecord(table, record))
        Checker(lists, table.data()).check(record, problems);
    return problems;
}

// Counts the places where the record number changes: records 0, 0, 3 give 2. Unsorted input such
// as 0, 3, 0 would give 3.
int recordsWithProblems(const std::vector<CellProblem>& problems) {
    int count = 0;
    for (std::size_t i = 0; i < problems.size(); ++i)
        if (i == 0 || problems[i].record != problems[i - 1].record)
            ++count;
    return count;
}

QString checkSummaryText(int problemRecords, int records) {
    return QStringLiteral("Records with problems: %1 of %2").arg(problemRecords).arg(records);
}
