/*
 * Answers the wait-list calls: lookups that turn seed data into "^"-separated lines, and the
 * import of one record into the store. procedures() ties each name to a lambda that captures this,
 * so the object must outlive the table. An import passes the parameter check, checkImportRecord()
 * and the store in turn, and the reply is "1" or "-1^" with a reason; the outcome of the last two
 * steps is also logged.
 */
#include "ApplicationProcedures.h"

#include "WaitListImport.h"
#include "WireConstants.h"

#include <QDateTime>

namespace tarvikhost {

ApplicationProcedures::ApplicationProcedures(const SeedData& seed, HostStore& store, SessionTable& sessions,
                                             RequestLog& log)
    : seed_(seed), store_(store), sessions_(sessions), log_(log) {}

std::vector<Procedure> ApplicationProcedures::procedures() {
    // Builds a handler for one fixed type: lookup(2) gives one that ignores its call and runs
    // modifiers(2).
    auto lookup = [this](int type) { return [this, type](const HostCall&) { return modifiers(type); }; };
    return {
        {kInstitutionsProcedure, ProcedureAccess::Context,
         [this](const HostCall& call) { return institutions(call); }},
        {kTeamsProcedure, ProcedureAccess::Context, lookup(1)},
        {kTeamPositionsProcedure, ProcedureAccess::Context, lookup(2)},
        {kServicesProcedure, ProcedureAccess::Context, lookup(3)},
        {kClinicsProcedure, ProcedureAccess::Context, lookup(4)},
        {kWaitListImportProcedure, ProcedureAccess::Context,
         [this](const HostCall& call) { return importRecord(call); }},
    };
}

// Line 0 counts the institutions; then "name^station" each.
HostReply ApplicationProcedures::institutions(const HostCall&) {
    // Two institutions give three lines, the first being "2".
    std::vector<std::string> lines{std::to_string(seed_.institutions.size())};
    for (const SeedInstitution& institution : seed_.institutions)
        lines.push_back(institution.name + "^" + institution.station);
    return HostReply::lines(lines);
}

// Line 0 counts the entries, line 1 names the columns; then "id^name" each.
HostReply ApplicationProcedures::modifiers(int waitListType) {
    // Dereferenced unchecked, so the type must be one the seed has a list for; procedures() passes
    // 1 to 4.
    const std::vector<SeedEntry>& entries = *seed_.modifiersOfType(waitListType);
    std::vector<std::string> lines{std::to_string(entries.size()), "IEN^NAME"};
    for (const SeedEntry& entry : entries)
        lines.push_back(entry.id + "^" + entry.name);
    return HostReply::lines(lines);
}

HostReply ApplicationProcedures::importRecord(const HostCall& call) {
    if (call.params.size() != 1 || call.params[0].kind == HostParam::Kind::List)
        return HostReply::value("-1^The import record is expected as one literal parameter");
    ImportCheck check = checkImportRecord(call.params[0].value, seed_);
    if (!check.accepted) {
        log_.note(call.connectionId, "import refused: " + check.reason);
        return HostReply::value("-1^" + check.reason);
    }
    // The user and the time come from the session and the host's clock, in UTC, so the check has
    // to produce the entry first.
    check.entry.userNumber = sessions_.get(call.connectionId).userNumber;
    check.entry.enteredAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    switch (store_.addWaitListEntry(check.entry)) {
    case HostStore::AddResult::Added:
        log_.note(call.connectionId, "import stored for patient " + check.entry.patientId);
        return HostReply::value("1");
    case HostStore::AddResult::Duplicate:
        log_.note(call.connectionId, "import refused: patient " + check.entry.patientId + " already waiting");
        // pieces counts from 0, and the piece named last depends on the type: type 2 takes
        // pieces[6].
        return HostReply::value("-1^Patient " + check.entry.pieces[0] +
                                " is already waiting for wait list type " + check.entry.pieces[3] + " (" +
                                waitListTypeName(check.entry.waitListType) + "), " +
                                check.entry.pieces[4 + check.entry.waitListType]);
    case HostStore::AddResult::Failed:
        break;
    }
    // Only a failed store gets here. The log has the store's error, the client a general text.
    log_.note(call.connectionId, "import not stored: " + store_.lastError());
    return HostReply::value("-1^The host could not store the entry; try again later");
}

} // namespace tarvikhost
