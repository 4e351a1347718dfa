"""The 18 message classes as Python sees them: members in order with their kinds, which of
them the constructor takes, and the text form the class prints."""

STR, U64, I32, U32, F32, BOOL = "str", "u64", "i32", "u32", "f32", "bool"

RESPONSE_HEAD = [("source", STR), ("timestamp", U64), ("status", STR)]

# Operations in the module's registration order: (name, request members, response members).
OPERATIONS = [
    ("SystemState", [("target", STR)],
     [("source", STR), ("timestamp", U64), ("state", I32), ("status", STR)]),
    ("PVCState", [("target", STR), ("position", BOOL), ("velocity", BOOL), ("current", BOOL)],
     RESPONSE_HEAD + [("position", F32), ("velocity", F32), ("current", F32)]),
    ("PositionControl",
     [("target", STR), ("reply_enable", BOOL), ("position", F32), ("velocity_ff", F32),
      ("current_ff", F32)],
     RESPONSE_HEAD + [("position", F32), ("velocity", F32), ("current", F32),
                      ("current_id", I32)]),
    ("MotorControl", [("target", STR), ("control_word", I32)], RESPONSE_HEAD),
    ("OperationMode", [("target", STR), ("mode_of_operation", I32)], RESPONSE_HEAD),
    ("IMUState", [("target", STR)],
     RESPONSE_HEAD + [("frame_type", STR), ("temperature", F32), ("pressure", F32),
                      ("system_time_ms", U32)]
     + [(name, F32) for name in (
         "sync_time", "roll", "pitch", "yaw", "acceleration_x", "acceleration_y",
         "acceleration_z", "gyroscope_x", "gyroscope_y", "gyroscope_z", "magnetometer_x",
         "magnetometer_y", "magnetometer_z", "quaternion_x", "quaternion_y", "quaternion_z",
         "quaternion_w")]),
    ("EncoderState", [("target", STR)], RESPONSE_HEAD + [("angle", F32), ("radian", F32)]),
    ("PIDIMMSet",
     [("target", STR), ("control_position_kp_imm", F32), ("control_velocity_kp_imm", F32),
      ("control_velocity_ki_imm", F32)],
     RESPONSE_HEAD),
    ("PIDIMMGet", [("target", STR)],
     RESPONSE_HEAD + [(name, F32) for name in (
         "control_position_kp_imm", "control_velocity_kp_imm", "control_velocity_ki_imm",
         "control_current_kp_imm", "control_current_ki_imm")]),
]

# Members that a request class's constructor does not take.
NOT_CONSTRUCTED = {"PositionControlRequest": {"reply_enable", "velocity_ff", "current_ff"}}

RESPONSES = {name + "Response": members for name, _, members in OPERATIONS}


def distinct_values(members, source):
    """One value per member, each different from every other, exact in single precision."""
    values = {}
    for index, (name, kind) in enumerate(members):
        values[name] = {
            STR: f"{name}-{index}",
            U64: 1_700_000_000_000_000_000 + index,
            I32: -3 * (index + 1),
            U32: 4_000_000_000 + index,
            F32: index + 1.25,
        }[kind]
    values["source"] = source
    values["status"] = "OK"
    return values


def as_signed(value, bits):
    return value - (1 << bits) if value >= 1 << (bits - 1) else value


def printed(kind, value):
    """A member as the response classes' text form prints it."""
    if kind == STR:
        return value.split("\0")[0]
    if kind == U64:
        return str(as_signed(value, 64))
    if kind == U32:
        return str(as_signed(value, 32))
    if kind == I32:
        return str(value)
    return "%f" % value


def response_repr(members, values):
    return "<" + ", ".join(f"{name}={printed(kind, values[name])}" for name, kind in members) + ">"
