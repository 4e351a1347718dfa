"""The linkages' forward operations: the exact inverse of inverse within the fit's accuracy,
rates and torques through the Jacobian (finite differences, power balance), the numpy
transcription, sides, types and failures."""
import itertools
import struct

import numpy as np
import pytest

import forward_reference
import linkage_reference
import network_reference

TABLES = network_reference.load_tables()

# Class, constructor arguments, oracle, and the largest platform-angle error of the fit in
# degrees (the wrist's where its closed form stays off the fold).
LINKAGES = {
    "left_ankle": ("ParallelAnkle", ("left",), forward_reference.ankle_forward, 0.006),
    "right_ankle": ("ParallelAnkle", ("right",), forward_reference.ankle_forward, 0.006),
    "left_wrist": ("ParallelWrist", ("left",), forward_reference.wrist_forward, 0.3),
    "right_wrist": ("ParallelWrist", ("right",), forward_reference.wrist_forward, 0.3),
    "neck": ("ParallelHead", (), forward_reference.neck_forward, 0.015),
}
# Platform poses in each inverse's parameter order (degrees), corners of the fitted ranges
# included: ankle (pitch, roll), wrist (roll, pitch), neck (pitch, roll).
POSES = {
    "ankle": list(itertools.product((-60, -35, -10, 0, 15, 30), (-25, -10, 0, 12, 25))),
    "wrist": list(itertools.product((-50, -20, 0, 25, 50), (-35, -15, 0, 20, 35))),
    "neck": list(itertools.product((-50, -25, 0, 20, 50), (-30, -10, 0, 15, 30))),
}
MOTION = (3.0, -7.0, 2.0, 5.0)  # platform rates and torques in the inverse's order


def family(kind):
    return kind.rpartition("_")[2]


def make(ornivet, kind):
    cls, args = LINKAGES[kind][:2]
    return getattr(ornivet, cls)(*args)


def reachable(kind, linkage, pose):
    """The inverse of a pose, or None where the wrist's closed form nears its fold."""
    try:
        actuators = linkage.inverse(*pose, *MOTION)
    except ValueError:
        return None
    if family(kind) == "wrist":
        geometry = linkage_reference.wrist_geometry("left")
        sign = (1, -1) if linkage.isLeft else (-1, 1)
        first, second = np.deg2rad(sign[1] * pose[1]), np.deg2rad(sign[0] * pose[0])
        if network_reference.chain_angles(geometry, first, second)[2] > 0.99:
            return None
    return actuators


@pytest.mark.parametrize("kind", LINKAGES)
def test_forward_inverts_inverse(ornivet, kind):
    linkage, tolerance = make(ornivet, kind), LINKAGES[kind][3]
    checked = 0
    for pose in POSES[family(kind)]:
        actuators = reachable(kind, linkage, pose)
        if actuators is None:
            continue
        result = linkage.forward(*actuators)
        np.testing.assert_allclose(result[:2], pose, atol=tolerance, err_msg=str(pose))
        # Rates and torques through the Jacobian at the fitted pose.
        np.testing.assert_allclose(result[2:], MOTION, rtol=0, atol=50 * tolerance,
                                   err_msg=str(pose))
        checked += 1
    assert checked >= 20


@pytest.mark.parametrize("kind", LINKAGES)
def test_rates_are_derivatives_of_the_inverse(ornivet, kind):
    """Actuator rates from central differences of the closed form map back to the platform
    rates the pose moved at."""
    linkage, step = make(ornivet, kind), 1e-4
    pose, rates = np.array([12.0, -8.0]), np.array([3.0, -4.0])
    ahead = np.array(linkage.inverse(*(pose + step * rates))[:2])
    behind = np.array(linkage.inverse(*(pose - step * rates))[:2])
    actuator_rates = (ahead - behind) / (2 * step)
    result = linkage.forward(*linkage.inverse(*pose)[:2], *actuator_rates)
    np.testing.assert_allclose(result[2:4], rates, rtol=2e-3, atol=2e-3)


@pytest.mark.parametrize("kind", LINKAGES)
def test_power_balances(ornivet, kind):
    linkage = make(ornivet, kind)
    for pose in POSES[family(kind)][::4]:
        actuators = reachable(kind, linkage, pose)
        if actuators is None:
            continue
        positions, rates, torques = actuators[:2], (1.5, -2.5), (0.7, 3.0)
        r = linkage.forward(*positions, *rates, *torques)
        assert r[2] * r[4] + r[3] * r[5] == pytest.approx(np.dot(rates, torques), rel=1e-9)


@pytest.mark.parametrize("kind", LINKAGES)
def test_matches_the_numpy_transcription(ornivet, kind):
    linkage, oracle = make(ornivet, kind), LINKAGES[kind][2]
    for args in [(10.0, -5.0), (3, 4, 5, 6, 7, 8), (-20.5, 14.25, 1.0, -2.0, 0.5, 0.25)]:
        result = linkage.forward(*args)
        assert type(result) is tuple and [type(v) for v in result] == [np.float64] * 6
        np.testing.assert_allclose(result, oracle(linkage, TABLES, *args), rtol=1e-8, atol=1e-8)


