"""Closed-form inverse of the three linkages: worked values, geometric oracle, reference."""
import itertools
import math

import numpy as np
import pytest

import linkage_reference as reference

LINKAGES = {
    "left_ankle": ("ParallelAnkle", ("left",), reference.ankle_inverse),
    "right_ankle": ("ParallelAnkle", ("right",), reference.ankle_inverse),
    "left_wrist": ("ParallelWrist", ("left",), reference.wrist_inverse),
    "right_wrist": ("ParallelWrist", ("right",), reference.wrist_inverse),
    "neck": ("ParallelHead", (), reference.neck_inverse),
}


def make(ornivet, kind):
    name, args, _ = LINKAGES[kind]
    return getattr(ornivet, name)(*args)


# (linkage, arguments, expected to three decimals)
GOLDEN = [
    ("left_ankle", (0, 0), (-0.003, -0.003, 0, 0, 0, 0)),
    ("right_ankle", (0, 0), (-0.003, -0.003, 0, 0, 0, 0)),
    ("left_ankle", (20, -15, 3, -7, 2, 5), (12.443, 27.230, -0.578, 6.334, 6.301, -4.003)),
    ("right_ankle", (20, -15, 3, -7, 2, 5), (27.241, 12.440, 6.348, -0.580, -3.994, 6.293)),
    ("left_ankle", (10, 0), (9.996, 9.996, 0, 0, 0, 0)),
    ("left_ankle", (0, 10), (4.462, -4.759, 0, 0, 0, 0)),
    ("right_ankle", (0, 10), (-4.757, 4.458, 0, 0, 0, 0)),
    ("right_ankle", (10, 10), (5.110, 14.657, 0, 0, 0, 0)),
    ("left_ankle", (0, 0, 0, 10), (-0.003, -0.003, 4.634, -4.634, 0, 0)),
    ("left_ankle", (0, 0, 0, 0, 0, 1), (-0.003, -0.003, 0, 0, 1.079, -1.079)),
    ("right_ankle", (0, 0, 0, 0, 1, 0), (-0.003, -0.003, 0, 0, 0.500, 0.500)),
    ("left_ankle", (89, 0), (68.585, 68.585, 0, 0, 0, 0)),
    ("left_ankle", (60, 0), (59.988, 59.988, 0, 0, 0, 0)),
    ("left_wrist", (0, 0), (0.015, -0.015, 0, 0, 0, 0)),
    ("left_wrist", (0, 0, 30, 40, 1.0, 2.0), (0.015, -0.015, 52.615, -7.387, 2.269, 1.269)),
    ("right_wrist", (0, 0, 30, 40, 1.0, 2.0), (0.015, -0.015, -52.615, 7.387, -2.269, -1.269)),
    ("left_wrist", (10, 20, 30, 40, 1.0, 2.0), (21.535, 0.809, 53.831, -10.090, 2.291, 1.322)),
    ("left_wrist", (-10, 0), (-9.985, 9.985, 0, 0, 0, 0)),
    ("left_wrist", (0, -10), (-5.581, -5.688, 0, 0, 0, 0)),
    ("left_wrist", (80, 0), (85.062, -85.062, 0, 0, 0, 0)),
    ("right_wrist", (-80, 0), (85.062, -85.062, 0, 0, 0, 0)),
    ("neck", (10, 0), (-10, 10, 0, 0, 0, 0)),
    ("neck", (0, -10), (6.315, 6.313, 0, 0, 0, 0)),
    ("neck", (20, 10), (-26.445, 13.807, 0, 0, 0, 0)),
    # The neck negates chain 1's rate and torque with its angle.
    ("neck", (0, 0, 10, 0), (0, 0, -10, 10, 0, 0)),
    ("neck", (0, 0, 0, 10), (0, 0, -19 / 3, -19 / 3, 0, 0)),
    ("neck", (0, 0, 0, 0, 1, 0), (0, 0, 0, 0, -0.5, 0.5)),
    ("neck", (0, 0, 0, 0, 0, 1), (0, 0, 0, 0, -15 / 19, -15 / 19)),
]


@pytest.mark.parametrize("kind, args, expected", GOLDEN)
def test_worked_values(ornivet, kind, args, expected):
    result = make(ornivet, kind).inverse(*args)
    assert type(result) is tuple and len(result) == 6
    assert all(type(v) is np.float64 for v in result)
    np.testing.assert_allclose(result, expected, atol=6e-4)


@pytest.mark.parametrize("kind, args", [
    ("left_ankle", (60, 30)), ("right_ankle", (60, -30)), ("neck", (-45, 40)),
    ("left_wrist", (81, 0)), ("right_wrist", (-81, 0)),
])
def test_unreachable_pose_raises_value_error(ornivet, kind, args):
    with pytest.raises(ValueError):
        make(ornivet, kind).inverse(*args)


def test_zero_crank_raises_lin_alg_error(ornivet):
    head = ornivet.ParallelHead()
    head.initial_rb1 = head.initial_ra1.copy()
    with pytest.raises(np.linalg.LinAlgError):
        head.inverse(0, 0)


