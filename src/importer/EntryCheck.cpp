#include "EntryCheck.h"

#include "HostLookups.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "ShortDate.h"

#include <QSet>

namespace {

const char* const kModifierKinds[4] = {"teams", "positions", "services", "clinics"};

bool hasHighByte(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The lists as bytes in one file encoding, so that a cell is looked up without decoding it (equal
// bytes are equal texts in every encoding a table has).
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
        institutions_ = encoded(lists.institutions);
        for (std::size_t type = 0; type < modifiers_.size(); ++type)
            modifiers_[type] = encoded(lists.modifiers[type]);
    }

    void check(int record, std::vector<CellProblem>& problems) const {
        const auto add = [&](int column, QString reason) {
            problems.push_back({record, column, std::move(reason)});
        };
        const auto cell = [&](int column) { return data_.cell(record, column); };

        if (QString reason = carried(cell(PatientColumn)); !reason.isEmpty())
            add(PatientColumn, reason);

        const QByteArrayView institution = cell(InstitutionColumn);
        if (QString reason = listed(institution, institutions_, "institutions"); !reason.isEmpty())
            add(InstitutionColumn, reason);

        const QByteArrayView type = cell(TypeColumn);
        const bool typeReadable = type.size() == 1 && type[0] >= '1' && type[0] <= '4';
        if (!typeReadable) {
            add(TypeColumn, QStringLiteral("must be 1, 2, 3 or 4"));
        } else {
            const int slot = type[0] - '1';
            if (QString reason = listed(cell(TypeModifierColumn), modifiers_[std::size_t(slot)],
                                        kModifierKinds[slot]);
                !reason.isEmpty())
                add(TypeModifierColumn, reason + QStringLiteral(" (wait-list type %1)").arg(slot + 1));
        }

        const QByteArrayView date = cell(DesiredDateColumn);
        if (QString reason = carried(date); !reason.isEmpty())
            add(DesiredDateColumn, reason);
        else if (!date.isEmpty() && !readsAsHostDate(decodeText(date, data_.encoding)))
            add(DesiredDateColumn, QStringLiteral("not a date the host reads; write month/day/year or "
                                                  "year-month-day with a four-digit year"));
    }

private:
    // Why a cell cannot travel in the record as written; empty when it can.
    QString carried(QByteArrayView bytes) const {
        if (bytes.contains('^'))
            return QStringLiteral("holds a \"^\", which would shift the fields behind it");
        // A Windows-1252 table holds nothing else; other encodings are decoded only when not ASCII.
        if (data_.encoding != FileEncoding::Windows1252 && hasHighByte(bytes) &&
            !fitsHostText(decodeText(bytes, data_.encoding)))
            return QStringLiteral("holds a character that Windows-1252 cannot carry to the host");
        return {};
    }

    QString listed(QByteArrayView bytes, const QSet<QByteArray>& list, const char* kind) const {
        if (QString reason = carried(bytes); !reason.isEmpty())
            return reason;
        if (bytes.isEmpty())
            return QStringLiteral("empty; choose one of the host's %1").arg(QLatin1String(kind));
        // A view of the bytes is enough for the lookup; QSet needs the key type.
        if (!list.contains(QByteArray::fromRawData(bytes.data(), bytes.size())))
            return QStringLiteral("not in the host's list of %1").arg(QLatin1String(kind));
        return {};
    }

    const TableData& data_;
    QSet<QByteArray> institutions_;
    std::array<QSet<QByteArray>, 4> modifiers_;
};

} // namespace

HostLists fetchHostLists(TRPCBroker& broker) {
    HostLists lists;
    lists.institutions = institutionList(broker);
    for (int type = 1; type <= 4; ++type)
        lists.modifiers[std::size_t(type - 1)] = typeModifierList(broker, type);
    return lists;
}

QString problemText(const CellProblem& problem) {
    return recordColumnHeading(problem.column) + QStringLiteral(": ") + problem.reason;
}

std::vector<CellProblem> checkEntries(const RecordTable& table, const HostLists& lists) {
    const Checker checker(lists, table.data());
    std::vector<CellProblem> problems;
    for (int record = 0; record < table.rowCount(); ++record)
        if (!isImportedRecord(table, record))
            checker.check(record, problems);
    return problems;
}

std::vector<CellProblem> checkEntry(const RecordTable& table, int record, const HostLists& lists) {
    std::vector<CellProblem> problems;
    if (!isImportedRecord(table, record))
        Checker(lists, table.data()).check(record, problems);
    return problems;
}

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