@pytest.mark.parametrize("kind", LINKAGES)
def test_float32_and_int_inputs_give_float64(ornivet, kind):
    linkage = make(ornivet, kind)
    as_float32 = linkage.forward(*(np.float32(v) for v in (10, -5, 1, 2, 3, 4)))
    assert [type(v) for v in as_float32] == [np.float64] * 6
    np.testing.assert_allclose(as_float32, linkage.forward(10.0, -5.0, 1.0, 2.0, 3.0, 4.0),
                               rtol=1e-6, atol=1e-6)
    assert linkage.forward(10, -5) == linkage.forward(10.0, -5.0)
    assert linkage.forward(10, -5)[2:] == (0, 0, 0, 0)


def test_wrist_sides_negate_every_value(ornivet):
    left, right = ornivet.ParallelWrist("left"), ornivet.ParallelWrist("right")
    args = (12.0, -4.0, 1.0, 2.0, 3.0, 4.0)
    assert right.forward(*args) == tuple(-v for v in left.forward(*args))


def test_right_ankle_feeds_its_lower_actuator_to_chain_one(ornivet):
    calls = []
    right = ornivet.ParallelAnkle("right")
    right.right_fk_nnfit = lambda q1, q2: calls.append((q1, q2)) or (0.0, 0.0)
    right.forward(10.0, -20.0)
    assert calls == [(np.deg2rad(-20.0), np.deg2rad(10.0))]


def test_neck_velocity_follows_its_angle(ornivet):
    """The neck's forward takes what its inverse returns: while the pitch grows, slot 0 grows
    with a positive slot 2."""
    neck = ornivet.ParallelHead()
    low, high = neck.forward(*neck.inverse(10, 0)), neck.forward(*neck.inverse(11, 0))
    assert high[0] > low[0]
    assert neck.forward(*neck.inverse(10, 0, 1, 0))[2] == pytest.approx(1, rel=1e-3)


def test_replaced_network_is_called(ornivet):
    head = ornivet.ParallelHead()
    head.fk_nnfit = lambda q1, q2: (np.deg2rad(5.0), np.deg2rad(-10.0))
    assert head.forward(1.0, 2.0)[:2] == pytest.approx((-10.0, 5.0))


def test_crank_along_its_rod_raises_lin_alg_error(ornivet):
    head = ornivet.ParallelHead()
    head.initial_rb1 = np.array([0.0, 9.5, 29.0])
    head.initial_rc1 = np.array([0.0, 0.0, 0.0])
    with pytest.raises(np.linalg.LinAlgError):
        head.forward(0.0, 0.0)


def test_missing_side_flag(ornivet, monkeypatch):
    with pytest.raises(AttributeError):
        ornivet.ParallelAnkle("middle").forward(0.0, 0.0)
    wrist = ornivet.ParallelWrist("middle")
    calls = []
    monkeypatch.setattr(wrist, "fk_nnfit", lambda q1, q2: calls.append(1) or (0.0, 0.0),
                        raising=False)
    with pytest.raises(AttributeError):
        wrist.forward(0.0, 0.0)
    assert calls == [1]  # the wrist reads its side only after the arithmetic


@pytest.mark.parametrize("call", [
    lambda m: m.ParallelAnkle("left").forward(),
    lambda m: m.ParallelAnkle("left").forward(1.0),
    lambda m: m.ParallelHead().forward(1.0, 2.0, joint_position_l_deg=3.0),
    lambda m: m.ParallelWrist("left").forward(1.0, 2.0, joint_torque_l=1.0),
    lambda m: m.ParallelHead().fk_nnfit(0.1),
    lambda m: m.ParallelAnkle("left").left_fk_nnfit(0.1, 0.2, 0.3),
], ids=lambda call: "")
def test_unbindable_calls_raise_type_error(ornivet, call):
    with pytest.raises(TypeError):
        call(ornivet)


def test_non_numeric_position_raises_numpy_type_error(ornivet):
    with pytest.raises(TypeError):
        ornivet.ParallelHead().forward("a", 1.0)


def zero_bits(values):
    """Which values are zeros, with their sign: the bits that == does not see."""
    return [struct.pack("<d", v) if v == 0 else None for v in values]


@pytest.mark.parametrize("method", ["inverse", "forward"])
@pytest.mark.parametrize("kind", LINKAGES)
def test_zero_results_carry_the_python_steps_signs(ornivet, namespace, kind, method):
    """Zero rates and torques (the int defaults, or zeros of either sign) give zero results
    with the signs numpy's steps give them; the other values agree to rounding."""
    call = getattr(make(ornivet, kind), method)
    poses = np.random.default_rng(11).uniform(-20.0, 20.0, (60, 2)).tolist()
    calls = [tuple(p) for p in poses] + [tuple(p) + (0.0, -0.0, -0.0, 0.0) for p in poses[:20]]
    native = [call(*args) for args in calls]
    for name in ("single_radian_rotation_matrix", "radian_to_rotation_matrix"):
        namespace[name] = lambda *args, _own=namespace[name]: _own(*args)
    steps = [call(*args) for args in calls]
    assert [zero_bits(r) for r in native] == [zero_bits(r) for r in steps]
    np.testing.assert_allclose(native, steps, rtol=1e-9, atol=1e-12)
