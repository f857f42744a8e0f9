// The host's request decoding. The input is what a client sends on a session, read as the
// session reads it: "{KQM}", a five-digit total and that many bytes, message after message, each
// decoded by RequestDecoder and served by the simulated host's procedures under their access
// rules, until a goodbye, a connect or bytes that are not a message end the session. An input
// that does not begin with "{KQM}" is decoded as one message body by itself.
#include "FuzzEntry.h"

#include "Hash.h"
#include "RequestDecoder.h"
#include "SimulatedHost.h"
#include "WireConstants.h"

#include <QDir>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr std::uint64_t kConnection = 1;

// One host for the whole run, its database in a folder of its own that goes when the run ends.
class FuzzHost {
public:
    FuzzHost() {
        const char* shm = "/dev/shm";
        std::string base = QDir(shm).exists() ? shm : QDir::tempPath().toStdString();
        std::string folder = base + "/tarvik-fuzz-host-XXXXXX";
        folder_ = ::mkdtemp(folder.data()) ? folder : std::string();
        fuzzCheck(!folder_.empty(), "cannot make the host's folder");
        host_ = std::make_unique<tarvikhost::SimulatedHost>(TARVIK_FUZZ_HOST_SEED, folder_ + "/host.db");
    }
    ~FuzzHost() {
        host_.reset();
        QDir(QString::fromStdString(folder_)).removeRecursively();
    }

    // A session signed on with the seed's application handle and the import context open, so that
    // every procedure can be reached.
    void startSession() {
        host_->connectionClosed(kConnection);
        call("ZNS AV CODE", "HANDLE-201");
        call("KQM CREATE CONTEXT", encryptWith("RQ WAIT LIST GUI", 3, 11));
    }

    void serve(tarvikhost::HostCall call) {
        call.connectionId = kConnection;
        host_->handle(call);
    }

private:
    void call(const std::string& procedure, const std::string& literal) {
        tarvikhost::HostCall call;
        call.procedure = procedure;
        call.params.push_back({tarvikhost::HostParam::Kind::Literal, literal, {}});
        serve(call);
    }

    std::string folder_;
    std::unique_ptr<tarvikhost::SimulatedHost> host_;
};

FuzzHost& fuzzHost() {
    static FuzzHost host;
    return host;
}

// Serves one decoded message; false when the session ends with it.
bool serveMessage(const std::string& body) {
    const auto message = tarvikhost::decodeMessage(body);
    if (!message || message->kind != tarvikhost::DecodedMessage::Kind::Call)
        return false;
    fuzzHost().serve(message->call);
    return true;
}

} // namespace

TARVIK_FUZZ_TARGET(fuzzRequestDecoder) {
    const std::string stream(reinterpret_cast<const char*>(data), size);
    const std::string prefix = kMessagePrefix;
    if (stream.compare(0, prefix.size(), prefix) != 0) {
        std::string error;
        const auto message = tarvikhost::decodeMessage(stream, &error);
        fuzzCheck(message.has_value() == error.empty(),
                  "a refused message says nothing, or a decoded one names an error");
        return 0;
    }
    fuzzHost().startSession();
    std::size_t at = 0;
    while (stream.compare(at, prefix.size(), prefix) == 0) {
        const auto total = tarvikhost::decodeTotal(stream.substr(at + prefix.size(), 5));
        const std::size_t start = at + prefix.size() + 5;
        if (!total || start + *total > stream.size())
            break; // the session waits for bytes that never come, and times out
        if (!serveMessage(stream.substr(start, *total)))
            break;
        at = start + *total;
    }
    return 0;
}
