// The host takes the desired date as the tool's date editor writes it.
#include "ShortDate.h"
#include "WaitListImport.h"

#include <gtest/gtest.h>

namespace {

const char* const kSeed = TARVIK_TEST_DATA "/host-seed.json";

std::string recordWithDate(const std::string& date) {
    return "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^" + date;
}

TEST(ImportDate, WorkstationShortFormatWithFourDigitYearIsTaken) {
    const tarvikhost::SeedData seed = tarvikhost::loadSeedData(kSeed);
    const std::string written = formatShortDate(QDate(2027, 3, 5)).toStdString();
    const tarvikhost::ImportCheck check = tarvikhost::checkImportRecord(recordWithDate(written), seed);
    EXPECT_TRUE(check.accepted) << written << ": " << check.reason;
    // What was taken before still is.
    for (const char* date : {"03/05/2027", "3/5/2027", "2027-03-05", ""})
        EXPECT_TRUE(tarvikhost::checkImportRecord(recordWithDate(date), seed).accepted) << date;
}

} // namespace
