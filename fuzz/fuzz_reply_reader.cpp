// The client's reply reading, through the real transport: a host of raw bytes on loopback takes
// the connect message, calls back, waits for the call's request and answers it with the input's
// bytes (after the first, which sets how many bytes go per write, 0 = all at once), then closes.
// Whatever the bytes are, the call returns a reply text or fails with a broker error, within
// its time limit; a reply text is split into lines that hold no line break.
#include "FuzzEntry.h"

#include "Rpcberr.h"
#include "Socket.h"
#include "WSockc.h"
#include "WireProtocol.h"

#include <string>
#include <thread>

namespace {

class RawHost {
public:
    RawHost(std::string reply, std::size_t chunk) : reply_(std::move(reply)), chunk_(chunk) {
        std::string address;
        fuzzCheck(listener_.create() && listener_.bind("127.0.0.1", 0) &&
                      listener_.localAddress(address, port_) && listener_.listen(1),
                  "cannot listen on loopback");
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHost() { thread_.join(); }
    std::uint16_t port() const { return port_; }

private:
    // One whole message: "{KQM}", the five-digit total and that many bytes.
    static bool readMessage(TcpSocket& socket, std::string& message, const Deadline& deadline) {
        char buffer[4096];
        auto want = [&] {
            if (message.size() < 10)
                return std::size_t(10);
            const std::string total = message.substr(5, 5);
            return total.find_first_not_of("0123456789") == std::string::npos ? 10 + std::stoul(total)
                                                                              : message.size();
        };
        while (message.size() < want()) {
            const long count = socket.receive(buffer, sizeof buffer, deadline);
            if (count <= 0)
                return false;
            message.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

    void serve() {
        const Deadline deadline = Deadline::after(std::chrono::seconds(5));
        std::string peer, connect;
        const std::unique_ptr<TcpSocket> first = listener_.accept(deadline, peer);
        if (!first || !readMessage(*first, connect, deadline))
            return;
        const std::size_t addressAt = connect.find("TCPconnect^") + 11;
        const std::size_t portAt = connect.find('^', addressAt) + 1;
        const auto port = static_cast<std::uint16_t>(std::stoi(connect.substr(portAt)));
        first->sendAll(std::string("\0\0accept\x04", 9), deadline);
        TcpSocket back;
        std::string request;
        if (!back.create() || !back.connect("127.0.0.1", port, deadline) ||
            !readMessage(back, request, deadline))
            return;
        const std::size_t step = chunk_ ? chunk_ : reply_.size() + 1;
        for (std::size_t at = 0; at < reply_.size(); at += step)
            if (!back.sendAll(reply_.substr(at, step), deadline))
                return;
        // Then the goodbye, if the client is still there to send it, answered by the close.
    }

    std::string reply_;
    std::size_t chunk_;
    TcpSocket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace

TARVIK_FUZZ_TARGET(fuzzReplyReader) {
    if (size == 0)
        return 0;
    RawHost host(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] % 16);
    int handle = 0;
    try {
        handle = OpenConnection(false, "127.0.0.1", host.port(), 1);
    } catch (const EBrokerError&) {
        fuzzCheck(false, "the connect failed against a host that accepts it");
    }
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = "fuzz";
    std::string first, second;
    try {
        const std::string reply = CallProcedure(handle, "FUZZ REPLY", "0", params, 1, first, second);
        fuzzCheck(reply.empty() || reply[0] != kHostErrorMark, "a host error came back as a reply");
        fuzzCheck(first.size() <= 255 && second.size() <= 255, "a packet longer than its length byte allows");
        for (const std::string& line : SplitReplyLines(reply))
            fuzzCheck(line.find_first_of("\r\n") == std::string::npos, "a result line holds a line break");
    } catch (const EBrokerError& error) {
        // A host error's action is the rest of its reply text, which may be empty.
        fuzzCheck(error.Code == kMError || !error.Action.empty(), "a socket error without an action");
        fuzzCheck(!error.Message.empty(), "a broker error without a message");
    }
    CloseConnection(handle);
    return 0;
}
