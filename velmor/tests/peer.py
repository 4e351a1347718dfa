"""The test peer: a C++ process on the DDS layer that stands where the bridge would. It
prints every request it reads and publishes the responses it is told to."""
import os
import queue
import subprocess
import threading
import time
import uuid

DEADLINE_S = 10.0


def unique_prefix(label):
    """Topic prefix of its own for every test: tests share one domain and shared memory."""
    return f"velmor_{label}_{os.getpid()}_{uuid.uuid4().hex[:8]}/"


def encode(value):
    if isinstance(value, bool):
        return str(int(value))
    if isinstance(value, float):
        return repr(value)
    return str(value)


def poll(condition, timeout_s=DEADLINE_S, step_s=0.002):
    """Waits for `condition()` to hold; returns its last value."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step_s)


def repeat_until(action, condition, timeout_s=DEADLINE_S):
    """Best effort loses samples right after a match: act again until the effect shows."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        action()
        if poll(condition, timeout_s=0.05):
            return True
    return False


class Peer:
    def __init__(self, prefix, executable=None, env=None):
        self.prefix = prefix
        self.process = subprocess.Popen(
            [executable or os.environ["VELMOR_TEST_PEER"], prefix],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1, env=env)
        self.lines = queue.Queue()
        self.requests = []
        threading.Thread(target=self._read, daemon=True).start()
        assert self.lines.get(timeout=DEADLINE_S) == "ready"

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def topic(self, operation, direction):
        return f"{self.prefix}{operation}/{direction}"

    def respond(self, struct, count=1, xcdr2=False, **members):
        """Publishes one response (or `count` back to back) with the given members; with
        `xcdr2`, one from a writer that announces and writes XCDR2."""
        fields = [struct] + [f"{name}={encode(value)}" for name, value in members.items()]
        if xcdr2:
            fields = ["xcdr2"] + fields
        elif count != 1:
            fields = ["flood", str(count)] + fields
        self.process.stdin.write("\t".join(fields) + "\n")
        self.process.stdin.flush()

    def received(self, struct, target):
        """The members of the last request of that type for `target` the peer printed, or None."""
        while not self.lines.empty():
            name, *fields = self.lines.get().split("\t")
            self.requests.append((name, dict(field.split("=", 1) for field in fields)))
        for name, members in reversed(self.requests):
            if name == struct and members.get("target") == target:
                return members
        return None

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=DEADLINE_S)
