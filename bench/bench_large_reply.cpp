// A call through the transport against a raw socket read of the same bytes, for a 10 MB reply
// and for a small one. Both read from the same loopback server, which answers every request
// with one prebuilt reply, so that the difference is the client's own work.
//
//   bench_large_reply [benchmark options]
#include "Rpcberr.h"
#include "Socket.h"
#include "WSockc.h"
#include "WireProtocol.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr char kProcedure[] = "BENCH REPLY";

std::string replyOfSize(std::size_t textSize) {
    std::string text(textSize, 'r');
    for (std::size_t i = 0; i < textSize; i += 80)
        text[i] = '\n';
    return std::string(2, '\0') + text + kReplyEnd;
}

// Answers every request on a connection with the same reply. With a handshake, it first takes
// the connect message, answers "accept" and calls the client back, as the host does.
class ReplyServer {
public:
    ReplyServer(std::string reply, bool handshake) : reply_(std::move(reply)), handshake_(handshake) {
        std::string address;
        if (!listener_.create() || !listener_.bind("127.0.0.1", 0) ||
            !listener_.localAddress(address, port_) || !listener_.listen(1)) {
            std::fprintf(stderr, "no loopback listener\n");
            std::exit(1);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~ReplyServer() { thread_.join(); }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        std::string peer;
        std::unique_ptr<TcpSocket> first = listener_.accept(Deadline::never(), peer);
        if (!first)
            return;
        if (!handshake_) {
            answerEach(*first);
            return;
        }
        char buffer[4096];
        const long count = first->receive(buffer, sizeof buffer, Deadline::never());
        if (count <= 0)
            return;
        const std::string message(buffer, static_cast<std::size_t>(count));
        const std::size_t addressAt = message.find("TCPconnect^") + 11;
        const std::size_t portAt = message.find('^', addressAt) + 1;
        const auto port = static_cast<std::uint16_t>(std::stoi(message.substr(portAt)));
        first->sendAll(std::string("\0\0accept\x04", 9), Deadline::never());
        TcpSocket back;
        if (back.create() && back.connect("127.0.0.1", port, Deadline::never()))
            answerEach(back);
    }

    void answerEach(TcpSocket& connection) {
        char request[4096];
        for (;;) {
            const long count = connection.receive(request, sizeof request, Deadline::never());
            if (count <= 0)
                return;
            if (std::string(request, static_cast<std::size_t>(count)).find("#BYE#") != std::string::npos) {
                connection.sendAll(std::string("\0\0#BYE#\x04", 8), Deadline::never());
                return;
            }
            if (!connection.sendAll(reply_, Deadline::never()))
                return;
        }
    }

    const std::string reply_;
    const bool handshake_;
    TcpSocket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void BM_TransportCall(benchmark::State& state) {
    const auto textSize = static_cast<std::size_t>(state.range(0));
    ReplyServer server(replyOfSize(textSize), true);
    const int socket = OpenConnection(false, "127.0.0.1", server.port(), 30);
    TParams params;
    std::string first, second;
    for (auto _ : state) {
        const std::string reply = CallProcedure(socket, kProcedure, "0", params, 30, first, second);
        if (reply.size() != textSize) {
            state.SkipWithError("short reply");
            break;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    CloseConnection(socket);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textSize));
}

// The same request out and the same reply bytes in, read into one buffer sized for them.
void BM_RawSocketRead(benchmark::State& state) {
    const auto textSize = static_cast<std::size_t>(state.range(0));
    const std::string reply = replyOfSize(textSize);
    ReplyServer server(reply, false);
    TParams params;
    const std::string request = kMessagePrefix + BuildRequest(kProcedure, "0", params);
    TcpSocket client;
    client.create();
    client.connect("127.0.0.1", server.port(), Deadline::never());
    std::unique_ptr<char[]> buffer(new char[reply.size()]);
    for (auto _ : state) {
        client.sendAll(request, Deadline::never());
        std::size_t received = 0;
        while (received < reply.size()) {
            const long count =
                client.receive(buffer.get() + received, reply.size() - received, Deadline::never());
            if (count <= 0) {
                state.SkipWithError("connection lost");
                break;
            }
            received += static_cast<std::size_t>(count);
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    client.close();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textSize));
}

constexpr int kLarge = 10 * 1024 * 1024;
constexpr int kSmall = 64;

BENCHMARK(BM_TransportCall)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSocketRead)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
