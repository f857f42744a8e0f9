// The shared key file: created owner-only, refused when others may read it, too short or absent.
#include "SsoToken.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// Each test creates key files in its own temporary directory and checks that the sso functions
// accept or refuse them by permissions, length and presence.
class KeyFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(KeyFileTest, CreatedKeyIsOwnerOnlyAndLoads) {
    const std::string file = path("key");
    sso::createKeyFile(file);
    struct stat info {};
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ(64, sso::loadKeyFile(file).size());
    EXPECT_THROW(sso::createKeyFile(file), sso::KeyFileError) << "an existing key is never replaced";
}

TEST_F(KeyFileTest, KeyReadableByOthersIsRefusedWithAClearError) {
    const std::string file = path("key");
    sso::createKeyFile(file);
    // Each mode adds one permission to 0600: group read, others read, group write.
    for (mode_t mode : {0640u, 0604u, 0620u}) {
        ::chmod(file.c_str(), mode);
        // A catch block instead of EXPECT_THROW, because the message must also name the remedy.
        try {
            sso::loadKeyFile(file);
            ADD_FAILURE() << "mode " << std::oct << mode << " accepted";
        } catch (const sso::KeyFileError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("chmod 600")) << e.what();
        }
    }
}

TEST_F(KeyFileTest, ShortOrMissingKeyIsRefused) {
    const std::string file = path("short");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(file) << "too short\n";
    ::chmod(file.c_str(), 0600);
    // The mode is 0600 here, which leaves the length as the reason for refusal.
    EXPECT_THROW(sso::loadKeyFile(file), sso::KeyFileError);
    EXPECT_THROW(sso::loadKeyFile(path("missing")), sso::KeyFileError);
}

} // namespace
