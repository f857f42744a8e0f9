// Our own texts in the user's language: a program installed beside a translation of the
// template speaks it, and without one it speaks English.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

#ifdef TARVIK_LRELEASE
// Each source text and context name must match the program's own exactly, %1 included, since Qt
// finds a translation by both; a text that differs stays English.
const char kFrenchTranslation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CommandLine</name>
    <message><source>unknown option %1</source><translation>option inconnue %1</translation></message>
    <message><source>Try '%1 --help'.</source><translation>Essayez « %1 --help ».</translation></message>
</context>
<context>
    <name>Options</name>
    <message><source>show this help and stop</source><translation>afficher cette aide</translation></message>
</context>
</TS>
)";

// The child gets nothing but PATH and LANG, so an LC_ALL or LANGUAGE set on the machine running
// the tests cannot overrule the language under test.
std::string runWithLanguage(const QString& program, const QStringList& args, const QString& language,
                            bool standardError) {
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("LANG", language);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(20000));
    return (standardError ? process.readAllStandardError() : process.readAllStandardOutput()).toStdString();
}

TEST(Translations, AProgramBesideATranslationOfTheTemplateSpeaksTheUsersLanguage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The installed layout: bin/PROGRAM and share/tarvik/translations/tarvik_LANGUAGE.qm.
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("share/tarvik/translations"));
    const QString program = dir.filePath("bin/tarvik-import");
    // The copy is what runs, so that bin and share lie under one root in the temporary folder;
    // QFile::copy carries the permissions over, which keeps it executable.
    ASSERT_TRUE(QFile::copy(TARVIK_IMPORT_PROGRAM, program));
    QFile ts(dir.filePath("tarvik_fr.ts"));
    ASSERT_TRUE(ts.open(QIODevice::WriteOnly));
    ts.write(kFrenchTranslation);
    // Closing flushes the text to disk before lrelease opens the file.
    ts.close();
    QProcess lrelease;
    lrelease.start(TARVIK_LRELEASE,
                   {"-silent", ts.fileName(), "-qm", dir.filePath("share/tarvik/translations/tarvik_fr.qm")});
    ASSERT_TRUE(lrelease.waitForFinished(20000));
    ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();

    EXPECT_EQ(runWithLanguage(program, {"--frob"}, "fr_FR.UTF-8", true),
              "tarvik-import: option inconnue '--frob'\nEssayez « tarvik-import --help ».\n");
    // Help goes to standard output, unlike the usage error above. One line is looked for, as the
    // translation holds just this text of the help.
    EXPECT_NE(runWithLanguage(program, {"--help"}, "fr_FR.UTF-8", false)
                  .find("  -h, --help               afficher cette aide\n"),
              std::string::npos);
    // No German translation is installed, so the source texts appear; this also shows that the
    // French file is not taken for another language.
    EXPECT_EQ(runWithLanguage(program, {"--frob"}, "de_DE.UTF-8", true),
              "tarvik-import: unknown option '--frob'\nTry 'tarvik-import --help'.\n");
}
#endif

} // namespace
