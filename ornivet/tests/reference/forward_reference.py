"""Plain numpy transcription of the linkages' forward operations, used as an
oracle by the tests and as the comparison of the benchmarks.

Stable names:

``two_chain_forward(linkage, q1, q2, first, second, v1=0, v2=0, t1=0, t2=0)``
    Platform rates and torques (first, second angle) from the chain angles,
    rates and torques at the pose radian_to_rotation_matrix(first, second),
    all in radians.
``ankle_forward(linkage, tables, up_deg, lower_deg, up_rate=0, lower_rate=0, up_torque=0, lower_torque=0)``
``wrist_forward(linkage, tables, up_deg, lower_deg, up_rate=0, lower_rate=0, up_torque=0, lower_torque=0)``
``neck_forward(linkage, tables, l_deg, r_deg, l_rate=0, r_rate=0, l_torque=0, r_torque=0)``
    The six results of the module's ``forward`` methods as numpy float64
    scalars, in their order and signs. ``tables`` is ``load_tables()`` of
    network_reference. The neck takes the values its ``inverse`` returns,
    (-q1, q2, -dq1, dq2, -t1, t2), and returns pitch, roll, their rates and
    torques unsigned, so it is the inverse of ``neck_inverse``.
"""

import numpy as np

import linkage_reference as linkage
import network_reference as network


def two_chain_forward(linkage_object, q1, q2, first, second, v1=0, v2=0, t1=0, t2=0):
    g = linkage_object
    rotation = linkage.radian_to_rotation_matrix(first, second)
    rows, diagonal = [], []
    for q, ra, rb, rc in ((q1, g.initial_ra1, g.initial_rb1, g.initial_rc1),
                          (q2, g.initial_ra2, g.initial_rb2, g.initial_rc2)):
        target_rc = np.dot(rotation, rc)
        target_rb = ra + np.dot(linkage.single_radian_rotation_matrix(q), rb - ra)
        r_bar, r_rod = target_rb - ra, target_rc - target_rb
        rows.append(r_rod.tolist() + np.cross(target_rc, r_rod).tolist())
        diagonal.append(np.dot(np.array([0, 1, 0]), np.cross(r_bar, r_rod)))
    jx = np.array(rows)
    j_theta = np.array([[diagonal[0], 0], [0, diagonal[1]]])
    g_matrix = np.array([[0, 0, 0, np.cos(second), 0, -np.sin(second)], [0, 0, 0, 0, 1, 0]]).T
    m = np.dot(np.linalg.inv(j_theta), np.dot(jx, g_matrix))
    rates = np.linalg.inv(m).dot(np.array([v1, v2]))
    torques = np.linalg.inv(np.linalg.inv(m).T).dot(np.array([t1, t2]))
    return rates[0], rates[1], torques[0], torques[1]


def _platform(linkage_object, spec, tables, q1, q2, v1, v2, t1, t2):
    first, second = network.fk_nnfit(spec, tables[spec.name], q1, q2)
    return (first, second) + two_chain_forward(linkage_object, q1, q2, first, second, v1, v2, t1, t2)


def ankle_forward(linkage_object, tables, up_deg, lower_deg, up_rate=0, lower_rate=0,
                  up_torque=0, lower_torque=0):
    if linkage_object.isLeft:
        spec = network.NETWORKS["left_ankle"]
        q1, q2, v1, v2, t1, t2 = up_deg, lower_deg, up_rate, lower_rate, up_torque, lower_torque
    else:
        spec = network.NETWORKS["right_ankle"]
        q1, q2, v1, v2, t1, t2 = lower_deg, up_deg, lower_rate, up_rate, lower_torque, up_torque
    roll, pitch, roll_rate, pitch_rate, roll_torque, pitch_torque = _platform(
        linkage_object, spec, tables, np.deg2rad(q1), np.deg2rad(q2), np.deg2rad(v1), np.deg2rad(v2), t1, t2)
    return (np.rad2deg(pitch), np.rad2deg(roll), np.rad2deg(pitch_rate), np.rad2deg(roll_rate),
            np.float64(pitch_torque), np.float64(roll_torque))


def wrist_forward(linkage_object, tables, up_deg, lower_deg, up_rate=0, lower_rate=0,
                  up_torque=0, lower_torque=0):
    pitch, roll, pitch_rate, roll_rate, pitch_torque, roll_torque = _platform(
        linkage_object, network.NETWORKS["wrist"], tables, np.deg2rad(-1 * lower_deg), np.deg2rad(up_deg),
        np.deg2rad(-1 * lower_rate), np.deg2rad(up_rate), -1 * lower_torque, up_torque)
    sign = 1 if linkage_object.isLeft else -1
    return (np.rad2deg(sign * roll), np.rad2deg(-sign * pitch), np.rad2deg(sign * roll_rate),
            np.rad2deg(-sign * pitch_rate), np.float64(sign * roll_torque), np.float64(-sign * pitch_torque))


def neck_forward(linkage_object, tables, l_deg, r_deg, l_rate=0, r_rate=0, l_torque=0, r_torque=0):
    roll, pitch, roll_rate, pitch_rate, roll_torque, pitch_torque = _platform(
        linkage_object, network.NETWORKS["head"], tables, -np.deg2rad(l_deg), np.deg2rad(r_deg),
        -np.deg2rad(l_rate), np.deg2rad(r_rate), -1 * l_torque, r_torque)
    return (np.rad2deg(pitch), np.rad2deg(roll), np.rad2deg(pitch_rate), np.rad2deg(roll_rate),
            np.float64(pitch_torque), np.float64(roll_torque))
