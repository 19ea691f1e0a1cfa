#!/usr/bin/python3
"""The phone's side of the local-network text channel, on 127.0.0.1, for the channel's tests.

  sync_peer.py listen            listens on a port the system picks, prints "PORT <n>", takes one
                                 connection
  sync_peer.py connect <port>    connects to 127.0.0.1:<port>

Options: --no-ack (never acknowledge what arrives).

As receiver it follows the channel's rules: it reads at most 1024 bytes at a time; a read whose
text begins with "ACKNOWLEDGE|" is an acknowledgement; every other read is answered with
"ACKNOWLEDGE|<characters of the read>##"; a message runs from "START|" to "|END".

Commands come one a line on standard input:
  send <base64>     writes the bytes
  sleep <seconds>
  close             closes the connection
Reports go one a line (JSON) to standard output:
  {"event": "connected"}
  {"event": "read", "bytes": n, "total": bytes so far}
  {"event": "ack_sent", "count": n}
  {"event": "ack", "text": "..."}          an acknowledgement that arrived
  {"event": "message", "payload": "..."}
  {"event": "closed"}
The peer ends when its standard input closes.
"""

import base64
import codecs
import json
import socket
import sys
import threading
import time

lock = threading.Lock()


def report(**fields):
    with lock:
        sys.stdout.write(json.dumps(fields) + "\n")
        sys.stdout.flush()


def receive(conn, acknowledge):
    decoder = codecs.getincrementaldecoder("utf-8")("replace")
    buffer = ""
    total = 0
    while True:
        try:
            data = conn.recv(1024)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        report(event="read", bytes=len(data), total=total)
        text = decoder.decode(data)
        if text.startswith("ACKNOWLEDGE|"):
            report(event="ack", text=text)
            continue
        buffer += text
        if acknowledge:
            try:
                conn.sendall(("ACKNOWLEDGE|%d##" % len(text)).encode("utf-8"))
                report(event="ack_sent", count=len(text))
            except OSError:
                break
        while "|END" in buffer:
            message, buffer = buffer.split("|END", 1)
            report(event="message", payload=message.split("|", 1)[1] if "|" in message else message)
    report(event="closed")


def main():
    args = sys.argv[1:]
    acknowledge = "--no-ack" not in args
    args = [a for a in args if not a.startswith("--")]
    if args[0] == "listen":
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        report(event="port", port=server.getsockname()[1])
        conn, _ = server.accept()
        server.close()
    else:
        conn = socket.create_connection(("127.0.0.1", int(args[1])))
    report(event="connected")
    threading.Thread(target=receive, args=(conn, acknowledge), daemon=True).start()
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "send":
            conn.sendall(base64.b64decode(parts[1]))
            report(event="sent")
        elif parts[0] == "sleep":
            time.sleep(float(parts[1]))
        elif parts[0] == "close":
            conn.shutdown(socket.SHUT_WR)
            report(event="shut")
    conn.close()


if __name__ == "__main__":
    main()
