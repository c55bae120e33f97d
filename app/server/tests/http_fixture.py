#!/usr/bin/env python3
"""A scripted HTTP server on loopback for the account server tests.

Prints {"port": N} on its first line. Then reads rules from standard input, one JSON object a line,
and answers each with {"ack": n}:
  {"method": "GET", "path": "/api/v1/presets?limit=100", "status": 200, "json": {...}}
  keys: "method" and "path" (exact, query included; "prefix": true matches the start), "status",
  "headers" (object), "body" (text) or "json" (any value) or "raw" (latin-1 bytes as text),
  "times" (how many requests it answers, 1 by default, 0 for every one), "stall" ("head": never
  answer; "body": send the head and part of the body, then nothing), "hold" (wait for a
  {"release": true} line before answering).
Every request is printed as {"method", "path", "headers" (names in lower case), "body"} once it is
read, before it is answered. A request no rule matches gets 599 with an error body.
With --tls a self-signed certificate (made with openssl) serves https instead.
"""
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
rules = []
released = threading.Event()
forever = threading.Event()


def emit(obj):
    with lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def take(method, path):
    with lock:
        for rule in rules:
            if rule.get("method", method) != method:
                continue
            wanted = rule.get("path")
            if wanted is not None:
                if rule.get("prefix") and not path.startswith(wanted):
                    continue
                if not rule.get("prefix") and path != wanted:
                    continue
            times = rule.get("times", 1)
            if times == 1:
                rules.remove(rule)
            elif times > 1:
                rule["times"] = times - 1
            return rule
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        headers = {k.lower(): v for k, v in self.headers.items()}
        emit({"method": self.command, "path": self.path, "headers": headers, "body": body})
        rule = take(self.command, self.path)
        if rule is None:
            rule = {"status": 599, "json": {"error": {"code": "unscripted"}}}
        if rule.get("hold"):
            released.wait()
        if rule.get("stall") == "head":
            forever.wait()
            return
        if "json" in rule:
            payload = json.dumps(rule["json"]).encode("utf-8")
        elif "raw" in rule:
            payload = rule["raw"].encode("latin-1")
        else:
            payload = rule.get("body", "").encode("utf-8")
        status = rule.get("status", 200)
        self.send_response_only(status)
        extra = {k.lower(): v for k, v in rule.get("headers", {}).items()}
        if "content-type" not in extra and payload:
            self.send_header("content-type", "application/json" if "json" in rule else "text/plain; charset=utf-8")
        for name, value in extra.items():
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("content-length", str(len(payload) + (100 if rule.get("stall") == "body" else 0)))
        self.send_header("connection", "close")
        self.end_headers()
        if status in (204, 304):
            self.wfile.flush()
            return
        self.wfile.write(payload)
        self.wfile.flush()
        if rule.get("stall") == "body":
            forever.wait()

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def read_rules():
    count = 0
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        rule = json.loads(line)
        if rule.get("release"):
            released.set()
        elif rule.get("clear"):
            with lock:
                rules.clear()
        else:
            with lock:
                rules.append(rule)
        count += 1
        emit({"ack": count})
    os._exit(0)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if "--tls" in sys.argv:
        folder = tempfile.mkdtemp()
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    emit({"port": server.server_address[1]})
    threading.Thread(target=read_rules, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
