"""Fitted forward networks: the loop form to the last bits, argument forms, NaN and far-out
inputs, and the loop through a rebound `np`."""
import itertools
import math
import types

import numpy as np
import pytest

import network_reference as reference

TABLES = reference.load_tables()
NETWORKS = {
    "left_ankle": ("ParallelAnkle", ("left",), "left_fk_nnfit", "joint_position_l", "joint_position_r"),
    "right_ankle": ("ParallelAnkle", ("right",), "right_fk_nnfit", "joint_position_l", "joint_position_r"),
    "wrist": ("ParallelWrist", ("left",), "fk_nnfit", "joint_position_1", "joint_position_2"),
    "head": ("ParallelHead", (), "fk_nnfit", "joint_position_1", "joint_position_2"),
}


def c_exp(x):
    """The C library's exponential, infinite where it overflows."""
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def network(ornivet, name):
    cls, args, method = NETWORKS[name][:3]
    return getattr(getattr(ornivet, cls)(*args), method)


def inputs(name):
    """Angles inside, at the edges of and beyond the network's input box, of several types."""
    (a0, b0), (a1, b1) = reference.NETWORKS[name].input_box()
    grid = itertools.product(np.linspace(a0 - 0.3, b0 + 0.3, 6), np.linspace(a1 - 0.3, b1 + 0.3, 6))
    return list(grid) + [(0, 0), (1, -1), (np.float32(0.3), np.float32(-0.2)), (-30.0, 30.0),
                         (1e3, -1e3), (np.float64(0.25), 0.5)]


@pytest.mark.parametrize("name", NETWORKS)
def test_matches_the_loop_form_within_four_ulp(ornivet, name):
    """Bit for bit with the C library's exponential, which the native path takes for Python
    numbers and numpy float64 and float32 alike (float32 as the numpy at hand promotes it).
    Against numpy's, within what one last-bit difference per unit moves the weighted sums."""
    spec, table, fk = reference.NETWORKS[name], TABLES[name], network(ornivet, name)
    spread = [np.abs(table["c_a"][k::2]).sum() * 4e-16 / spec.output_gain[k] for k in (0, 1)]
    for q0, q1 in inputs(name):
        result = fk(q0, q1)
        assert type(result) is tuple and [type(v) for v in result] == [np.float64] * 2
        with np.errstate(over="ignore"):  # far-out units saturate at exp = inf
            same_exp = reference.fk_nnfit(spec, table, q0, q1, exp=c_exp)
            numpy_exp = reference.fk_nnfit(spec, table, q0, q1)
        for k in (0, 1):
            ulp = np.spacing(abs(same_exp[k]))
            assert abs(result[k] - same_exp[k]) <= 4 * ulp, (q0, q1)
            assert abs(result[k] - numpy_exp[k]) <= 4 * ulp + spread[k], (q0, q1)


@pytest.mark.parametrize("name", NETWORKS)
def test_keywords_ints_and_floats_agree(ornivet, name):
    first, second = NETWORKS[name][3:]
    fk = network(ornivet, name)
    assert fk(0, 0) == fk(0.0, 0.0)
    assert fk(**{second: -0.2, first: 0.3}) == fk(0.3, -0.2)


@pytest.mark.parametrize("name", NETWORKS)
def test_nan_and_far_out_inputs(ornivet, name):
    fk = network(ornivet, name)
    assert all(np.isnan(v) for v in fk(float("nan"), 0.1))
    assert all(np.isnan(v) for v in fk(0.1, float("nan")))
    for q in (-40.0, 40.0, 1e6):
        assert all(np.isfinite(v) for v in fk(q, -q) + fk(q, q))


def test_an_ankle_of_either_side_offers_both_networks(ornivet):
    left, right = ornivet.ParallelAnkle("left"), ornivet.ParallelAnkle("right")
    assert left.right_fk_nnfit(0.2, -0.1) == right.right_fk_nnfit(0.2, -0.1)
    assert right.left_fk_nnfit(0.2, -0.1) == left.left_fk_nnfit(0.2, -0.1)


def test_a_rebound_np_runs_the_loop_through_it(ornivet, namespace):
    calls = []
    counting = types.SimpleNamespace(**{n: getattr(np, n) for n in ("array", "zeros")})
    counting.exp = lambda x: calls.append(x) or np.exp(x)
    expected = reference.fk_nnfit(reference.NETWORKS["head"], TABLES["head"], 0.3, -0.2)
    namespace["np"] = counting
    assert ornivet.ParallelHead().fk_nnfit(0.3, -0.2) == expected
    assert len(calls) == 20
    del namespace["np"]
    with pytest.raises(NameError, match="np"):
        ornivet.ParallelHead().fk_nnfit(0.3, -0.2)
