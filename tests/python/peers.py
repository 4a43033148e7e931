"""Tiny peers on 127.0.0.1 for faults that the workstation double's executable does not offer.

`SilentListener` accepts TCP connections and never says a word (an upgrade or an identity request that is
never answered). `ScriptedWorkstation` speaks just enough WebSocket and JSON for one facade: it records
every request, starts jobs that never end, and answers other requests only as a test tells it (at once,
late or never). Both stop with `close()`; every loop in them is bounded by a short socket time-out.
"""

import base64
import hashlib
import json
import socket
import struct
import threading
import time

_ACCEPT_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
_POLL = 0.05


class _Server:
    """Accept loop on an ephemeral loopback port; each connection is handed to `serve` on its own thread."""

    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(_POLL)
        self.host = "127.0.0.1"
        self.port = str(self._listener.getsockname()[1])
        self._stopping = threading.Event()
        self._changed = threading.Condition()
        self._connections = []
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        while not self._stopping.is_set():
            try:
                connection, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            connection.settimeout(_POLL)
            with self._changed:
                self._connections.append(connection)
                self._changed.notify_all()
            thread = threading.Thread(target=self.serve, args=(connection,), daemon=True)
            self._threads.append(thread)
            thread.start()

    def serve(self, connection):
        pass

    def _receive(self, connection, size):
        """Up to `size` bytes; None once the peer closed or the server stops."""
        while not self._stopping.is_set():
            try:
                data = connection.recv(size)
            except socket.timeout:
                continue
            except OSError:
                return None
            return data or None
        return None

    def wait_until(self, predicate, timeout=10):
        with self._changed:
            return self._changed.wait_for(predicate, timeout)

    def connection_count(self):
        with self._changed:
            return len(self._connections)

    def close(self):
        self._stopping.set()
        self._listener.close()
        for thread in self._threads:
            thread.join(5)
        with self._changed:
            for connection in self._connections:
                connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SilentListener(_Server):
    """Reads whatever arrives and never answers."""

    def serve(self, connection):
        while self._receive(connection, 4096) is not None:
            pass


class ScriptedWorkstation(_Server):
    """A WebSocket workstation whose replies a test scripts.

    `answer(path, body, delay=0)` answers requests whose "do" is `path` with `body` (merged into a REPLY
    with the request's id) after `delay` seconds; requests without an answer are never answered, except
    "/job/start", which is accepted with a RUNNING job that never ends.
    """

    def __init__(self):
        self._answers = {}
        self.upgrades = []
        self.requests = []
        self.closed_connections = 0
        super().__init__()

    def answer(self, path, body, delay=0.0):
        self._answers[path] = (body, delay)

    def paths(self):
        with self._changed:
            return [request.get("do") for request in self.requests]

    def wait_for_request(self, path, timeout=10):
        return self.wait_until(lambda: path in [r.get("do") for r in self.requests], timeout)

    def wait_for_close(self, count=1, timeout=10):
        return self.wait_until(lambda: self.closed_connections >= count, timeout)

    def serve(self, connection):
        try:
            if self._upgrade(connection):
                self._frames(connection)
        finally:
            with self._changed:
                self.closed_connections += 1
                self._changed.notify_all()
            connection.close()

    def _upgrade(self, connection):
        request = b""
        while b"\r\n\r\n" not in request:
            data = self._receive(connection, 4096)
            if data is None:
                return False
            request += data
        headers = {}
        for line in request.split(b"\r\n")[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        with self._changed:
            self.upgrades.append(headers)
        key = headers.get("sec-websocket-key", "").encode()
        accept = base64.b64encode(hashlib.sha1(key + _ACCEPT_GUID).digest())
        connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        return True

    def _exactly(self, connection, size, buffer):
        while len(buffer) < size:
            data = self._receive(connection, 65536)
            if data is None:
                return None, buffer
            buffer += data
        return buffer[:size], buffer[size:]

    def _frames(self, connection):
        buffer = b""
        while True:
            head, buffer = self._exactly(connection, 2, buffer)
            if head is None:
                return
            opcode, length = head[0] & 0x0F, head[1] & 0x7F
            if length >= 126:
                extended, buffer = self._exactly(connection, 2 if length == 126 else 8, buffer)
                if extended is None:
                    return
                length = struct.unpack("!H" if length == 126 else "!Q", extended)[0]
            mask, buffer = self._exactly(connection, 4 if head[1] & 0x80 else 0, buffer)
            payload, buffer = self._exactly(connection, length, buffer)
            if mask is None or payload is None:
                return
            if mask:
                payload = bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))
            if opcode == 0x8:
                self._send(connection, 0x8, payload[:2])
                return
            if opcode == 0x9:
                self._send(connection, 0xA, payload)
            elif opcode == 0x1:
                self._request(connection, json.loads(payload))

    def _send(self, connection, opcode, payload):
        # The shortest length form only: a client refuses the others.
        if len(payload) < 126:
            head = struct.pack("!BB", 0x80 | opcode, len(payload))
        elif len(payload) < 65536:
            head = struct.pack("!BBH", 0x80 | opcode, 126, len(payload))
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 127, len(payload))
        try:
            connection.sendall(head + payload)
        except OSError:
            pass

    def _request(self, connection, request):
        path = request.get("do")
        with self._changed:
            self.requests.append(request)
            self._changed.notify_all()
        if path in self._answers:
            body, delay = self._answers[path]
        elif path == "/job/start":
            body, delay = {"status": "SUCCESS", "job_info": self.running_job(request)}, 0.0
        else:
            return
        reply = json.dumps({"type": "REPLY", "request_id": request.get("request_id"), **body}).encode()
        if delay:
            timer = threading.Timer(delay, self._send, (connection, 0x1, reply))
            timer.daemon = True
            timer.start()
        else:
            self._send(connection, 0x1, reply)

    @staticmethod
    def running_job(request):
        job = request.get("job", {})
        return {"job_id": "job-0000-never-ends", "type": job.get("type", ""), "status": "RUNNING",
                "status_detail": "NOT_FINISHED", "created": "2026-01-01T00:00:00Z", "started": "", "ended": "",
                "job_meta": {}, "options": {},
                "error": {"number": 0, "code": "NONE", "message": "no error occoured", "message_parameters": []}}


def wait_for(predicate, timeout=10.0):
    """Polls a condition that nothing signals (state inside the library) until it holds or time runs out."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True
