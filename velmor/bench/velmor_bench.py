"""Client module figures: the publish -> response round trip through the real bridge to a
fake motor, and the cost of one have_new_message + current_message poll.

    velmor_bench.py BUILD_DIR     (inside a private network namespace)
"""
import multiprocessing
import os
import random
import statistics
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(build, "velmor"), os.path.join(here, "..", "tests")]

import libvelmor_py311 as velmor  # noqa: E402
from bridge_process import Bridge, FakeMotor, loopback_address  # noqa: E402
from peer import unique_prefix  # noqa: E402

ROUND_TRIPS = 2000
POLLS = 200_000


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def round_trips(prefix):
    context = velmor.Context()
    publisher = velmor.PositionControlRequestPublisher(context, prefix + "position/request",
                                                       True, 10000)
    subscriber = velmor.PositionControlResponseSubscriber(context, prefix + "position/response",
                                                          True, 10000)
    samples, lost = [], 0
    for index in range(ROUND_TRIPS):
        position = float(index % 1000)
        request = velmor.PositionControlRequest("m1", position)
        started = time.perf_counter_ns()
        publisher.publish(request)
        # The motor echoes the position, so this response is the one this request caused.
        deadline = started + 100_000_000
        while time.perf_counter_ns() < deadline:
            if subscriber.have_new_message("m1") and \
                    subscriber.current_message("m1").position == position:
                samples.append(time.perf_counter_ns() - started)
                break
        else:
            lost += 1
    return subscriber, samples, lost


def poll_cost(subscriber):
    have_new, current = subscriber.have_new_message, subscriber.current_message
    started = time.perf_counter_ns()
    for _ in range(POLLS):
        have_new("m1")
        current("m1")
    return (time.perf_counter_ns() - started) / POLLS


def echo_position(request):
    return {"status": "OK", "position": request.get("position"), "velocity": 0.0, "current": 0.0,
            "current_id": 0}


def serve_motor(port, address, bound):
    FakeMotor(port, echo_position, address)
    bound.set()
    time.sleep(3600)


class MotorAt:
    def __init__(self, address):
        self.address = address


def main():
    executable = os.path.join(build, "Bridge", "src", "bridge")
    if not os.path.exists(executable):
        print("velmor benchmark skipped: no bridge program in", build)
        return
    port = random.randint(20000, 60000)
    # The motor answers from a process of its own: the polling loop here holds the
    # interpreter lock.
    address = loopback_address()
    bound = multiprocessing.Event()
    motor = multiprocessing.Process(target=serve_motor, args=(port, address, bound), daemon=True)
    motor.start()
    bound.wait(10)
    prefix = unique_prefix("bench")
    bridge = Bridge(executable, port, prefix,
                    {"m1": MotorAt(address)},
                    [{"name": "PositionControlWorker", "topic": "position"}])
    try:
        subscriber, samples, lost = round_trips(prefix)
        print(f"velmor round trip through the bridge ({len(samples)} of {ROUND_TRIPS}, "
              f"{lost} lost): median {statistics.median(samples) / 1000:.1f} us, "
              f"p99 {percentile(samples, 0.99) / 1000:.1f} us")
        print(f"velmor have_new_message + current_message: {poll_cost(subscriber):.0f} ns per call")
    finally:
        bridge.stop()
        motor.terminate()


main()
