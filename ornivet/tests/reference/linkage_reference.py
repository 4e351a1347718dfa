"""Plain numpy transcription of the rotation helpers and the closed-form
inverse of the three two-chain linkages, used as an oracle by the tests and
as the comparison of the benchmarks.

Stable names (colleagues import them):

``single_radian_rotation_matrix(angle_radian)``
    Rotation about y by ``angle_radian``: a new 3x3 float64 array.
``radian_to_rotation_matrix(roll, pitch)``
    Rotation by ``roll`` about x followed by ``pitch`` about y (pitch
    factor on the left): a new 3x3 float64 array.
``ankle_geometry(side)``, ``wrist_geometry(side)``, ``neck_geometry()``
    A ``types.SimpleNamespace`` holding the attributes the module's
    ``ParallelAnkle(side)``, ``ParallelWrist(side)`` and ``ParallelHead()``
    constructors set (``isLeft``, ``initial_ra1`` ... ``initial_offset``),
    with the same values and dtypes; ``side`` is "left" or "right".
``ankle_inverse(linkage, pitch_deg, roll_deg, pitch_rate=0, roll_rate=0, pitch_torque=0, roll_torque=0)``
``wrist_inverse(linkage, roll_deg, pitch_deg, roll_rate=0, pitch_rate=0, roll_torque=0, pitch_torque=0)``
``neck_inverse(linkage, pitch_deg, roll_deg, pitch_rate=0, roll_rate=0, pitch_torque=0, roll_torque=0)``
    The six results (two actuator angles in degrees, two rates in degrees
    per unit of time, two torques) as Python floats, in the order and with
    the signs of the module's ``inverse`` methods. ``linkage`` is any
    object with the geometry attributes: a namespace from the functions
    above or an instance of the module's classes. The neck returns
    (-q1, q2, -dq1, dq2, -t1, t2), so each rate is the derivative of the
    angle it is paired with and power balances.
``two_chain_inverse(linkage, first_angle, second_angle, first_rate=0.0, second_rate=0.0, first_torque=0.0, second_torque=0.0)``
    The shared closed form in radians: the platform turned by
    ``radian_to_rotation_matrix(first_angle, second_angle)``; returns
    (q1, q2, dq1, dq2, t1, t2) of chain 1 and chain 2, no signs applied.
    Raises ValueError for a pose out of reach, numpy.linalg.LinAlgError
    for a singular Jacobian.
"""

import math
from types import SimpleNamespace

import numpy as np

__all__ = [
    "single_radian_rotation_matrix",
    "radian_to_rotation_matrix",
    "ankle_geometry",
    "wrist_geometry",
    "neck_geometry",
    "two_chain_inverse",
    "ankle_inverse",
    "wrist_inverse",
    "neck_inverse",
]


def single_radian_rotation_matrix(angle_radian):
    c, s = np.cos(angle_radian), np.sin(angle_radian)
    return np.array([[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]], dtype=np.float64)


def radian_to_rotation_matrix(roll, pitch):
    cr, sr = np.cos(roll), np.sin(roll)
    roll_matrix = np.array([[1.0, 0.0, 0.0], [0.0, cr, -sr], [0.0, sr, cr]], dtype=np.float64)
    return np.dot(single_radian_rotation_matrix(pitch), roll_matrix)


def ankle_geometry(side):
    upper, lower = 260, 205
    if side == "left":
        z1, z2 = upper, lower
    elif side == "right":
        z1, z2 = lower, upper
    else:
        raise ValueError("side must be 'left' or 'right'")
    return SimpleNamespace(
        isLeft=side == "left",
        initial_ra1=np.array([0, 25, z1]),
        initial_ra2=np.array([0, -25, z2]),
        initial_rb1=np.array([-53.95, 25.0, z1 + 10.68]),
        initial_rb2=np.array([-53.95, -25.0, z2 + 10.68]),
        initial_rc1=np.array([-53.95, 25.0, 10.68]),
        initial_rc2=np.array([-53.95, -25.0, 10.68]),
        length_bar1=55,
        length_bar2=55,
        length_rod1=z1,
        length_rod2=z2,
        initial_offset=11.2,
    )


def _mirrored_chains(pivot, crank_end, rod_end, bar, rod):
    """Chain 1 as given, chain 2 its mirror image in the x-z plane."""
    geometry = {}
    for name, (x, y, z) in (("ra", pivot), ("rb", crank_end), ("rc", rod_end)):
        geometry["initial_" + name + "1"] = np.array([x, y, z], dtype=np.float64)
        geometry["initial_" + name + "2"] = np.array([x, -y, z], dtype=np.float64)
    geometry.update(length_bar1=bar, length_bar2=bar, length_rod1=rod, length_rod2=rod,
                    initial_offset=0.0)
    return geometry


