/*
 * Signs users on by access and verify code or by application handle, and serves the calls that
 * follow: user details, divisions and verify code changes. avCode() picks the path, and both paths
 * end in accept() or refuse(), which write the connection's session that later calls read. The
 * seed is only read; attempt counts and changed verify codes live in the store, which overrides
 * the seed's code once a user has changed it. Codes are upper-cased on arrival, so comparisons
 * ignore case.
 */
#include "SignOnProcedures.h"

#include "EncryptedParam.h"
#include "MFunStr.h"
#include "WireConstants.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>

namespace tarvikhost {

namespace {

// The refusal of a locked access code, with how long the lock lasts.
std::string lockedText(int lockoutSeconds) {
    // Whole minutes are given as such: 600 becomes "10 minutes", while 90 becomes "90 seconds".
    const std::string span = lockoutSeconds % 60 == 0 ? std::to_string(lockoutSeconds / 60) + " minutes"
                                                      : std::to_string(lockoutSeconds) + " seconds";
    return "Too many invalid sign-on attempts. This access code is locked for " + span + "; try again later.";
}

std::string firstParam(const HostCall& call) {
    return call.params.empty() ? std::string() : call.params[0].value;
}

bool hasLetterAndDigit(const std::string& code) {
    // The lambdas take unsigned char because isalpha() and isdigit() are undefined for negative
    // values.
    const bool letter =
        std::any_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c); });
    const bool digit = std::any_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
    return letter && digit;
}

HostReply cvcRefused(const std::string& reason) {
    return HostReply::lines({"1", reason});
}

} // namespace

// Without a clock from the caller, the system time in whole seconds is used. listenerPort is a
// function so that each setup reply asks for the port of that moment.
SignOnProcedures::SignOnProcedures(const SeedData& seed, HostStore& store, SessionTable& sessions,
                                   RequestLog& log, std::function<std::uint16_t()> listenerPort, Clock clock)
    : seed_(seed), store_(store), sessions_(sessions), log_(log), listenerPort_(std::move(listenerPort)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); })) {}

std::vector<Procedure> SignOnProcedures::procedures() {
    // Turns a pointer to a member function into a handler. It captures this, so the object must
    // outlive the table returned.
    auto bind = [this](HostReply (SignOnProcedures::*method)(const HostCall&)) {
        return [this, method](const HostCall& call) { return (this->*method)(call); };
    };
    // Changing the verify code asks for less than SignedOn, because a user with an expired code
    // has to reach it before being signed on.
    return {
        {kSignonSetupProcedure, ProcedureAccess::Open, bind(&SignOnProcedures::signonSetup)},
        {kIntroMessageProcedure, ProcedureAccess::Open, bind(&SignOnProcedures::introMessage)},
        {kAccessVerifyProcedure, ProcedureAccess::Open, bind(&SignOnProcedures::avCode)},
        {kVerifyCodeHelpProcedure, ProcedureAccess::Open, bind(&SignOnProcedures::verifyCodeHelp)},
        {kChangeVerifyCodeProcedure, ProcedureAccess::Identified, bind(&SignOnProcedures::changeVerifyCode)},
        {kUserInfoProcedure, ProcedureAccess::SignedOn, bind(&SignOnProcedures::userInfo)},
        {kDivisionGetProcedure, ProcedureAccess::SignedOn, bind(&SignOnProcedures::divisionGet)},
        {kDivisionSetProcedure, ProcedureAccess::SignedOn, bind(&SignOnProcedures::divisionSet)},
    };
}

HostReply SignOnProcedures::signonSetup(const HostCall& call) {
    const HostSettings& s = seed_.settings;
    const bool signedOn = sessions_.get(call.connectionId).state == SignOnState::SignedOn;
    return HostReply::lines(
        {s.serverName, s.volume, s.uci, std::to_string(listenerPort_()), s.device, signedOn ? "1" : "0"});
}

HostReply SignOnProcedures::introMessage(const HostCall&) {
    return HostReply::lines(seed_.introText);
}

