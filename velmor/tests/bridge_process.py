"""The real bridge process with fake UDP motors on their own loopback addresses."""
import json
import os
import random
import signal
import socket
import subprocess
import tempfile
import threading

READY_LINE = "Application has running...\n"


def loopback_address():
    """An address of 127/8 of its own (any of them binds inside the test namespace)."""
    return f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"


class FakeMotor:
    """Answers each JSON request datagram with `reply(request)` (a dict), or not at all
    when it returns None."""

    def __init__(self, port, reply, address=None):
        self.address = address or loopback_address()
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((self.address, port))
        self.reply = reply
        self.requests = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                data, sender = self.socket.recvfrom(2048)
            except OSError:
                return
            request = json.loads(data)
            self.requests.append(request)
            answer = self.reply(request)
            if answer is not None:
                self.socket.sendto(json.dumps(answer).encode() + b"\n", sender)

    def close(self):
        self.socket.close()


class Bridge:
    """Runs `bridge` on a configuration of its own: `devices` maps names to fake motors,
    `workers` are worker entries whose topics get `prefix`."""

    def __init__(self, executable, port, prefix, devices, workers):
        self.directory = tempfile.TemporaryDirectory()
        config = {
            "protocol_json_port": port,
            "protocol_fastbinary_port": port + 1,
            "devices": {name: {"type": "MotorV2", "ip": motor.address}
                        for name, motor in devices.items()},
            "topic_prefix": prefix,
            "workers": workers,
        }
        path = os.path.join(self.directory.name, "bridge_config.json")
        with open(path, "w") as file:
            json.dump(config, file)
        self.process = subprocess.Popen([executable], stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, BRIDGE_CONFIG_FILE=path))
        self.startup = []
        for line in self.process.stdout:
            self.startup.append(line)
            if line == READY_LINE:
                break
        else:
            raise RuntimeError("bridge did not start: " + "".join(self.startup))

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.communicate(timeout=30)
        self.directory.cleanup()
        return self.process.returncode
