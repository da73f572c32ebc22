#!/usr/bin/env python3
"""Clients that wrk cannot play, for run_bench.sh (loopback only, bounded in time).

  odd_clients.py heads    --proxy HOST:PORT --origin HOST:PORT [--count 300] [--trickle SECONDS]
  odd_clients.py pipeline --proxy HOST:PORT --origin HOST:PORT [--repeat 5]

heads: opens --count connections that each send half a request head and keep
it open (with --trickle, one more byte of the head every so many seconds, as a
slow client would), then times one complete request on a new connection.
It prints one line: "held=N answer=200 seconds=0.004 still_held=N", where the
answer is the status code, "refused" (the connection was refused, reset or
closed without an answer) or "timed-out" (nothing complete within --wait).

pipeline: writes six GET requests in one write on one connection, as apt does
through a proxy, and times until all six answers have arrived in full; when the
proxy closes the connection early, the unanswered requests follow one per new
connection, as apt falls back. Repeats with new connections each time, and
stops repeating after a run that times out, since every later one would wait
just as long.
It prints one line: "runs=5 answered=6/6 connections=1 median=0.0031 seconds=0.0031,..."
(answered: the fewest of any run; connections: the most any run needed).

With --proxy equal to --origin, requests carry the origin-form target (a run
without a proxy); otherwise the absolute URL, as a browser sends to a proxy.
"""

import argparse
import errno
import socket
import statistics
import sys
import threading
import time

PIPELINE_PATHS = [f"/pipe-{i}.bin" for i in range(1, 7)]


