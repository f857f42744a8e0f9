#pragma once
// A generated seed for the simulated host: one user (the codes below) with the wait-list
// context, one institution, four teams, positions, services and clinics, and as many patients as
// a benchmark imports entries, so that every entry is new to the host.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace benchseed {

inline const char* const kAccessCode = "BENCH123";
inline const char* const kVerifyCode = "BENCH123!";
inline const char* const kInstitution = "BENCH HOSPITAL";

// "PREFIX 1" to "PREFIX count": the modifiers of one wait-list type.
inline QJsonArray entries(const char* prefix, int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)},
                                {"name", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)}});
    return list;
}

// Patients "BENCH,P1" to "BENCH,Pn", ids 100001 on.
inline void writeSeed(const QString& path, int patientCount) {
    QJsonArray patients;
    for (int i = 1; i <= patientCount; ++i)
        patients.append(
            QJsonObject{{"id", QString::number(100000 + i)}, {"name", QStringLiteral("BENCH,P%1").arg(i)}});
    QJsonArray procedures{"RQ W/L IMPORT API"};
    const QJsonObject seed{
        {"settings", QJsonObject{{"serverName", "BENCH"}, {"volume", "V"}, {"uci", "U"}}},
        {"introText", QJsonArray{"bench"}},
        {"contexts", QJsonObject{{"RQ WAIT LIST GUI", procedures}}},
        {"users", QJsonArray{QJsonObject{{"userNumber", "1"},
                                         {"accessCode", kAccessCode},
                                         {"verifyCode", kVerifyCode},
                                         {"info", QJsonArray{"1", "B", "B", "", "", "", "", "B"}},
                                         {"contexts", QJsonArray{"RQ WAIT LIST GUI"}}}}},
        {"institutions", QJsonArray{QJsonObject{{"name", kInstitution}, {"station", "1"}}}},
        {"teams", entries("TEAM", 4)},
        {"positions", entries("POSITION", 4)},
        {"services", entries("SERVICE", 4)},
        {"clinics", entries("CLINIC", 4)},
        {"patients", patients},
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) < 0)
        throw std::runtime_error("cannot write the bench seed");
}

// Entry i is patient i + 1's only entry; the wait-list types take turns.
inline QByteArray importFile(int count) {
    static const char* const kinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        const int type = 1 + i % 4;
        file += "\"BENCH,P" + QByteArray::number(i + 1) + "\"," + kInstitution + "," +
                QByteArray::number(type) + "," + kinds[type - 1] + " " + QByteArray::number(1 + i / 4 % 4) +
                ",01/15/2027,\r\n";
    }
    return file;
}

} // namespace benchseed
