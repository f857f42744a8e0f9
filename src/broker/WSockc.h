#pragma once
// The connection to the host: the call-back handshake, one call exchange under the time limit,
// draining of a late reply, goodbye and close. Each connection is a BrokerConnection that owns
// its own transport state; the handle functions below are a thin layer over a table of them.
#include "TParams.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class Deadline;
class TcpSocket;

// The largest reply text a call accepts; a longer reply fails the call and ends the connection.
constexpr std::size_t kMaxReplyBytes = 256u * 1024u * 1024u;

class BrokerConnection {
public:
    // Connects and takes the host's call-back. Raises EBrokerError on failure.
    static std::unique_ptr<BrokerConnection> open(bool debugMode, const std::string& server, int port,
                                                  int timeLimitSeconds);
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection&) = delete;
    BrokerConnection& operator=(const BrokerConnection&) = delete;

    std::string call(const std::string& procedure, const std::string& version, TParams& params,
                     int timeLimitSeconds, std::string& firstPacket, std::string& secondPacket);
    // Sends "{KQM}" + body in one send and returns the reply text.
    std::string exchange(const std::string& body);
    std::string readPacket();
    // Says goodbye and closes; never raises. Asked for while an exchange waits (from an event
    // handled in debug mode), it happens when that exchange ends.
    void close() noexcept;

    bool isOpen() const;
    bool inExchange() const { return inExchange_; }

private:
    class Exchange;
    BrokerConnection(std::unique_ptr<TcpSocket> socket, bool debugMode, int timeLimitSeconds);

    using Clock = std::chrono::steady_clock;

    std::string exchangeWithin(const std::string& body, bool goodbye);
    // The reply the host sent before anything was asked (a refusal of the connection).
    std::string earlyAnswer();
    void readReply();
    void makeReadRoom();
    void receivePackets();
    std::size_t receiveSome(char* into, std::size_t size);
    Deadline exchangeDeadline() const;
    [[noreturn]] void failProtocol(const std::string& action, int code);
    void closeSocket() noexcept;

    std::unique_ptr<TcpSocket> socket_;
    bool debugMode_;
    int timeLimit_; // seconds; applies to every wait of an exchange
    bool inExchange_ = false;
    bool drainPending_ = false; // the last exchange was cut off and its reply is still due
    bool closeDeferred_ = false;
    Clock::time_point exchangeEnd_{}; // the current exchange's deadline
    bool exchangeUnbounded_ = false;  // debug mode: no deadline, events handled while waiting

    // The reply being read. Bytes of a cut-off reply stay for its drain.
    bool replyStarted_ = false;
    std::string header_; // the packets with their length bytes, until both are in
    bool textStarted_ = false;
    std::string firstPacket_;
    std::string secondPacket_;
    std::string reply_;        // the text as it comes, in room sized ahead (its capacity)
    std::size_t received_ = 0; // bytes of reply_ received so far
    std::size_t lastReplySize_ = 0;
};

// Opens a connection; returns its handle (above 0). Raises EBrokerError on failure.
int OpenConnection(bool debugMode, const std::string& server, int port, int timeLimitSeconds);

// One call: returns the reply text; firstPacket and secondPacket receive the reply's packets.
std::string CallProcedure(int socket, const std::string& procedure, const std::string& version,
                          TParams& params, int timeLimitSeconds, std::string& firstPacket,
                          std::string& secondPacket);

// Sends "{KQM}" + body in one send and returns the reply text.
std::string SendAndReceive(int socket, const std::string& body);
std::string ReadPacket(int socket);

// Says goodbye and closes; never raises.
void CloseConnection(int socket);

// True while the handle names a connection that can still carry calls: false once it is closed,
// or once a failure ended it (a reset, a reply out of step or too large).
bool ConnectionIsOpen(int socket);