def split_addr(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


def request_target(args, path):
    return path if args.proxy == args.origin else f"http://{args.origin}{path}"


def request(args, path, extra=""):
    return (
        f"GET {request_target(args, path)} HTTP/1.1\r\n"
        f"Host: {args.origin}\r\n"
        f"User-Agent: corvane-bench\r\n{extra}\r\n"
    ).encode()


class Truncated(Exception):
    """The peer closed before an answer was complete."""


class AnswerReader:
    """Reads HTTP/1.1 answers off one socket, framed the way a client must."""

    def __init__(self, sock, deadline):
        self.sock = sock
        self.deadline = deadline
        self.buf = bytearray()
        self.closed = False

    def _fill(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise socket.timeout()
        self.sock.settimeout(left)
        chunk = self.sock.recv(262144)
        if not chunk:
            self.closed = True
            raise Truncated()
        self.buf += chunk

    def _line(self):
        while True:
            end = self.buf.find(b"\n")
            if end >= 0:
                line = bytes(self.buf[: end + 1])
                del self.buf[: end + 1]
                return line.rstrip(b"\r\n")
            self._fill()

    def _take(self, count):
        while len(self.buf) < count:
            self._fill()
        del self.buf[:count]

    def answer(self):
        """Reads one final answer (skipping 1xx) and returns its status code."""
        while True:
            status_line = self._line()
            parts = status_line.split(b" ", 2)
            if len(parts) < 2 or not parts[0].startswith(b"HTTP/") or not parts[1].isdigit():
                raise Truncated()
            status = int(parts[1])
            fields = {}
            while True:
                line = self._line()
                if not line:
                    break
                name, _, value = line.partition(b":")
                fields[name.strip().lower()] = value.strip().lower()
            if 100 <= status < 200:
                continue
            if status in (204, 304):
                return status
            if b"chunked" in fields.get(b"transfer-encoding", b""):
                while True:
                    size = int(self._line().split(b";")[0], 16)
                    if size == 0:
                        while self._line():  # trailer lines up to the blank one
                            pass
                        return status
                    self._take(size + 2)
            if b"content-length" in fields:
                self._take(int(fields[b"content-length"]))
                return status
            try:  # delimited by the close
                while True:
                    self._fill()
            except Truncated:
                return status


def connect(addr, deadline):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.settimeout(max(0.01, deadline - time.monotonic()))
    sock.connect(addr)
    # Blocking from here on: a timeout would make even MSG_DONTWAIT reads wait.
    # Readers that must not wait for ever set their own.
    sock.settimeout(None)
    return sock


def still_open(sock):
    """True while the proxy keeps the connection open without having answered."""
    try:
        sock.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK)
        return False  # closed, or answered (with an error page)
    except BlockingIOError:
        return True
    except OSError:
        return False


def heads(args):
    proxy = split_addr(args.proxy)
    full = request(args, "/small.bin", "Connection: close\r\n")
    half = full[: full.index(b"User-Agent: ") + len(b"User-Agent: corv")]
    held = []
    open_deadline = time.monotonic() + args.open_within
    for _ in range(args.count):
        if time.monotonic() > open_deadline:
            break
        try:
            sock = connect(proxy, min(open_deadline, time.monotonic() + 2))
            sock.sendall(half)
            held.append(sock)
        except OSError:
            pass  # refused or reset: counted by what is held
    stop = threading.Event()

    def trickle():
        while not stop.wait(args.trickle):
            for sock in held:
                try:
                    sock.send(b"a", socket.MSG_DONTWAIT)
                except OSError:
                    pass

    if args.trickle > 0:
        threading.Thread(target=trickle, daemon=True).start()
    time.sleep(args.settle)  # lets the proxy take every head in before the new client comes
    held_now = sum(still_open(s) for s in held)

    start = time.monotonic()
    deadline = start + args.wait
    outcome = "timed-out"
    seconds = None
    try:
        sock = connect(proxy, deadline)
        try:
            sock.sendall(full)
            outcome = str(AnswerReader(sock, deadline).answer())
            seconds = time.monotonic() - start
        finally:
            sock.close()
    except socket.timeout:
        outcome = "timed-out"
    except (Truncated, ConnectionError, ValueError):
        outcome = "refused"
    except OSError as error:
        outcome = "timed-out" if error.errno == errno.ETIMEDOUT else "refused"
    if outcome == "refused":
        seconds = time.monotonic() - start
    still_held = sum(still_open(s) for s in held)
    stop.set()
    for sock in held:
        sock.close()
    took = f"{seconds:.4f}" if seconds is not None else "-"
    print(f"held={held_now} answer={outcome} seconds={took} still_held={still_held}")


def pipeline_once(proxy, args, deadline):
    """One apt-style fetch of the six paths: returns (answers received, connections used).

    A proxy that closes the connection before every answer has come (some
    answer one request per connection, and a close with requests unread may
    reset the answer already sent) gets the rest one request per connection,
    as apt falls back when pipelining fails on a server.
    """
    got = 0
    connections = 0
    depth = len(PIPELINE_PATHS)
    while got < len(PIPELINE_PATHS) and connections < 2 * len(PIPELINE_PATHS):
        connections += 1
        batch = b"".join(request(args, path) for path in PIPELINE_PATHS[got : got + depth])
        try:
            sock = connect(proxy, deadline)
        except OSError:
            break
        try:
            sock.sendall(batch)  # one write: the way apt hands its queue to the proxy
            reader = AnswerReader(sock, deadline)
            for _ in range(min(depth, len(PIPELINE_PATHS) - got)):
                if reader.answer() != 200:
                    return got, connections
                got += 1
        except (Truncated, ConnectionError):
            depth = 1
        except (OSError, ValueError):
            break  # timed out, or an answer that cannot be read
        finally:
            sock.close()
    return got, connections


def pipeline(args):
    proxy = split_addr(args.proxy)
    times = []
    answered = len(PIPELINE_PATHS)
    most_connections = 0
    for _ in range(args.repeat):
        start = time.monotonic()
        got, connections = pipeline_once(proxy, args, start + args.wait)
        answered = min(answered, got)
        most_connections = max(most_connections, connections)
        if got < len(PIPELINE_PATHS):
            times.append(None)
            break  # every later run would wait just as long
        times.append(time.monotonic() - start)
    done = [t for t in times if t is not None]
    shown = ",".join("-" if t is None else f"{t:.4f}" for t in times)
    median = f"{statistics.median(done):.4f}" if len(done) == len(times) else "timed-out"
    print(f"runs={len(times)} answered={answered}/6 connections={most_connections} "
          f"median={median} seconds={shown}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="phase", required=True)
    for name in ("heads", "pipeline"):
        p = sub.add_parser(name)
        p.add_argument("--proxy", required=True, help="HOST:PORT the clients connect to")
        p.add_argument("--origin", required=True, help="HOST:PORT of the origin server")
    h = sub.choices["heads"]
    h.add_argument("--count", type=int, default=300)
    h.add_argument("--trickle", type=float, default=0, help="seconds between bytes; 0: silent")
    h.add_argument("--settle", type=float, default=2)
    h.add_argument("--open-within", type=float, default=20)
    h.add_argument("--wait", type=float, default=10)
    p = sub.choices["pipeline"]
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--wait", type=float, default=35)
    args = parser.parse_args()
    for addr in (args.proxy, args.origin):
        if not split_addr(addr)[0].startswith("127."):
            sys.exit("loopback addresses only")
    heads(args) if args.phase == "heads" else pipeline(args)


if __name__ == "__main__":
    main()