HostReply SignOnProcedures::avCode(const HostCall& call) {
    // A handle is sent as it is; anything else must decrypt to "access;verify".
    const std::string param = firstParam(call);
    // A failed decryption gives an empty text, which has no ";" and so goes down the handle path.
    const std::string plain = decryptParam(param).value_or(std::string());
    const std::size_t separator = plain.find(';');
    // The known handles are looked up first, so one that happens to decrypt to something with a
    // ";" is still taken as a handle. Otherwise the first ";" splits: "ab1;cd2" gives "AB1" and
    // "CD2".
    if (seed_.handles.count(param) != 0 || separator == std::string::npos)
        return signOnWithHandle(call, param);
    return signOnWithCodes(call, upperCased(plain.substr(0, separator)),
                           upperCased(plain.substr(separator + 1)));
}

// The hash spreads access codes over a fixed set of mutexes. Equal codes share one, which the
// counting relies on; different codes may share one too and then just wait for each other.
HostReply SignOnProcedures::signOnWithCodes(const HostCall& call, const std::string& accessCode,
                                            const std::string& verifyCode) {
    const HostSettings& s = seed_.settings;
    const std::string locked = lockedText(s.lockoutSeconds);
    // The sign-ons of one access code go one at a time from the count to the check, so that no
    // more codes are checked than the limit allows however many come at once, and the count of a
    // sign-on whose codes are right is cleared before the next one counts.
    const std::lock_guard<std::mutex> serialized(
        attemptLocks_[std::hash<std::string>()(accessCode) % kAttemptLocks]);
    int attempt = 0;
    try {
        // Counts this attempt before any code is compared. The result is its number, or 0 when the
        // access code is locked already.
        attempt = store_.countAttempt(accessCode, clock_(), s.lockoutSeconds, s.maxFailedAttempts);
    } catch (const HostStoreError&) {
        // Without a count nothing limits the guesses: nobody signs on until it works again.
        return refuse(call, false, "The host cannot check sign-on attempts now; try again later.",
                      "sign-on refused: attempts cannot be counted");
    }
    // Decided before the codes are looked at, so even the right ones are refused while the lock
    // lasts.
    if (attempt == 0)
        return refuse(call, true, locked, "sign-on refused: access code locked");

    const SeedUser* user = seed_.userByAccessCode(accessCode);
    // An unknown access code and a wrong verify code get the same answer, so the reply does not
    // tell which of the two was wrong.
    if (!user || !isCurrentVerifyCode(*user, verifyCode)) {
        const std::string logText = "sign-on refused: codes not accepted (attempt " +
                                    std::to_string(attempt) + " of " + std::to_string(s.maxFailedAttempts) +
                                    ")";
        // With a limit of 3, wrong attempts 1 and 2 get the plain refusal and attempt 3 gets the
        // text about the lock.
        if (attempt >= s.maxFailedAttempts)
            return refuse(call, true, locked, logText);
        return refuse(call, false, "Not a valid ACCESS CODE/VERIFY CODE pair.", logText);
    }
    // Also cleared when the code has expired, since the codes themselves were right.
    store_.clearFailedAttempts(accessCode);

    // The user number goes into the session although the sign-on is incomplete, because
    // changeVerifyCode() finds the user through it.
    if (verifyExpired(*user)) {
        // Line 0 stays "0": the caller is not signed on until the code has been changed.
        sessions_.put(call.connectionId, Session{SignOnState::MustChangeVerify, user->userNumber, {}, {}});
        log_.note(call.connectionId, "user " + user->userNumber + " must change the verify code");
        return HostReply::lines(
            {"0", "0", "1", "Your verify code has expired and must be changed now.", "", "0"});
    }
    return accept(call, *user);
}

HostReply SignOnProcedures::signOnWithHandle(const HostCall& call, const std::string& handle) {
    // Wrong handles are limited per connection as wrong codes are per access code: the calls of
    // one connection come one at a time, so the session's count needs no lock of its own.
    const int failed = sessions_.get(call.connectionId).failedHandles;
    const int limit = seed_.settings.maxFailedAttempts;
    if (failed >= limit)
        return refuse(call, true, "Too many invalid application handles on this connection.",
                      "sign-on refused: too many invalid application handles", failed);
    const auto it = seed_.handles.find(handle);
    // A handle whose user number is not in the seed is treated like an unknown one.
    const SeedUser* user = it == seed_.handles.end() ? nullptr : seed_.userByNumber(it->second);
    if (!user)
        return refuse(call, failed + 1 >= limit, "Not a valid application handle.",
                      "sign-on refused: unknown application handle", failed + 1);
    return accept(call, *user);
}

