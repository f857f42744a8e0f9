#!/usr/bin/python3
"""A TCP relay on loopback that delays every byte by a fixed time in each direction.

relay TARGET_PORT
    Listens on 127.0.0.1 at a free port, prints "listening PORT", and relays each connection to
    127.0.0.1:TARGET_PORT. A connection whose first message is the broker's connect message
    ("{KQM}" and a "TCPconnect^address^port^host^" block) has its call-back relayed too: the
    relay listens for the host's call-back on a port of its own, announces that port to the host
    instead of the client's, and relays the call-back to the client's port. Runs until its
    standard input closes.

measure REQUEST_BYTES REPLY_BYTES COUNT
    The relay's own round trip: a reply server that answers each REQUEST_BYTES with REPLY_BYTES,
    behind the same relay; prints the mean seconds of COUNT request and reply exchanges.

Only loopback addresses are used; --max-seconds bounds the whole run. Each direction of a
connection has a thread that sleeps until a chunk is due (an event loop's timers would round the
delay to whole milliseconds).
"""
import argparse
import os
import queue
import socket
import sys
import threading
import time

LOOPBACK = "127.0.0.1"
CONNECT_TAG = b"TCPconnect^"
MESSAGE_START = b"{KQM}"
CHUNK = 65536


def listener():
    server = socket.create_server((LOOPBACK, 0))
    return server, server.getsockname()[1]


def connect(port):
    connection = socket.create_connection((LOOPBACK, port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


def receive(connection):
    try:
        return connection.recv(CHUNK)
    except OSError:
        return b""


def start(target, *args):
    threading.Thread(target=target, args=args, daemon=True).start()


class Relay:
    def __init__(self, target_port, delay):
        self.target_port = target_port
        self.delay = delay
        self.server, self.port = listener()
        start(self.serve)

    def serve(self):
        while True:
            client, _ = self.server.accept()
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            start(self.relay_client, client)

    def relay_client(self, client):
        try:
            host = connect(self.target_port)
        except OSError:
            client.close()
            return
        relay_both(client, host, self.delay, self.first_message(client))

    def first_message(self, client):
        """The client's first message, with a connect message's call-back port replaced."""
        data = receive(client)
        if not data.startswith(MESSAGE_START):
            return data
        while len(data) < 10 or len(data) < 10 + int(data[5:10]):
            more = receive(client)
            if not more:
                return data
            data += more
        end = 10 + int(data[5:10])
        message, rest = data[:end], data[end:]
        tag = message.find(CONNECT_TAG)
        if tag < 0:
            return data
        _, address, port, host_name = message[tag:].rstrip(b"^").split(b"^", 3)
        callback_port = self.listen_for_callback(int(port))
        block = b"^".join([CONNECT_TAG[:-1], address, str(callback_port).encode(), host_name]) + b"^"
        body = message[10 : tag - 5] + b"%05d" % len(block) + block
        return MESSAGE_START + b"%05d" % len(body) + body + rest

    def listen_for_callback(self, client_port):
        """A listener for the host's one call-back, relayed to the client's own listener."""
        server, port = listener()

        def called_back():
            host, _ = server.accept()
            server.close()
            host.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                client = connect(client_port)
            except OSError:
                host.close()
                return
            relay_both(host, client, self.delay, b"")

        start(called_back)
        return port


def relay_both(a, b, delay, first_from_a):
    back = threading.Thread(target=pump, args=(b, a, delay, b""), daemon=True)
    back.start()
    pump(a, b, delay, first_from_a)
    back.join()
    a.close()
    b.close()


def pump(source, target, delay, first):
    """Copies source to target; each chunk leaves `delay` seconds after it arrived, in order."""
    due = queue.Queue()

    def send():
        while True:
            when, data = due.get()
            wait = when - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            if not data:
                break
            try:
                target.sendall(data)
            except OSError:
                break
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    if first:
        due.put((time.monotonic() + delay, first))
    while True:
        data = receive(source)
        due.put((time.monotonic() + delay, data))
        if not data:
            break
    sender.join()


def measure(args, delay):
    server, server_port = listener()

    def answer():
        connection, _ = server.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        reply = b"r" * args.reply_bytes
        while read_exactly(connection, args.request_bytes):
            connection.sendall(reply)

    start(answer)
    relay = Relay(server_port, delay)
    client = connect(relay.port)
    request = b"q" * args.request_bytes
    started = time.monotonic()
    for _ in range(args.count):
        client.sendall(request)
        if not read_exactly(client, args.reply_bytes):
            sys.exit("latency_relay: the reply server went away")
    print((time.monotonic() - started) / args.count, flush=True)


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        more = receive(connection)
        if not more:
            return False
        data += more
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--delay-ms", type=float, default=10)
    parser.add_argument("--max-seconds", type=float, default=3600)
    commands = parser.add_subparsers(dest="command", required=True)
    relay = commands.add_parser("relay")
    relay.add_argument("target_port", type=int)
    timing = commands.add_parser("measure")
    timing.add_argument("request_bytes", type=int)
    timing.add_argument("reply_bytes", type=int)
    timing.add_argument("count", type=int)
    args = parser.parse_args()

    def time_is_up():
        print("latency_relay: --max-seconds reached", file=sys.stderr, flush=True)
        os._exit(1)

    limit = threading.Timer(args.max_seconds, time_is_up)
    limit.daemon = True
    limit.start()
    delay = args.delay_ms / 1000
    if args.command == "measure":
        measure(args, delay)
    else:
        print(f"listening {Relay(args.target_port, delay).port}", flush=True)
        while sys.stdin.buffer.read(4096):
            pass
    os._exit(0)  # the relaying threads end with the process


if __name__ == "__main__":
    main()
