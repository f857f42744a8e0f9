#pragma once
// A simulated host on the test seed with its database in a temporary directory, a fixed clock
// and a captured request log; calls go straight to its dispatch, without a network. The clock
// and the log are safe to use while the host's threads serve a test's connections.
#include "../support/RecordingDialogs.h"

#include "Hash.h"
#include "MemoryRegistry.h"
#include "Registry.h"
#include "SimulatedHost.h"
#include "WireProtocol.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace hosttest {

using tarvikhost::HostCall;
using tarvikhost::HostParam;
using tarvikhost::HostReply;
using tarvikhost::SimulatedHost;

inline std::string testSeedPath() {
    return TARVIK_TEST_DATA "/host-seed.json";
}
inline std::string demoSeedPath() {
    return TARVIK_TEST_DATA "/../../host/data/demo-seed.json";
}

// The test seed's users.
struct TestUser {
    const char* access;
    const char* verify;
    const char* number;
};
inline constexpr TestUser kOne{"ONE12345", "ONEVERIFY1", "201"};
inline constexpr TestUser kMulti{"MULTI123", "MULTIVERIFY2", "202"};
inline constexpr TestUser kExpired{"OLD12345", "OLDVERIFY3", "203"};
inline constexpr TestUser kNoContext{"NOCTX123", "NOCTXVERIFY4", "204"};
inline const std::string kContext = "RQ WAIT LIST GUI";
inline const std::string kImport = "RQ W/L IMPORT API";

inline HostCall makeCall(std::uint64_t connection, const std::string& procedure,
                         const std::vector<std::string>& literals = {}) {
    HostCall call;
    call.connectionId = connection;
    call.procedure = procedure;
    for (const std::string& literal : literals)
        call.params.push_back(HostParam{HostParam::Kind::Literal, literal, {}});
    return call;
}

inline std::string codesParam(const std::string& access, const std::string& verify) {
    return Encrypt(access + ";" + verify);
}

inline std::string cvcParam(const std::string& oldCode, const std::string& newCode,
                            const std::string& confirm) {
    return Encrypt(oldCode) + "^" + Encrypt(newCode) + "^" + Encrypt(confirm);
}

// An output stream that host threads write to while a test reads what has arrived so far.
class CapturedLog : public std::ostream {
public:
    CapturedLog() : std::ostream(&buffer_) {}
    std::string str() const {
        std::lock_guard lock(buffer_.mutex);
        return buffer_.text;
    }

private:
    struct Buffer : std::streambuf {
        int_type overflow(int_type c) override {
            if (c != traits_type::eof()) {
                std::lock_guard lock(mutex);
                text.push_back(traits_type::to_char_type(c));
            }
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::lock_guard lock(mutex);
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
        mutable std::mutex mutex;
        std::string text;
    };
    Buffer buffer_;
};

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        start();
    }

    void start(const std::string& seed = testSeedPath()) {
        host = std::make_unique<SimulatedHost>(seed, dbPath(), &log, [this] { return now.load(); });
    }
    void restart() {
        host.reset();
        start();
    }
    std::string dbPath() const { return dir.filePath(QStringLiteral("host.db")).toStdString(); }

    HostReply call(std::uint64_t connection, const std::string& procedure,
                   const std::vector<std::string>& literals = {}) {
        return host->handle(makeCall(connection, procedure, literals));
    }
    std::vector<std::string> lines(std::uint64_t connection, const std::string& procedure,
                                   const std::vector<std::string>& literals = {}) {
        const HostReply reply = call(connection, procedure, literals);
        EXPECT_EQ("", reply.refusal) << procedure;
        return SplitReplyLines(reply.text);
    }
    std::vector<std::string> signOn(std::uint64_t connection, const std::string& access,
                                    const std::string& verify) {
        return lines(connection, "ZNS AV CODE", {codesParam(access, verify)});
    }
    // Signs on and opens the wait-list context, asserting both.
    void signOnWithContext(std::uint64_t connection, const TestUser& user = kOne) {
        ASSERT_EQ(user.number, signOn(connection, user.access, user.verify).at(0));
        ASSERT_EQ("1", call(connection, "KQM CREATE CONTEXT", {Encrypt(kContext)}).text);
    }
    std::string import(std::uint64_t connection, const std::string& record) {
        const HostReply reply = call(connection, kImport, {record});
        EXPECT_EQ("", reply.refusal);
        return reply.text;
    }

    QTemporaryDir dir;
    CapturedLog log;
    std::atomic<std::int64_t> now{1'800'000'000};
    std::unique_ptr<SimulatedHost> host;
};

// The host listening on 127.0.0.1 at a port the system picks, for brokers of the test, with
// settings in memory and message boxes only recorded.
class NetworkHostFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        Registry::install(&registry);
        Dialogs::install(&dialogs);
        ASSERT_TRUE(host->server().listen("127.0.0.1", 0)) << host->server().errorString();
    }
    void TearDown() override {
        Dialogs::install(nullptr);
        Registry::install(nullptr);
    }

    MemoryRegistry registry;
    tarviktest::RecordingDialogs dialogs;
};

} // namespace hosttest
