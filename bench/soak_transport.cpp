// Soak run of the transport: 10,000 calls against an in-process simulated host whose replies
// are sometimes delayed around the time limit, so that calls are cut off and their late replies
// drained. Every reply must belong to its own call. Then Google Benchmark compares one undelayed
// call through the transport with a plain loopback ping-pong of the same bytes.
//
//   soak_transport [--calls=N] [benchmark options]
#include "HostServer.h"
#include "Rpcberr.h"
#include "Socket.h"
#include "WSockc.h"
#include "WireProtocol.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace tarvikhost;

namespace {

constexpr char kProcedure[] = "SOAK ECHO";
// Time limit 0: every wait of a call may last about a tenth of a second.
constexpr int kTimeLimit = 0;

// Parameters: the call number, the host's delay in milliseconds, the padding of the reply.
void fillCall(TParams& params, int number, int delayMs, int padding) {
    const std::string values[] = {std::to_string(number), std::to_string(delayMs), std::to_string(padding)};
    for (int i = 0; i < 3; ++i) {
        params[i].ParamType = ptLiteral;
        params[i].Value = values[i];
    }
}

std::string expectedReply(int number, int padding) {
    return "reply:" + std::to_string(number) + ":" + std::string(static_cast<std::size_t>(padding), 'p');
}

// Counts the calls that reached the host, so that a call cut off while it still drained the
// previous reply (nothing sent) can be told from one whose own reply was late.
std::atomic<int> callsReceived{0};

void serveSoakEcho(HostServer& host) {
    host.setProcedure(kProcedure, [](const HostCall& call) {
        ++callsReceived;
        const int delayMs = std::stoi(call.params.at(1).value);
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return HostReply::value(
            expectedReply(std::stoi(call.params.at(0).value), std::stoi(call.params.at(2).value)));
    });
}

struct SoakFigures {
    int calls = 0;
    int delayed = 0;
    int answered = 0;
    int mismatches = 0;
    int cutOffs = 0;
    int drainCutOffs = 0; // of cutOffs: the previous late reply outlasted this call's limit
    int otherFailures = 0;
    double seconds = 0;
};

SoakFigures soak(int calls) {
    HostServer host;
    if (!host.listen("127.0.0.1", 0)) {
        std::fprintf(stderr, "host: %s\n", host.errorString().c_str());
        std::exit(1);
    }
    serveSoakEcho(host);
    // Most calls answer at once; one in twenty waits 60 to 240 ms, around the 100 ms limit and
    // sometimes past the limit of the next call's drain as well.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delay(60, 240);
    std::uniform_int_distribution<int> padding(0, 2000);

    SoakFigures figures;
    figures.calls = calls;
    const auto start = std::chrono::steady_clock::now();
    int socket = OpenConnection(false, "127.0.0.1", host.port(), kTimeLimit);
    for (int number = 1; number <= calls; ++number) {
        const int delayMs = percent(random) < 5 ? delay(random) : 0;
        // One call in a hundred has a reply of about 70 KB, read in several chunks.
        const int pad = percent(random) == 0 ? 70000 : padding(random);
        figures.delayed += delayMs > 0;
        TParams params;
        fillCall(params, number, delayMs, pad);
        std::string first, second;
        const int receivedBefore = callsReceived;
        try {
            const std::string reply =
                CallProcedure(socket, kProcedure, "0", params, kTimeLimit, first, second);
            ++figures.answered;
            if (reply != expectedReply(number, pad) || !first.empty()) {
                ++figures.mismatches;
                std::fprintf(stderr, "call %d: got \"%.40s\"\n", number, reply.c_str());
            }
        } catch (const EBrokerError& error) {
            if (error.Code == WinSockCode::Interrupted) {
                ++figures.cutOffs;
                figures.drainCutOffs += callsReceived == receivedBefore;
                continue;
            }
            ++figures.otherFailures;
            std::fprintf(stderr, "call %d: %s (%s %d)\n", number, error.Action.c_str(),
                         error.CodeText.c_str(), error.Code);
            CloseConnection(socket);
            socket = OpenConnection(false, "127.0.0.1", host.port(), kTimeLimit);
        }
    }
    CloseConnection(socket);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return figures;
}

// One undelayed call through the transport.
void BM_TransportCall(benchmark::State& state) {
    HostServer host;
    host.listen("127.0.0.1", 0);
    serveSoakEcho(host);
    const int socket = OpenConnection(false, "127.0.0.1", host.port(), 30);
    int number = 0;
    for (auto _ : state) {
        TParams params;
        fillCall(params, ++number, 0, 16);
        std::string first, second;
        benchmark::DoNotOptimize(CallProcedure(socket, kProcedure, "0", params, 30, first, second));
        if (number % 10000 == 0)
            host.clearRawRequests();
    }
    CloseConnection(socket);
    state.SetItemsProcessed(state.iterations());
}

// The same request and reply bytes over a plain loopback connection, without the transport.
void BM_RawLoopbackPingPong(benchmark::State& state) {
    TParams params;
    fillCall(params, 1, 0, 16);
    const std::string request = kMessagePrefix + BuildRequest(kProcedure, "0", params);
    const std::string reply = std::string(2, '\0') + expectedReply(1, 16) + kReplyEnd;

    TcpSocket listener;
    std::string address;
    std::uint16_t port = 0;
    if (!listener.create() || !listener.bind("127.0.0.1", 0) || !listener.localAddress(address, port) ||
        !listener.listen(1)) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::thread server([&] {
        std::string peer;
        std::unique_ptr<TcpSocket> connection = listener.accept(Deadline::never(), peer);
        std::string buffer(request.size(), '\0');
        for (;;) {
            std::size_t received = 0;
            while (received < request.size()) {
                const long count =
                    connection->receive(&buffer[received], request.size() - received, Deadline::never());
                if (count <= 0)
                    return;
                received += static_cast<std::size_t>(count);
            }
            if (!connection->sendAll(reply, Deadline::never()))
                return;
        }
    });
    TcpSocket client;
    client.create();
    client.connect("127.0.0.1", port, Deadline::never());
    char chunk[32767];
    for (auto _ : state) {
        client.sendAll(request, Deadline::never());
        std::size_t received = 0;
        for (;;) {
            const long count = client.receive(chunk, sizeof chunk, Deadline::never());
            if (count <= 0) {
                state.SkipWithError("connection lost");
                break;
            }
            received += static_cast<std::size_t>(count);
            if (chunk[count - 1] == kReplyEnd)
                break;
        }
        benchmark::DoNotOptimize(received);
    }
    client.close();
    server.join();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TransportCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawLoopbackPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    int calls = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
            calls = std::atoi(argv[i] + 8);
    }
    const SoakFigures figures = soak(calls);
    std::printf("soak: %d calls (%d delayed 60-240 ms), time limit 0 (about 0.1 s per wait)\n", figures.calls,
                figures.delayed);
    std::printf("soak: %d answered, %d cut off (%d of them while draining, nothing sent), %d other failures, "
                "%d mismatches\n",
                figures.answered, figures.cutOffs, figures.drainCutOffs, figures.otherFailures,
                figures.mismatches);
    std::printf("soak: %.1f s, %.0f calls per second\n", figures.seconds, figures.calls / figures.seconds);
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return figures.mismatches == 0 && figures.otherFailures == 0 ? 0 : 1;
}