def wrist_geometry(side):
    if side not in ("left", "right"):
        raise ValueError("side must be 'left' or 'right'")
    return SimpleNamespace(isLeft=side == "left", **_mirrored_chains(
        (-6.25, 8.48, 43.55), (-21.25, 8.48, 43.55), (-15.0, 8.48, 0.0), 15, 44))


def neck_geometry():
    return SimpleNamespace(**_mirrored_chains(
        (0.0, 9.5, 44.0), (-15.0, 9.5, 44.0), (-15.0, 9.5, 0.0), 15, 44))


def _chain_angle(pivot, rod_end, bar, rod, offset_deg):
    a = (rod_end - pivot)[0]
    b = (pivot - rod_end)[2]
    distance = np.linalg.norm(rod_end - pivot)
    c = (rod**2 - bar**2 - distance**2) / (2 * bar)
    root = math.sqrt(b * b * c * c - (a * a + b * b) * (c * c - a * a))
    return math.asin((b * c + root) / (a * a + b * b)) - np.deg2rad(offset_deg)


def two_chain_inverse(linkage, first_angle, second_angle, first_rate=0.0, second_rate=0.0,
                      first_torque=0.0, second_torque=0.0):
    rotation = radian_to_rotation_matrix(first_angle, second_angle)
    chains = []
    for n in ("1", "2"):
        pivot = np.asarray(getattr(linkage, "initial_ra" + n), dtype=np.float64)
        crank_end = np.asarray(getattr(linkage, "initial_rb" + n), dtype=np.float64)
        rod_end = rotation @ np.asarray(getattr(linkage, "initial_rc" + n), dtype=np.float64)
        q = _chain_angle(pivot, rod_end, getattr(linkage, "length_bar" + n),
                         getattr(linkage, "length_rod" + n), linkage.initial_offset)
        bar = single_radian_rotation_matrix(q) @ (crank_end - pivot)
        rod = rod_end - (pivot + bar)
        chains.append((q, bar, rod, rod_end))

    # Platform angular velocity per unit rate of the first and second angle.
    axes = np.array([[np.cos(second_angle), 0.0, -np.sin(second_angle)], [0.0, 1.0, 0.0]]).T
    platform = np.array([np.cross(rod_end, rod) @ axes for _, _, rod, rod_end in chains])
    actuator = np.diag([np.cross(bar, rod)[1] for _, bar, rod, _ in chains])
    rates_map = np.linalg.inv(actuator) @ platform
    rates = rates_map @ np.array([first_rate, second_rate], dtype=np.float64)
    torques = np.linalg.inv(rates_map).T @ np.array([first_torque, second_torque], dtype=np.float64)
    return (chains[0][0], chains[1][0], rates[0], rates[1], torques[0], torques[1])


def _degrees(q1, q2, dq1, dq2, t1, t2):
    return tuple(float(v) for v in (np.rad2deg(q1), np.rad2deg(q2), np.rad2deg(dq1),
                                     np.rad2deg(dq2), t1, t2))


def ankle_inverse(linkage, pitch_deg, roll_deg, pitch_rate=0, roll_rate=0,
                  pitch_torque=0, roll_torque=0):
    q1, q2, dq1, dq2, t1, t2 = two_chain_inverse(
        linkage, np.deg2rad(roll_deg), np.deg2rad(pitch_deg), np.deg2rad(roll_rate),
        np.deg2rad(pitch_rate), roll_torque, pitch_torque)
    if linkage.isLeft:
        return _degrees(q1, q2, dq1, dq2, t1, t2)
    return _degrees(q2, q1, dq2, dq1, t2, t1)


def wrist_inverse(linkage, roll_deg, pitch_deg, roll_rate=0, pitch_rate=0,
                  roll_torque=0, pitch_torque=0):
    if linkage.isLeft:
        pitch_deg, pitch_rate, pitch_torque = -pitch_deg, -pitch_rate, -pitch_torque
    else:
        roll_deg, roll_rate, roll_torque = -roll_deg, -roll_rate, -roll_torque
    q1, q2, dq1, dq2, t1, t2 = two_chain_inverse(
        linkage, np.deg2rad(pitch_deg), np.deg2rad(roll_deg), np.deg2rad(pitch_rate),
        np.deg2rad(roll_rate), pitch_torque, roll_torque)
    return _degrees(q2, -q1, dq2, -dq1, t2, -t1)


def neck_inverse(linkage, pitch_deg, roll_deg, pitch_rate=0, roll_rate=0,
                 pitch_torque=0, roll_torque=0):
    q1, q2, dq1, dq2, t1, t2 = two_chain_inverse(
        linkage, np.deg2rad(roll_deg), np.deg2rad(pitch_deg), np.deg2rad(roll_rate),
        np.deg2rad(pitch_rate), roll_torque, pitch_torque)
    return _degrees(-q1, q2, -dq1, dq2, -t1, t2)
