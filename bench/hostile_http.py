#!/usr/bin/env python3
"""Hostile clients against a running voltaro-backend, for a sanitizer build.

Usage: bench/hostile_http.py PORT [SECONDS] [THREADS]

Each thread keeps sending something a careless or malicious client would: garbage, requests
split at random points, pipelined bursts, idle and half-sent connections, chunked bodies with
bad sizes or trailers, conflicting lengths, other methods, resets in the middle of a body.
Every few seconds a normal request must still get its answer; the run ends with a summary
and exit status 1 when one did not.
"""
import json
import random
import socket
import sys
import threading
import time

PORT = int(sys.argv[1])
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 600
THREADS = int(sys.argv[3]) if len(sys.argv) > 3 else 12
PATHS = ["/api/ai/chat", "/api/ai/diagnose", "/api/ai/review-code", "/api/ai/narrate",
         "/api/ai/generate-challenge", "/api/ai/reconstruct-circuit", "/", "/api/ai/x",
         "/api/ai/chat/", "/%2e%2e/etc", "/api/ai/review-code?x=1"]
BODIES = [
    {"code": "void setup() { pinMode(2, OUTPUT); }\nvoid loop() { digitalWrite(2, HIGH); delay(100); }"},
    {"goal": "two LEDs in series", "circuitSummary": "1 component(s):\n- Battery (id b1)"},
    {"events": ["LED (l1) turned on."], "circuitSummary": ""},
    {"findings": [{"severity": "warning", "message": "x"}], "circuitSummary": ""},
    {"messages": [{"role": "user", "content": "hi"}], "circuitSummary": ""},
    {"imageDataUrl": "data:image/png;base64,AAAA"},
]
stop_at = time.time() + SECONDS
stats = {}
lock = threading.Lock()


def count(what):
    with lock:
        stats[what] = stats.get(what, 0) + 1


def connect():
    s = socket.create_connection(("127.0.0.1", PORT), timeout=5)
    # Kept-alive connections stay open for seconds; a second of silence ends the read.
    s.settimeout(1)
    return s


def drain(s, limit=1 << 20):
    got = b""
    try:
        while len(got) < limit:
            d = s.recv(65536)
            if not d:
                break
            got += d
    except OSError:
        pass
    return got


def request(method="POST", path=None, body=None, headers=None):
    path = path or random.choice(PATHS)
    if body is None:
        body = json.dumps(random.choice(BODIES)).encode()
    head = f"{method} {path} HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
    head += f"Content-Length: {len(body)}\r\n" if headers is None else headers
    return head.encode() + b"\r\n" + body


def mutate(data):
    data = bytearray(data)
    for _ in range(random.randint(1, 8)):
        if not data:
            break
        i = random.randrange(len(data))
        op = random.random()
        if op < 0.4:
            data[i] = random.randrange(256)
        elif op < 0.7:
            del data[i:i + random.randint(1, 16)]
        else:
            data[i:i] = bytes(random.randrange(256) for _ in range(random.randint(1, 16)))
    return bytes(data)


def attack():
    kind = random.choice(["garbage", "mutated", "split", "pipelined", "idle", "half", "chunked",
                          "lengths", "methods", "reset", "bigjson", "deep"])
    count(kind)
    s = connect()
    try:
        if kind == "garbage":
            s.sendall(bytes(random.randrange(256) for _ in range(random.randint(1, 4000))))
        elif kind == "mutated":
            s.sendall(mutate(request()))
        elif kind == "split":
            data = request()
            cut = random.randrange(1, len(data))
            s.sendall(data[:cut])
            time.sleep(random.random() * 0.3)
            s.sendall(data[cut:])
        elif kind == "pipelined":
            s.sendall(b"".join(request() for _ in range(random.randint(2, 6))))
        elif kind == "idle":
            time.sleep(random.random() * 3)
        elif kind == "half":
            s.sendall(request()[:random.randint(1, 60)])
            time.sleep(random.random() * 3)
        elif kind == "chunked":
            body = json.dumps(random.choice(BODIES)).encode()
            chunks = b""
            i = 0
            while i < len(body):
                n = random.randint(1, 40)
                size = random.choice([format(len(body[i:i + n]), "x"), "zz", "-1",
                                      format(len(body[i:i + n]) + 3, "x"), "ffffffffffffffffff"])
                chunks += size.encode() + b"\r\n" + body[i:i + n] + b"\r\n"
                i += n
            chunks += b"0\r\n" + random.choice([b"", b"X-T: 1\r\n"]) + b"\r\n"
            s.sendall(request(headers="Transfer-Encoding: " +
                              random.choice(["chunked", "gzip, chunked", "identity", "chunked, chunked"]) +
                              "\r\n", body=chunks))
        elif kind == "lengths":
            body = json.dumps(random.choice(BODIES)).encode()
            lens = random.choice([[len(body), 3], [len(body)] * 2, ["-5"], ["1e3"], [str(10 ** 30)],
                                  [len(body) + 100]])
            s.sendall(request(body=body, headers="".join(f"Content-Length: {n}\r\n" for n in lens)))
        elif kind == "methods":
            s.sendall(request(method=random.choice(["GET", "HEAD", "PUT", "DELETE", "OPTIONS",
                                                    "TRACE", "PATCH", "BREW"]), body=b""))
        elif kind == "reset":
            s.sendall(request(body=b"{" + b" " * 100000, headers="Content-Length: 200000\r\n"))
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            s.close()
            return
        elif kind == "bigjson":
            body = json.dumps({"code": "x" * random.randint(1, 1_100_000)}).encode()
            s.sendall(request(path="/api/ai/review-code", body=body))
        elif kind == "deep":
            depth = random.randint(100, 20000)
            s.sendall(request(body=b"[" * depth + b"]" * depth))
        drain(s)
    except OSError:
        count("oserror")
    finally:
        s.close()


def healthy():
    try:
        s = connect()
        s.sendall(request(path="/api/ai/narrate",
                          body=json.dumps({"events": [], "circuitSummary": ""}).encode()))
        got = drain(s, 4096)
        s.close()
        return got.startswith(b"HTTP/1.1 200") or got.startswith(b"HTTP/1.1 429")
    except OSError:
        return False


def worker():
    while time.time() < stop_at:
        try:
            attack()
        except OSError:
            count("connect-failed")


threads = [threading.Thread(target=worker, daemon=True) for _ in range(THREADS)]
for t in threads:
    t.start()
failures = 0
checks = 0
while time.time() < stop_at:
    time.sleep(3)
    checks += 1
    if not healthy():
        failures += 1
        print(time.strftime("%H:%M:%S"), "a normal request got no answer", flush=True)
for t in threads:
    t.join(timeout=10)
print("attacks:", json.dumps(stats, sort_keys=True))
print(f"health checks: {checks}, failed: {failures}")
sys.exit(1 if failures else 0)
