// Each program's manual page documents every option its --help lists, and has the sections an
// administrator looks for.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <string>

namespace {

// Runs a program with --help, picks the option names out of what it prints and looks for them in
// that program's manual page, then looks there for four section headings. A PageCase carries one
// program through the parameterized test, and pageText strips the roff markup first so that names
// compare as plain text. The programs are started for real, so they must be built before, while
// the pages are read from the source folder.
struct PageCase {
    const char* name;
    const char* program;
    const char* page; // relative to the source folder
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// The page's text with the font changes left out and "\-" as "-".
QString pageText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QString text = QString::fromUtf8(file.readAll());
    // Takes out \fB, \fI, \fR and \fP. With the next step, "\fB\-\-json\fR" in the page becomes
    // "--json", as the help spells it.
    text.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return text;
}

class ManualPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManualPages, NameEveryOptionOfTheHelpAndTheExitStatusAndFiles) {
    const PageCase& c = GetParam();
    QProcess process;
    QProcessEnvironment env;
    // PATH is the only variable passed on, so nothing else set by the caller can change the help.
    env.insert("PATH", qEnvironmentVariable("PATH"));
    process.setProcessEnvironment(env);
    process.start(QString::fromLatin1(c.program), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_EQ(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    const QString page = pageText(QStringLiteral(TARVIK_SOURCE_DIR "/") + QString::fromLatin1(c.page));

    // The option lines of the help: "  -s, --server HOST  ..." or "      --json  ...".
    const QRegularExpression optionLine(QStringLiteral(R"(^  (?:(-[a-zA-Z]), |    )(--[a-z][a-z0-9-]*))"));
    int options = 0;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = optionLine.match(line);
        if (!match.hasMatch())
            continue;
        // A line with only a long name leaves the first capture empty; "-s, --server HOST" gives
        // "-s" and "--server".
        for (const QString& name : {match.captured(1), match.captured(2)}) {
            if (name.isEmpty())
                continue;
            ++options;
            // The look-arounds demand a whole name: "-s" is not found inside "--server", because a
            // hyphen stands before it there.
            const QRegularExpression inPage(QStringLiteral(R"((?<![\w-]))") +
                                            QRegularExpression::escape(name) +
                                            QStringLiteral(R"((?![\w-]))"));
            EXPECT_TRUE(page.contains(inPage)) << c.page << " does not name " << name.toStdString();
        }
    }
    // Keeps the loop from passing with nothing matched, should the layout of the help change.
    EXPECT_GE(options, 2) << help.toStdString();
    for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH FILES"})
        EXPECT_TRUE(page.contains(QLatin1String(section))) << c.page << " has no " << section;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPages,
    ::testing::Values(PageCase{"Tool", TARVIK_APP_PROGRAM, "src/app/tarvik.1"},
                      PageCase{"Import", TARVIK_IMPORT_PROGRAM, "tools/tarvik-import/tarvik-import.1"},
                      PageCase{"Rpc", TARVIK_RPC_PROGRAM, "tools/tarvik-rpc/tarvik-rpc.1"},
                      PageCase{"AuthProxy", TARVIK_AUTHPROXY_PROGRAM,
                               "tools/tarvik-authproxy/tarvik-authproxy.1"},
                      PageCase{"Host", TARVIK_HOST_PROGRAM, "host/tarvik-host.1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
