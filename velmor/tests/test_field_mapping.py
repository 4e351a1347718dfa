"""Every member of every message crosses DDS into the right field: the peer prints each
request member it reads, and each response member it publishes comes back as its property."""
import pytest

import libvelmor_py311 as velmor
from message_table import OPERATIONS, distinct_values, response_repr
from peer import Peer, repeat_until, unique_prefix
from private_netns import requires_private_netns

pytestmark = requires_private_netns


@pytest.fixture(scope="module")
def shared_peer():
    peer = Peer(unique_prefix("mapping"))
    yield peer
    peer.close()


@pytest.fixture(scope="module")
def shared_context():
    return velmor.Context()


# (operation, constructor arguments, every member as the peer prints it)
REQUEST_CASES = [
    ("SystemState", ("sys-1",), {"target": "sys-1"}),
    ("PVCState", ("pvc-1", True, False, False),
     {"target": "pvc-1", "position": "1", "velocity": "0", "current": "0"}),
    ("PVCState", ("pvc-2", False, True, False),
     {"target": "pvc-2", "position": "0", "velocity": "1", "current": "0"}),
    ("PVCState", ("pvc-3", False, False, True),
     {"target": "pvc-3", "position": "0", "velocity": "0", "current": "1"}),
    ("PositionControl", ("pos-1", 2.5),
     {"target": "pos-1", "reply_enable": "0", "position": "2.5", "velocity_ff": "0",
      "current_ff": "0"}),
    ("MotorControl", ("mc-1", -7), {"target": "mc-1", "control_word": "-7"}),
    ("OperationMode", ("om-1", 9), {"target": "om-1", "mode_of_operation": "9"}),
    ("IMUState", ("imu-1",), {"target": "imu-1"}),
    ("EncoderState", ("enc-1",), {"target": "enc-1"}),
    ("PIDIMMSet", ("pid-1", 1.5, 2.25, 3.125),
     {"target": "pid-1", "control_position_kp_imm": "1.5", "control_velocity_kp_imm": "2.25",
      "control_velocity_ki_imm": "3.125"}),
    ("PIDIMMGet", ("pidg-1",), {"target": "pidg-1"}),
]


@pytest.mark.parametrize("operation, arguments, expected", REQUEST_CASES,
                         ids=[case[1][0] for case in REQUEST_CASES])
def test_request_members_reach_the_peer(shared_peer, shared_context, operation, arguments,
                                        expected):
    publisher = getattr(velmor, operation + "RequestPublisher")(
        shared_context, shared_peer.topic(operation, "request"), False, 0)
    request = getattr(velmor, operation + "Request")(*arguments)
    struct = operation + "Request"
    assert repeat_until(lambda: publisher.publish(request),
                        lambda: shared_peer.received(struct, arguments[0]))
    assert shared_peer.received(struct, arguments[0]) == expected


@pytest.mark.parametrize("operation, members", [(op, response) for op, _, response in OPERATIONS],
                         ids=[op for op, _, _ in OPERATIONS])
def test_response_members_reach_their_properties(shared_peer, shared_context, operation,
                                                 members):
    subscriber = getattr(velmor, operation + "ResponseSubscriber")(
        shared_context, shared_peer.topic(operation, "response"), False, 0)
    source = operation + "-device"
    values = distinct_values(members, source)
    assert repeat_until(lambda: shared_peer.respond(operation + "Response", **values),
                        lambda: subscriber.have_new_message(source))
    response = subscriber.current_message(source)
    assert type(response) is getattr(velmor, operation + "Response")
    assert {name: getattr(response, name) for name, _ in members} == values
    assert repr(response) == response_repr(members, values)
