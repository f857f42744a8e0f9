#pragma once
// Import sessions on the host's own protocol, for load runs and for tests that start the host as a
// program: a seed with one user per session, distinct records per patient, and a session that
// signs on, opens the wait-list context and imports record after record.
#include "../host/test_hostserver_client.h"
#include "Hash.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>

namespace rawimport {

inline const char* const kModifierKinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};

inline QJsonArray named(const char* prefix, int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)},
                                {"name", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)}});
    return list;
}

inline QString accessCode(int user) {
    return QStringLiteral("LOAD%1").arg(user, 4, 10, QLatin1Char('0'));
}
inline QString verifyCode(int user) {
    return QStringLiteral("VERIFY%1!").arg(user, 4, 10, QLatin1Char('0'));
}

// One user per session: the host counts a sign-on attempt before it checks the codes, so that
// attempts at once cannot check more guesses than its limit, and many sign-ons at once with one
// access code would be refused as locked.
inline bool writeSeed(const QString& path, int users, int patients) {
    QJsonArray userList;
    for (int i = 0; i < users; ++i)
        userList.append(
            QJsonObject{{"userNumber", QString::number(i + 1)},
                        {"accessCode", accessCode(i)},
                        {"verifyCode", verifyCode(i)},
                        {"info", QJsonArray{QString::number(i + 1), "L", "L", "", "", "", "", "L"}},
                        {"contexts", QJsonArray{"RQ WAIT LIST GUI"}}});
    QJsonArray patientList;
    for (int i = 0; i < patients; ++i)
        patientList.append(
            QJsonObject{{"id", QString::number(100000 + i)}, {"name", QStringLiteral("LOAD,P%1").arg(i)}});
    const QJsonObject seed{
        {"settings", QJsonObject{{"serverName", "LOAD"}, {"volume", "V"}, {"uci", "U"}}},
        {"introText", QJsonArray{"load"}},
        {"contexts", QJsonObject{{"RQ WAIT LIST GUI", QJsonArray{"RQ W/L IMPORT API"}}}},
        {"users", userList},
        {"institutions", QJsonArray{QJsonObject{{"name", "LOAD HOSPITAL"}, {"station", "1"}}}},
        {"teams", named("TEAM", 4)},
        {"positions", named("POSITION", 4)},
        {"services", named("SERVICE", 4)},
        {"clinics", named("CLINIC", 4)},
        {"patients", patientList},
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) > 0;
}

// Record k (0 to 15) of a patient: one of four modifiers for each of the four types.
inline std::string record(int patient, int k) {
    const int type = 1 + (k % 16) / 4;
    const std::string modifier = std::string(kModifierKinds[type - 1]) + " " + std::to_string(1 + k % 4);
    std::string r = "LOAD,P" + std::to_string(patient) + "^^LOAD HOSPITAL^" + std::to_string(type) + "^";
    for (int t = 1; t <= 4; ++t)
        r += "^" + (t == type ? modifier : std::string());
    return r + "^^01/15/2027";
}

// The reply text of a whole reply; a refusal (first packet) as "refused: " and its text.
inline std::string replyText(const rawclient::Received& r) {
    if (!r.complete)
        return "<no reply>";
    const std::size_t first = static_cast<unsigned char>(r.bytes[0]);
    if (first > 0)
        return "refused: " + r.bytes.substr(1, first);
    const std::size_t second = static_cast<unsigned char>(r.bytes[first + 1]);
    const std::size_t start = first + 2 + second;
    return r.bytes.substr(start, r.bytes.size() - start - 1);
}

// A session of user `user` (see writeSeed), signed on with the wait-list context open.
class Session {
public:
    // Connects, takes the call-back and signs on; on failure, error says at which step.
    bool open(std::uint16_t port, int user, std::chrono::milliseconds limit) {
        limit_ = limit;
        rawclient::Handshake handshake;
        if (!handshake.start(port) || replyText(handshake.connectReply) != "accept")
            return failed("connect: " + replyText(handshake.connectReply));
        handshake.first.close();
        socket_ = handshake.awaitCallback(limit);
        if (!socket_.valid())
            return failed("call-back: none");
        const int a = user % kCipherRowCount, b = (user + 7) % kCipherRowCount;
        const std::string codes = (accessCode(user) + ";" + verifyCode(user)).toStdString();
        const std::string signOn = call("ZNS AV CODE", encryptWith(codes, a, b));
        if (signOn.rfind(std::to_string(user + 1) + "\r\n", 0) != 0)
            return failed("sign-on: " + signOn);
        const std::string context = call("KQM CREATE CONTEXT", encryptWith("RQ WAIT LIST GUI", b, a));
        if (context != "1")
            return failed("context: " + context);
        return true;
    }

    // One call with one literal parameter; its reply text.
    std::string call(const std::string& procedure, const std::string& literal) {
        return replyText(
            rawclient::roundTrip(socket_, rawclient::callMessage(procedure, "0", {{'0', literal}}), limit_));
    }
    std::string import(const std::string& record) { return call("RQ W/L IMPORT API", record); }
    bool goodbye() { return rawclient::roundTrip(socket_, rawclient::goodbyeMessage(), limit_).complete; }

    const std::string& error() const { return error_; }

private:
    bool failed(std::string why) {
        error_ = std::move(why);
        return false;
    }

    rawclient::Socket socket_;
    std::chrono::milliseconds limit_{3000};
    std::string error_;
};

} // namespace rawimport
