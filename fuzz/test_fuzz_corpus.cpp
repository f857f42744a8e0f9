// Every file of every fuzz target's corpus through the target's entry, as the fuzzer runs it: the
// inputs that once found a fault keep it fixed. An input that breaks a property fails the test,
// naming the input and the property.
#include "FuzzEntry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

// Each entry takes the raw bytes of one input and reports a broken property by throwing
// FuzzPropertyBroken, not through its return value.
int fuzzReplyReader(const std::uint8_t* data, std::size_t size);
int fuzzParameters(const std::uint8_t* data, std::size_t size);
int fuzzRequestDecoder(const std::uint8_t* data, std::size_t size);
int fuzzImportFile(const std::uint8_t* data, std::size_t size);
int fuzzWorkbook(const std::uint8_t* data, std::size_t size);

namespace {

struct Target {
    const char* name; // its folder under fuzz/corpus
    int (*entry)(const std::uint8_t*, std::size_t);
};

// GoogleTest prints a test's parameter through this operator; without it a failure would show the
// struct as bare bytes.
std::ostream& operator<<(std::ostream& out, const Target& target) {
    return out << target.name;
}

// A name serves as corpus folder and as test name, so it must be unique and hold only letters,
// digits and underscores.
const Target targets[] = {
    {"reply_reader", fuzzReplyReader},
    {"parameters", fuzzParameters},
    {"request_decoder", fuzzRequestDecoder},
    {"import_file", fuzzImportFile},
    {"workbook", fuzzWorkbook},
};

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Turns a broken property into a non-fatal failure, so that the inputs after it still run.
void runInput(Entry entry, const QByteArray& bytes) {
    try {
        entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
              static_cast<std::size_t>(bytes.size()));
    } catch (const FuzzPropertyBroken& broken) {
        ADD_FAILURE() << "fuzz property broken: " << broken.what();
    }
}

TARVIK_FUZZ_TARGET(fuzzNonEmpty) {
    fuzzCheck(size > 0 && data != nullptr, "the input is empty");
    return 0;
}

TEST(FuzzHarness, ABrokenPropertyFailsTheTestWithItsText) {
    EXPECT_NONFATAL_FAILURE(runInput(fuzzNonEmpty, QByteArray()), "fuzz property broken: the input is empty");
    // An input that keeps the property must add no failure.
    runInput(fuzzNonEmpty, QByteArray("x"));
}

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryInputPasses) {
    const QDir folder(QStringLiteral(TARVIK_FUZZ_CORPUS "/") + GetParam().name);
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // Without this an empty or missing folder would pass, having run nothing.
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << folder.path().toStdString();
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // runInput does not know the file's name; the trace adds it to failures reported in this
        // scope.
        SCOPED_TRACE(name.toStdString());
        runInput(GetParam().entry, file.readAll());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