def test_integer_and_numpy_arguments_agree_with_floats(ornivet):
    ankle = make(ornivet, "left_ankle")
    as_floats = ankle.inverse(20.0, -15.0, 3.0, -7.0, 2.0, 5.0)
    assert ankle.inverse(20, -15, 3, -7, 2, 5) == as_floats
    assert ankle.inverse(*map(np.float64, (20, -15, 3, -7, 2, 5))) == as_floats
    np.testing.assert_allclose(ankle.inverse(*map(np.int64, (20, -15, 3, -7, 2, 5))), as_floats,
                               rtol=1e-12)
    np.testing.assert_allclose(ankle.inverse(np.float32(20), -15), as_floats[:2] + (0,) * 4,
                               rtol=1e-5, atol=1e-9)


def test_mirror_symmetry_of_the_ankles(ornivet):
    left, right = make(ornivet, "left_ankle"), make(ornivet, "right_ankle")
    np.testing.assert_allclose(right.inverse(20, 15, 3, 7, 2, 5),
                               left.inverse(20, -15, 3, -7, 2, -5), rtol=5e-3)


def test_wrist_sides_mirror_exactly(ornivet):
    left, right = make(ornivet, "left_wrist"), make(ornivet, "right_wrist")
    assert left.inverse(10, 20, 30, 40, 1, 2) == right.inverse(-10, -20, -30, -40, -1, -2)


# --- Oracle: closure of every chain, finite differences, power balance, numpy reference ---

POSES = list(itertools.product((-25.0, -8.0, 0.0, 12.0, 30.0), (-20.0, -5.0, 0.0, 9.0, 22.0)))
RATES = (3.0, -7.0)
TORQUES = (2.0, 5.0)


def platform_angles(kind, pose):
    """Rotation angles (first about x, second about y) of a pose given in call order."""
    if kind.endswith("wrist"):
        roll, pitch = pose
        return (-pitch, roll) if kind == "left_wrist" else (pitch, -roll)
    pitch, roll = pose
    return roll, pitch


def chain_angles(kind, result):
    """The two chains' crank angles in degrees, from the result's first two values."""
    upper, lower = result[0], result[1]
    return {"left_ankle": (upper, lower), "right_ankle": (lower, upper),
            "left_wrist": (-lower, upper), "right_wrist": (-lower, upper),
            "neck": (-upper, lower)}[kind]


@pytest.mark.parametrize("kind", sorted(LINKAGES))
def test_every_rod_spans_its_length(ornivet, kind):
    linkage = make(ornivet, kind)
    for pose in POSES:
        first, second = np.deg2rad(platform_angles(kind, pose))
        rotation = reference.radian_to_rotation_matrix(first, second)
        angles = np.deg2rad(chain_angles(kind, linkage.inverse(*pose)))
        for n, angle in zip("12", angles):
            pivot = getattr(linkage, "initial_ra" + n)
            # The crank as the stored length turns it: its direction from the stored points.
            crank = getattr(linkage, "initial_rb" + n) - pivot
            direction = crank / np.linalg.norm(crank)
            offset = np.deg2rad(linkage.initial_offset) - math.atan2(direction[2], -direction[0])
            crank_end = pivot + getattr(linkage, "length_bar" + n) * (
                reference.single_radian_rotation_matrix(angle + offset) @ direction)
            rod_end = rotation @ getattr(linkage, "initial_rc" + n)
            assert np.linalg.norm(rod_end - crank_end) == pytest.approx(
                getattr(linkage, "length_rod" + n), abs=1e-9), (pose, n)


def consistent(linkage):
    """The linkage with crank lengths and offset that its stored crank points describe.

    The ankle's stored 55 and 11.2 differ slightly from its points, and its rates follow the
    points; with these the angles follow them too, so rates are exactly their derivatives.
    """
    for n in "12":
        crank = getattr(linkage, "initial_rb" + n) - getattr(linkage, "initial_ra" + n)
        setattr(linkage, "length_bar" + n, float(np.linalg.norm(crank)))
        linkage.initial_offset = math.degrees(math.atan2(crank[2], -crank[0]))
    return linkage


@pytest.mark.parametrize("kind", sorted(LINKAGES))
def test_rates_are_derivatives_of_the_angles(ornivet, kind):
    linkage = consistent(make(ornivet, kind))
    step = 1e-4
    for pose in POSES:
        result = linkage.inverse(*pose, *RATES)
        ahead = linkage.inverse(*(p + step * r for p, r in zip(pose, RATES)))
        behind = linkage.inverse(*(p - step * r for p, r in zip(pose, RATES)))
        derivative = [(a - b) / (2 * step) for a, b in zip(ahead[:2], behind[:2])]
        np.testing.assert_allclose(result[2:4], derivative, rtol=1e-6, atol=1e-9)


@pytest.mark.parametrize("kind", sorted(LINKAGES))
def test_power_balances(ornivet, kind):
    linkage = make(ornivet, kind)
    for pose in POSES:
        result = linkage.inverse(*pose, *RATES, *TORQUES)
        actuator_power = result[2] * result[4] + result[3] * result[5]
        assert actuator_power == pytest.approx(np.dot(RATES, TORQUES), rel=1e-6)


@pytest.mark.parametrize("kind", sorted(LINKAGES))
def test_agrees_with_the_numpy_reference(ornivet, kind):
    linkage = make(ornivet, kind)
    solve = LINKAGES[kind][2]
    for pose in POSES:
        np.testing.assert_allclose(linkage.inverse(*pose, *RATES, *TORQUES),
                                   solve(linkage, *pose, *RATES, *TORQUES),
                                   rtol=1e-12, atol=1e-12)
