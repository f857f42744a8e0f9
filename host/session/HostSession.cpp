/*
 * Keeps one session per connection and decides whether that session may run a given procedure. The
 * table's methods share one mutex, and sessions go in and out as copies, so a change takes effect
 * only through put.
 */
#include "HostSession.h"

#include <algorithm>

namespace tarvikhost {

// An empty result means access is granted. The tests climb from the loosest access level to the
// strictest, and each return relies on the ones above it: a user with an expired verify code still
// reaches Identified procedures but not SignedOn ones.
std::string accessRefusal(const Session& session, const Procedure& procedure, const SeedData& seed) {
    if (procedure.access == ProcedureAccess::Open)
        return {};
    if (session.state == SignOnState::None)
        return "You are not signed on.";
    if (procedure.access == ProcedureAccess::Identified)
        return {};
    if (session.state == SignOnState::MustChangeVerify)
        return "Your verify code has expired and must be changed first.";
    if (procedure.access == ProcedureAccess::SignedOn)
        return {};
    const auto context = seed.contexts.find(session.context);
    if (session.context.empty() || context == seed.contexts.end())
        return "Application context has not been created!";
    const std::vector<std::string>& allowed = context->second;
    if (std::find(allowed.begin(), allowed.end(), procedure.name) == allowed.end())
        return "Remote procedure '" + procedure.name + "' is not allowed in context '" + session.context +
               "'.";
    return {};
}

// An unknown connection gets a default Session and is not added to the table.
Session SessionTable::get(std::uint64_t connectionId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(connectionId);
    return it == sessions_.end() ? Session{} : it->second;
}

void SessionTable::put(std::uint64_t connectionId, const Session& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[connectionId] = session;
}

void SessionTable::forget(std::uint64_t connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(connectionId);
}

int SessionTable::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(sessions_.size());
}

} // namespace tarvikhost
