"""The 18 message classes on their own: constructors, read-only properties, conversions and
text forms."""
import pytest

import libvelmor_py311 as velmor
from message_table import RESPONSES, distinct_values, response_repr


def construct(class_name, values, members):
    return getattr(velmor, class_name)(*(values[name] for name, _ in members))


@pytest.mark.parametrize("class_name", sorted(RESPONSES))
def test_response_constructor_fills_every_property_and_the_text_form(class_name):
    members = RESPONSES[class_name]
    values = distinct_values(members, source="dev-1")
    response = construct(class_name, values, members)
    assert {name: getattr(response, name) for name, _ in members} == values
    assert repr(response) == response_repr(members, values)


# Request class -> (constructor arguments, properties, text form or None for the default).
REQUESTS = {
    "SystemStateRequest": (("m1",), {"target": "m1"}, None),
    "PVCStateRequest": (("m1", True, False, True), {"target": "m1"},
                        "<position=true, velocity=false, current=true>"),
    "PositionControlRequest": (("m1", 2.5), {"target": "m1", "position": 2.5},
                               "<target=m1, position=2.500000>"),
    "MotorControlRequest": (("m1", -1), {"target": "m1", "control_word": -1},
                            "<target=m1, control_word=-1>"),
    "OperationModeRequest": (("m1", 8), {"target": "m1", "mode_of_operation": 8},
                             "<target=m1, mode_of_operation=8>"),
    "IMUStateRequest": (("imu",), {"target": "imu"}, None),
    "EncoderStateRequest": (("e1",), {"target": "e1"}, None),
    "PIDIMMSetRequest": (("m1", 1, 2, 3),
                         {"target": "m1", "control_position_kp_imm": 1.0,
                          "control_velocity_kp_imm": 2.0, "control_velocity_ki_imm": 3.0}, None),
    "PIDIMMGetRequest": (("m1",), {"target": "m1"}, None),
}


@pytest.mark.parametrize("class_name", sorted(REQUESTS))
def test_request_properties_and_text_form(class_name):
    arguments, properties, text = REQUESTS[class_name]
    request = getattr(velmor, class_name)(*arguments)
    shown = [name for name in dir(type(request))
             if isinstance(getattr(type(request), name), property)]
    assert sorted(shown) == sorted(properties)
    assert {name: getattr(request, name) for name in properties} == properties
    if text is None:
        assert repr(request).startswith(f"<libvelmor_py311.{class_name} object at 0x")
    else:
        assert repr(request) == text


def test_hidden_request_members():
    pvc = velmor.PVCStateRequest("m1", 1, 0, None)
    assert repr(pvc) == "<position=true, velocity=false, current=false>"
    with pytest.raises(AttributeError):
        pvc.position
    with pytest.raises(AttributeError):
        velmor.PositionControlRequest("m1", 2.5).reply_enable


@pytest.mark.parametrize("make", [
    lambda: velmor.MotorControlRequest("m1", 2**31),
    lambda: velmor.MotorControlRequest("m1", 1.0),
    lambda: velmor.MotorControlRequest(target="m1", control_word=1),
    lambda: velmor.MotorControlRequest("m1"),
    lambda: velmor.PVCStateRequest("m1", "yes", False, False),
    lambda: velmor.PVCStateRequest("m1", [], False, False),
    lambda: velmor.MotorControlResponse("m1", -1, "OK"),
    lambda: velmor.MotorControlResponse("m1", 2**64, "OK"),
    lambda: velmor.IMUStateResponse("imu", 0, "OK", "", 0, 0, 2**32, *[0.0] * 17),
    lambda: velmor.PositionControlRequest("m1", "2.5"),
    lambda: velmor.SystemStateRequest(None),
], ids=["int32-overflow", "float-for-int", "keywords", "too-few", "str-for-bool",
        "list-for-bool", "negative-timestamp", "timestamp-overflow", "uint32-overflow",
        "str-for-float", "none-for-str"])
def test_arguments_the_constructors_refuse(make):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        make()


def test_unsigned_members_print_as_signed_but_read_as_unsigned():
    response = velmor.IMUStateResponse("imu", 2**63, "OK", "", 0, 0, 2**32 - 1, *[0.0] * 17)
    assert response.timestamp == 2**63
    assert response.system_time_ms == 2**32 - 1
    text = repr(response)
    assert "timestamp=-9223372036854775808," in text
    assert "system_time_ms=-1," in text
    assert velmor.MotorControlResponse("m1", 2**64 - 1, "OK").timestamp == 2**64 - 1


def test_floats_are_single_precision():
    response = velmor.PVCStateResponse("m1", 1, "OK", 0.1, 0, 0)
    assert response.position == 0.10000000149011612
    assert "position=0.100000," in repr(response)


def test_messages_are_read_only():
    request = velmor.SystemStateRequest("m1")
    with pytest.raises(AttributeError):
        request.target = "m2"
    with pytest.raises(AttributeError):
        request.extra = 1
    assert request.target == "m1"


def test_strings_keep_their_bytes():
    assert velmor.SystemStateRequest(b"m\xc3\xa9").target == "m\u00e9"
    with pytest.raises(UnicodeDecodeError):
        velmor.SystemStateRequest(b"\xff").target
    zero = velmor.PositionControlRequest("ab\0cd", 1)
    assert zero.target == "ab\0cd"
    assert repr(zero) == "<target=ab, position=1.000000>"


def test_text_form_is_cut_at_2047_bytes():
    text = repr(velmor.MotorControlResponse("x" * 5000, 1, "OK"))
    assert len(text) == 2047 and text == "<source=" + "x" * 2039
    # A cut inside a two-byte character leaves text that is not UTF-8.
    with pytest.raises(UnicodeDecodeError):
        repr(velmor.MotorControlResponse("\u00e9" * 3000, 1, "OK"))
