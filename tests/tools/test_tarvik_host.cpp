// tarvik-host as a program: what it prints of the operator's fault texts.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// A fault text with an escape sequence and a bell goes to the start-up line escaped, as every
// text of the request log does, so that it cannot drive the operator's terminal.
TEST(TarvikHostProgramTest, StartUpLinesShowFaultTextsEscaped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess host;
    host.start(QStringLiteral(TARVIK_HOST_PROGRAM),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                dir.filePath(QStringLiteral("host.db")), QStringLiteral("--refuse"),
                QStringLiteral("RQ W/L IMPORT API=bad \x1b[31mred\x07")});
    QByteArray out;
    while (!out.contains("listening on") && host.waitForReadyRead(10000))
        out += host.readAllStandardOutput();
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(10000));
    const QByteArray err = host.readAllStandardError();
    EXPECT_TRUE(err.contains("tarvik-host: fault --refuse RQ W/L IMPORT API=bad \\x1B[31mred\\x07\n")) << err.toStdString();
    EXPECT_FALSE(err.contains('\x1b')) << "a raw escape reached the operator's terminal";
    EXPECT_FALSE(err.contains('\x07')) << "a raw bell reached the operator's terminal";
}

} // namespace
