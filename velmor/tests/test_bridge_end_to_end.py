"""Python through the real bridge to fake motors and back."""
import os
import random
import subprocess
import sys

import pytest

import libvelmor_py311 as velmor
from bridge_process import Bridge, FakeMotor
from peer import poll, repeat_until, unique_prefix
from private_netns import requires_private_netns

BRIDGE = os.environ.get("VELMOR_BRIDGE")
pytestmark = [requires_private_netns,
              pytest.mark.skipif(not BRIDGE, reason="the bridge program is not built")]


def measured(position):
    return lambda request: {"status": "OK", "position": position, "velocity": position + 0.5,
                            "current": position + 0.25}


@pytest.fixture
def setup():
    """Fake motors m1 and m2, one that answers "ERR", one that never answers, and a bridge
    with a PVC state worker polling at `request_freq`."""
    started = []

    def start(request_freq, **replies):
        port = random.randint(20000, 60000)
        motors = {name: FakeMotor(port, reply) for name, reply in replies.items()}
        prefix = unique_prefix("bridge")
        bridge = Bridge(BRIDGE, port, prefix, motors,
                        [{"name": "PVCStateWorker", "topic": "pvc", "request_freq": request_freq},
                         {"name": "PositionControlWorker", "topic": "position"}])
        started.append((bridge, motors))
        return prefix, motors

    yield start
    for bridge, motors in started:
        assert bridge.stop() == 0
        for motor in motors.values():
            motor.close()


def test_request_reaches_the_motor_and_its_values_come_back(setup):
    prefix, motors = setup(1, m1=lambda request: {"status": "OK", "position": request["position"],
                                                  "velocity": 0.5, "current": 0.25,
                                                  "current_id": 7})
    context = velmor.Context()
    publisher = velmor.PositionControlRequestPublisher(context, prefix + "position/request",
                                                       True, 10000)
    subscriber = velmor.PositionControlResponseSubscriber(context, prefix + "position/response",
                                                          True, 10000)
    request = velmor.PositionControlRequest("m1", 12.5)
    assert repeat_until(lambda: publisher.publish(request),
                        lambda: subscriber.have_new_message("m1"))
    response = subscriber.current_message("m1")
    assert (response.source, response.status, response.position, response.velocity,
            response.current, response.current_id) == ("m1", "OK", 12.5, 0.5, 0.25, 7)
    position_requests = [r for r in motors["m1"].requests if r["reqTarget"] == "/position_control"]
    assert position_requests[-1] == {"method": "SET", "reqTarget": "/position_control",
                                         "reply_enable": False, "position": 12.5,
                                         "velocity_ff": 0.0, "current_ff": 0.0}


def test_polled_responses_arrive_unasked_and_stay_apart_per_motor(setup):
    prefix, _ = setup(50, m1=measured(1.5), m2=measured(2.5), err=lambda r: {"status": "ERR"},
                      silent=lambda r: None)
    context = velmor.Context()
    subscriber = velmor.PVCStateResponseSubscriber(context, prefix + "pvc/response", True, 10000)
    for name, position in (("m1", 1.5), ("m2", 2.5)):
        for _ in range(3):
            assert poll(lambda: subscriber.have_new_message(name))
            response = subscriber.current_message(name)
            assert (response.source, response.position, response.velocity, response.current) == \
                (name, position, position + 0.5, position + 0.25)
    assert not subscriber.have_new_message("err")
    assert not subscriber.have_new_message("silent")
    assert subscriber.current_message("err").source == ""


def test_example_program_prints_a_motor_state(setup):
    prefix, _ = setup(1, m1=measured(1.5))
    example = os.path.join(os.path.dirname(__file__), "..", "examples", "pvc_state.py")
    result = subprocess.run([sys.executable, example, prefix + "pvc", "m1"], capture_output=True,
                            text=True, timeout=60,
                            env=dict(os.environ, PYTHONPATH=os.path.dirname(velmor.__file__)))
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("m1: position 1.5000, velocity 2.0000, current 1.7500 (")