HostReply SignOnProcedures::accept(const HostCall& call, const SeedUser& user) {
    // A fresh session replaces the old one, so a context or division from an earlier sign-on on
    // this connection is not carried over.
    sessions_.put(call.connectionId, Session{SignOnState::SignedOn, user.userNumber, {}, {}});
    log_.note(call.connectionId, "user " + user.userNumber + " signed on");
    // Six fixed lines, the last being the number of message lines after them: a message of two
    // lines gives "2" there and eight lines in all.
    std::vector<std::string> lines{
        user.userNumber, "0", "0", "", "", std::to_string(seed_.postSignOnMessage.size())};
    lines.insert(lines.end(), seed_.postSignOnMessage.begin(), seed_.postSignOnMessage.end());
    return HostReply::lines(lines);
}

HostReply SignOnProcedures::refuse(const HostCall& call, bool forGood, const std::string& reason,
                                   const std::string& logText, int failedHandles) {
    Session refused;
    // A negative argument means "keep the count", which has to be read before put() overwrites the
    // session.
    refused.failedHandles = failedHandles >= 0 ? failedHandles : sessions_.get(call.connectionId).failedHandles;
    sessions_.put(call.connectionId, refused);
    log_.note(call.connectionId, logText);
    return HostReply::lines({"0", forGood ? "1" : "0", "0", reason, "", "0"});
}

// Expects a code already in upper case. After a change the store alone decides, so the seed's code
// no longer works.
bool SignOnProcedures::isCurrentVerifyCode(const SeedUser& user, const std::string& code) const {
    if (store_.hasChangedVerifyCode(user.userNumber))
        return store_.isCurrentVerifyCode(user.userNumber, code);
    return upperCased(user.verifyCode) == code;
}

// The seed's flag never changes, so a code changed in the store is what ends the expiry.
bool SignOnProcedures::verifyExpired(const SeedUser& user) const {
    return user.verifyExpired && !store_.hasChangedVerifyCode(user.userNumber);
}

// Null when the session's user number matches nobody in the seed; the callers answer that with a
// refusal.
const SeedUser* SignOnProcedures::sessionUser(const HostCall& call) const {
    return seed_.userByNumber(sessions_.get(call.connectionId).userNumber);
}

HostReply SignOnProcedures::userInfo(const HostCall& call) {
    const Session session = sessions_.get(call.connectionId);
    const SeedUser* user = seed_.userByNumber(session.userNumber);
    if (!user)
        return HostReply::refused("You are not signed on.");
    std::vector<std::string> lines = user->info;
    for (const SeedDivision& division : user->divisions)
        if (division.number == session.division)
            lines[3] = division.number + "^" + division.name;
    return HostReply::lines(lines);
}

HostReply SignOnProcedures::divisionGet(const HostCall& call) {
    const SeedUser* user = sessionUser(call);
    if (!user)
        return HostReply::refused("You are not signed on.");
    std::vector<std::string> lines{std::to_string(user->divisions.size())};
    // The first piece is left empty: a default division 500 called Main becomes "^Main^500^1".
    for (const SeedDivision& division : user->divisions)
        lines.push_back("^" + division.name + "^" + division.number + "^" + (division.isDefault ? "1" : "0"));
    return HostReply::lines(lines);
}

HostReply SignOnProcedures::divisionSet(const HostCall& call) {
    Session session = sessions_.get(call.connectionId);
    const SeedUser* user = seed_.userByNumber(session.userNumber);
    if (!user)
        return HostReply::refused("You are not signed on.");
    const std::string number = firstParam(call);
    // Only a division on the user's own list can be chosen. Any other number is answered with "0"
    // and leaves the session as it was.
    for (const SeedDivision& division : user->divisions) {
        if (division.number == number) {
            session.division = number;
            sessions_.put(call.connectionId, session);
            return HostReply::lines({"1"});
        }
    }
    return HostReply::lines({"0"});
}

std::string SignOnProcedures::verifyCodeRules() const {
    const HostSettings& s = seed_.settings;
    // The length limits are the settings that newCodeProblem() checks, so help and refusal quote
    // the same numbers.
    return "A verify code is " + std::to_string(s.verifyCodeMinLength) + " to " +
           std::to_string(s.verifyCodeMaxLength) +
           " characters long and holds at least one letter and one digit; \";\" and \"^\" are not allowed. "
           "The new code must differ from your access code and from your previous verify codes.";
}

