// The desktop run and tarvik-import on the same import files, each against a simulated host of
// its own fresh from the same seed: the same statuses and the same saved bytes.
#include "test_frmmain_support.h"

#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <QFile>
#include <QProcess>

namespace apptest {
namespace {

const std::string kDemoSeed = TARVIK_SOURCE_DIR "/host/data/demo-seed.json";
const std::string kDemoAccess = "DEMO1234";
const std::string kDemoVerify = "DEMO1234!";

struct SameFileCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::vector<std::string> statusesOf(const RecordTable& table) {
    std::vector<std::string> list;
    for (int row = 0; row < table.rowCount(); ++row)
        list.push_back(
            (table.text(row, PatientColumn) + QStringLiteral(" => ") + table.text(row, ImportStatusColumn))
                .toStdString());
    return list;
}

class DesktopAndBatchTest : public FrmMainTest, public ::testing::WithParamInterface<SameFileCase> {
protected:
    std::string seedFile() const override { return kDemoSeed; }

    void SetUp() override {
        ui.access = kDemoAccess;
        ui.verify = kDemoVerify;
        FrmMainTest::SetUp();
    }

    // Open (the options dialog skipped), the import run and Save to a new file, in the window.
    QString desktopRun(const QString& file) {
        activateConnected();
        frm().show();
        onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
        fileDialogs.opens.push_back(file);
        frm().Open1Click();
        EXPECT_EQ(MainState::FileOpen, frm().state());
        importAndWait();
        EXPECT_EQ(MainState::RunFinished, frm().state());
        const QString saved = dir.filePath(QStringLiteral("desktop-saved.csv"));
        fileDialogs.saves.push_back(saved);
        frm().Save1->trigger();
        return saved;
    }

    // tarvik-import against a second host, saving to a new file; its exit code.
    int batchRun(const QString& file, const QString& saved) {
        tarvikhost::SimulatedHost batchHost(kDemoSeed,
                                            dir.filePath(QStringLiteral("batch-host.db")).toStdString());
        if (!batchHost.server().listen("127.0.0.1", 0)) {
            ADD_FAILURE() << batchHost.server().errorString();
            return -1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARVIK_ACCESS_CODE"), QString::fromStdString(kDemoAccess));
        env.insert(QStringLiteral("TARVIK_VERIFY_CODE"), QString::fromStdString(kDemoVerify));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("machine")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM),
                      {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                       QString::number(batchHost.server().port()), QStringLiteral("-o"), saved, file});
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tarvik-import did not finish";
            return -1;
        }
        batchErrors = process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::string batchErrors;
};

TEST_P(DesktopAndBatchTest, GiveTheSameStatusesAndTheSameSavedBytes) {
    const QString desktopFile = dir.filePath(QStringLiteral("desktop.csv"));
    const QString batchFile = dir.filePath(QStringLiteral("batch.csv"));
    ASSERT_TRUE(writeBytes(desktopFile, GetParam().bytes));
    ASSERT_TRUE(writeBytes(batchFile, GetParam().bytes));

    const QString desktopSaved = desktopRun(desktopFile);
    const QString batchSaved = dir.filePath(QStringLiteral("batch-saved.csv"));
    EXPECT_EQ(1, batchRun(batchFile, batchSaved)) << batchErrors; // some records refused

    RecordTable batchTable;
    ASSERT_TRUE(openImportFile(batchSaved, batchTable));
    const std::vector<std::string> desktopStatuses = statusesOf(frm().records());
    EXPECT_EQ(desktopStatuses, statusesOf(batchTable));
    const QByteArray desktopBytes = readBytes(desktopSaved);
    EXPECT_EQ(desktopBytes, readBytes(batchSaved));
    // Neither side left the file as it was: there are verdicts of both kinds to agree on.
    EXPECT_NE(desktopBytes, GetParam().bytes);
    EXPECT_TRUE(desktopBytes.contains("success"));
    EXPECT_TRUE(desktopBytes.contains("Failed - "));
    EXPECT_EQ(readBytes(desktopFile), GetParam().bytes);
    EXPECT_EQ(readBytes(batchFile), GetParam().bytes);
    EXPECT_TRUE(dialogs.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ImportFiles, DesktopAndBatchTest,
    ::testing::Values(
        SameFileCase{"SampleImport",
                     readBytes(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"))},
        // Semicolons with a quoted comma, a record already imported in the middle (passed over),
        // a Windows-1252 byte in a patient's name, LF and CR LF line ends.
        SameFileCase{
            "SemicolonsWithAnImportedRecordAndWindows1252",
            QByteArray("\"EVERLY,SANNE\";TARVIK MAIN;3;CARDIOLOGY;;\r\n"
                       "M\xc9NDEZ;TARVIK MAIN;1;RED TEAM;01/20/2027;\n"
                       "\"BRISK,TOMAS\";TARVIK NORTH CLINIC;4;SKIN CARE CLINIC;2027-02-01;success\r\n"
                       "\"FALLOW,ROBIN\";TARVIK MAIN;1;RED TEAM;01/20/2027;\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
