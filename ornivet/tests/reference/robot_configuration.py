"""A small but complete robot for the pose solver's tests and benchmark:
34 joints with the ten linkage actuators at their fixed slots, per-joint
ratios and signs that differ from joint to joint, and four encoders with
non-trivial directions and reduction ratios (one of them on a linkage
actuator, one whose power-on reading wraps past 180 degrees).

Stable names:

``JOINTS_NAME``
    The joint order (a list).
``LINKAGE_SLOTS``
    {linkage attribute: (slot a, slot b)} of the five linkages.
``SERIAL_SLOTS``
    The slots of every joint outside a linkage.
``encoders_state()``, ``encoders_configuration()``
    Fresh mappings keyed by encoder name.
``joints_configuration(extra=False)``
    A fresh mapping keyed by joint name; ``extra`` adds entries for joints
    of another robot variant that ``JOINTS_NAME`` does not list.
``joints_current_pose()``
    {joint name: object with ``position``}, the readings at construction.
``solver_arguments(extra=False)``
    The five constructor arguments, in order.
``readings(seed)``
    (positions, velocities, currents) keyed by joint name, with the linkage
    actuators inside their networks' ranges.
``targets(seed)``
    A joint-space target vector (float64) that every linkage can reach.
"""

from types import SimpleNamespace

import numpy as np

JOINTS_NAME = [
    "left_hip_pitch", "left_hip_roll", "left_hip_yaw", "left_knee_pitch",
    "left_ankle_upper", "left_ankle_lower",
    "right_hip_pitch", "right_hip_roll", "right_hip_yaw", "right_knee_pitch",
    "right_ankle_upper", "right_ankle_lower",
    "waist_yaw", "waist_roll", "waist_pitch",
    "neck_left", "neck_right",
    "left_shoulder_pitch", "left_shoulder_roll", "left_shoulder_yaw",
    "left_elbow_pitch", "left_elbow_yaw", "left_wrist_yaw",
    "left_wrist_upper", "left_wrist_lower",
    "right_shoulder_pitch", "right_shoulder_roll", "right_shoulder_yaw",
    "right_elbow_pitch", "right_wrist_yaw",
    "right_wrist_upper", "right_wrist_lower",
    "left_gripper", "right_gripper",
]

LINKAGE_SLOTS = {
    "parallel_ankle_left": (4, 5),
    "parallel_ankle_right": (10, 11),
    "parallel_wrist_left": (23, 24),
    "parallel_wrist_right": (30, 31),
    "parallel_head": (15, 16),
}

SERIAL_SLOTS = [i for i in range(len(JOINTS_NAME))
                if all(i not in pair for pair in LINKAGE_SLOTS.values())]

# (kinematic ratio, kinetic ratio, direction) by slot; linkage actuators
# keep a ratio of 1 so their readings stay actuator angles.
_JOINT_TABLE = [
    (2.5, 0.4, -1), (1.0, 1.0, 1), (3.0, 0.35, 1), (1.6, 0.625, -1),
    (1.0, 1.0, 1), (1.0, 1.0, 1),
    (2.5, 0.4, 1), (1.0, 1.0, -1), (3.0, 0.35, -1), (1.6, 0.625, 1),
    (1.0, 1.0, 1), (1.0, 1.0, 1),
    (6.0, 0.17, 1), (2.0, 0.5, -1), (2.0, 0.5, 1),
    (1.0, 1.0, 1), (1.0, 1.0, 1),
    (1.5, 0.7, 1), (1.2, 0.8, -1), (1.0, 1.0, 1), (1.3, 0.75, -1), (0.9, 1.1, 1), (1.0, 1.0, -1),
    (1.0, 1.0, 1), (1.0, 1.0, 1),
    (1.5, 0.7, -1), (1.2, 0.8, 1), (1.0, 1.0, -1), (1.3, 0.75, 1), (1.0, 1.0, 1),
    (1.0, 1.0, 1), (1.0, 1.0, 1),
    (0.1, 10.0, 1), (0.1, 10.0, -1),
]

# Positions at construction: small on the linkage actuators, so that the
# encoder offset moves them only a little.
_CURRENT_POSITION = [
    12.0, -3.5, 0.25, 40.0, 0.8, 0.5,
    -7.0, 2.0, 1.5, 33.0, 0.0, 0.0,
    90.0, -1.0, 0.1, 0.0, 0.0,
    5.0, 10.0, -20.0, 30.0, 0.0, 0.0, 0.0, 0.0,
    -5.0, -10.0, 20.0, -30.0, 0.0, 0.0, 0.0,
    3.0, -3.0,
]

_ENCODERS = {
    # name: (joint, poweron, calibration, direction, reduction ratio)
    "enc_left_hip": ("left_hip_pitch", 10.0, 350.0, -1, 2.0),
    "enc_waist": ("waist_yaw", 181.25, -3.5, 1, 4.0),
    "enc_left_ankle": ("left_ankle_upper", 100.3, 99.7, 1, 1.0),
    "enc_right_elbow": ("right_elbow_pitch", -12.1, 47.9, -1, 0.75),
}

_EXTRA_JOINTS = ["tail_yaw", "tail_pitch"]


def encoders_state():
    return {name: {"joint_name": joint, "poweron_pose": poweron, "calibration_pose": calibration}
            for name, (joint, poweron, calibration, _, _) in _ENCODERS.items()}


def encoders_configuration():
    return {name: {"direction": direction, "reduction_ratio": ratio}
            for name, (_, _, _, direction, ratio) in _ENCODERS.items()}


def joints_configuration(extra=False):
    names = JOINTS_NAME + (_EXTRA_JOINTS if extra else [])
    table = _JOINT_TABLE + [(1.0, 1.0, 1)] * (len(names) - len(JOINTS_NAME))
    return {name: {"kinematic_reduction_ratio": kinematic, "kinetic_reduction_ratio": kinetic_ratio,
                   "direction": direction}
            for name, (kinematic, kinetic_ratio, direction) in zip(names, table)}


def joints_current_pose():
    return {name: SimpleNamespace(position=p) for name, p in zip(JOINTS_NAME, _CURRENT_POSITION)}


def solver_arguments(extra=False):
    return (list(JOINTS_NAME), encoders_state(), encoders_configuration(),
            joints_configuration(extra), joints_current_pose())


def readings(seed):
    """Raw readings; the linkage actuators stay within +-20 degrees."""
    rng = np.random.default_rng(seed)
    n = len(JOINTS_NAME)
    positions = rng.uniform(-60.0, 60.0, n)
    for a, b in LINKAGE_SLOTS.values():
        positions[[a, b]] = rng.uniform(-20.0, 20.0, 2)
    velocities = rng.uniform(-30.0, 30.0, n)
    currents = rng.uniform(-5.0, 5.0, n)
    return tuple({name: float(v) for name, v in zip(JOINTS_NAME, values)}
                 for values in (positions, velocities, currents))


def targets(seed):
    """Joint targets; linkage pitch and roll well inside their reach."""
    rng = np.random.default_rng(seed)
    target = rng.uniform(-60.0, 60.0, len(JOINTS_NAME))
    for a, b in LINKAGE_SLOTS.values():
        target[[a, b]] = rng.uniform(-12.0, 12.0, 2)
    return target