HostReply SignOnProcedures::verifyCodeHelp(const HostCall&) {
    return HostReply::lines({verifyCodeRules()});
}

// Returns the first problem found, or an empty text for an acceptable code. The code arrives in
// upper case, hence upperCased() on the seed's values it is compared with.
std::string SignOnProcedures::newCodeProblem(const SeedUser& user, const std::string& code) const {
    const HostSettings& s = seed_.settings;
    // Both limits are inclusive: with 8 and 20, codes of 8 and of 20 characters pass while 7 and
    // 21 are refused.
    if (int(code.size()) < s.verifyCodeMinLength || int(code.size()) > s.verifyCodeMaxLength)
        return "The new verify code must be " + std::to_string(s.verifyCodeMinLength) + " to " +
               std::to_string(s.verifyCodeMaxLength) + " characters long.";
    for (unsigned char c : code)
        if (c < 32 || c > 126 || c == ';')
            return "The new verify code may hold printable characters other than \";\" and \"^\" only.";
    if (!hasLetterAndDigit(code))
        return "The new verify code must hold at least one letter and one digit.";
    if (code == upperCased(user.accessCode))
        return "The new verify code must differ from the access code.";
    // The seed's code is compared as well as the store's record of previous ones, so going back to
    // the original code is refused too.
    if (code == upperCased(user.verifyCode) || store_.isPreviousVerifyCode(user.userNumber, code))
        return "This verify code has been used before; choose another one.";
    return {};
}

HostReply SignOnProcedures::changeVerifyCode(const HostCall& call) {
    const SeedUser* user = sessionUser(call);
    if (!user)
        return HostReply::refused("You are not signed on.");
    const std::string param = firstParam(call);
    // Three codes need exactly two separators. Without this check a missing piece would go on as
    // an empty code and a surplus one would be dropped unnoticed.
    if (std::count(param.begin(), param.end(), '^') != 2)
        return cvcRefused("The old, new and confirmed verify codes are expected.");
    // Each code is encrypted by itself, so the parameter is split first and its pieces, counted
    // from 1, are decrypted one by one.
    const auto oldCode = decryptParam(Piece(param, "^", 1));
    const auto newCode = decryptParam(Piece(param, "^", 2));
    const auto confirmCode = decryptParam(Piece(param, "^", 3));
    if (!oldCode || !newCode || !confirmCode)
        return cvcRefused("The verify codes must be sent encrypted.");
    return applyVerifyCodeChange(call, *user, upperCased(*oldCode), upperCased(*newCode),
                                 upperCased(*confirmCode));
}

HostReply SignOnProcedures::applyVerifyCodeChange(const HostCall& call, const SeedUser& user,
                                                  const std::string& oldCode, const std::string& newCode,
                                                  const std::string& confirmCode) {
    // The current code comes first, so a caller who does not know it learns nothing about whether
    // the new one would be accepted.
    if (!isCurrentVerifyCode(user, oldCode))
        return cvcRefused("The current verify code is not correct.");
    if (newCode != confirmCode)
        return cvcRefused("The new verify code and its confirmation do not match.");
    if (newCode == oldCode)
        return cvcRefused("The new verify code must differ from the current one.");
    const std::string problem = newCodeProblem(user, newCode);
    if (!problem.empty())
        return cvcRefused(problem);
    try {
        // Stored before the session is touched: if this fails, a user who must change the code
        // stays in that state and can try again.
        store_.storeVerifyCode(user.userNumber, newCode);
    } catch (const HostStoreError&) {
        return cvcRefused("The host could not store the new verify code; try again later.");
    }
    Session session = sessions_.get(call.connectionId);
    // A user held back by an expired code is signed on by the change itself, without sending the
    // codes again. A session that was signed on already keeps its state, context and division.
    if (session.state == SignOnState::MustChangeVerify) {
        session.state = SignOnState::SignedOn;
        sessions_.put(call.connectionId, session);
        log_.note(call.connectionId, "user " + user.userNumber + " changed the verify code and signed on");
    } else {
        log_.note(call.connectionId, "user " + user.userNumber + " changed the verify code");
    }
    return HostReply::lines({"0"});
}

} // namespace tarvikhost
