"""float32 scalars on the native path: the linkages' operations and PoseSolver against the same
calls taken step by step through Python and numpy (the rotation helpers rebound to wrappers of
themselves), and the native path stays off for a numpy it cannot follow."""
import subprocess
import sys
import warnings

import numpy as np
import pytest

import robot_configuration as robot

KINDS = {
    "left_ankle": ("ParallelAnkle", ("left",)),
    "right_ankle": ("ParallelAnkle", ("right",)),
    "left_wrist": ("ParallelWrist", ("left",)),
    "right_wrist": ("ParallelWrist", ("right",)),
    "neck": ("ParallelHead", ()),
}


def make(ornivet, kind):
    name, args = KINDS[kind]
    return getattr(ornivet, name)(*args)


def take_python_steps(namespace):
    """Rebinds the rotation helpers to wrappers of themselves: the linkages' operations and
    PoseSolver then take their Python steps, the fitted networks stay the module's own."""
    for name in ("single_radian_rotation_matrix", "radian_to_rotation_matrix"):
        namespace[name] = lambda *args, _own=namespace[name]: _own(*args)


def outcome(call, *args):
    """The result's types and values with the categories of the warnings given, or the type of
    the exception raised."""
    with warnings.catch_warnings(record=True) as given:
        warnings.simplefilter("always")
        try:
            result = call(*args)
        except Exception as error:  # noqa: BLE001 - the kind of failure is what is compared
            return type(error)
    return ([type(v) for v in result], [np.float64(v) for v in result],
            [w.category for w in given])


def argument_sets(seed, scale, count):
    """Six-value argument tuples: all float32, float32 angles with Python-float rest, and
    float32 mixed with float64 and int."""
    rng = np.random.default_rng(seed)
    values = rng.uniform(-scale, scale, (count, 6)).astype(np.float32)
    sets = []
    for row in values:
        sets.append(tuple(row))
        sets.append((row[0], row[1]) + tuple(float(v) for v in row[2:]))
        sets.append((row[0], np.float64(row[1]), int(row[2]), row[3], 0, row[5]))
    return sets


# (seed, magnitude in degrees, tuples): poses within reach, then angles far past a turn,
# where numpy's float32 sine and cosine change method.
RANGES = [(0, 30.0, 120), (1, 200.0, 40), (2, 1e5, 20), (3, 1e8, 20)]


@pytest.mark.parametrize("seed, scale, count", RANGES)
@pytest.mark.parametrize("method", ["inverse", "forward"])
@pytest.mark.parametrize("kind", KINDS)
def test_linkage_operations_follow_the_python_steps(ornivet, namespace, kind, method, seed,
                                                    scale, count):
    """Same result types and failures; the values differ at most in the last bits of the
    float64 steps (numpy's BLAS and LAPACK), far below any float32 rounding."""
    call = getattr(make(ornivet, kind), method)
    sets = argument_sets(seed, scale, count)
    native = [outcome(call, *args) for args in sets]
    take_python_steps(namespace)
    steps = [outcome(call, *args) for args in sets]
    kinds = [[o] if isinstance(o, type) else [o[0], o[2]] for o in native]
    assert kinds == [[o] if isinstance(o, type) else [o[0], o[2]] for o in steps]
    values = [o[1] for o in native if not isinstance(o, type)]
    assert values or scale > 30  # far past a turn numpy may only fail
    np.testing.assert_allclose(values, [o[1] for o in steps if not isinstance(o, type)],
                               rtol=1e-11, atol=1e-11)


@pytest.mark.parametrize("method", ["inverse", "forward"])
@pytest.mark.parametrize("value", [np.inf, np.nan, 1e-44])
def test_non_finite_and_tiny_float32_take_numpy_steps(ornivet, namespace, method, value):
    """numpy reports their floating-point exceptions (here raised as errors)."""
    call = getattr(ornivet.ParallelHead(), method)
    with np.errstate(all="raise"):
        native = outcome(call, np.float32(value), np.float32(1))
        take_python_steps(namespace)
        assert repr(native) == repr(outcome(call, np.float32(value), np.float32(1)))


def widened_readings(seed):
    """Readings whose linkage actuators range over several turns."""
    positions, velocities, currents = robot.readings(seed)
    rng = np.random.default_rng(100 + seed)
    for a, b in robot.LINKAGE_SLOTS.values():
        for slot in (a, b):
            positions[robot.JOINTS_NAME[slot]] = float(rng.uniform(-2000.0, 2000.0))
    return positions, velocities, currents


def test_float32_pose_solver_equals_the_python_steps_bit_for_bit(ornivet, namespace):
    """Its float32 results round the linkages' float64 values: the same bits either way."""
    solver = ornivet.PoseSolver(*robot.solver_arguments())
    readings = [robot.readings(s) for s in range(100)] + [widened_readings(s) for s in range(100)]
    rng = np.random.default_rng(7)
    targets = [robot.targets(seed).astype(np.float32) for seed in range(100)]
    targets += [t + rng.uniform(-1.0, 1.0, t.shape).astype(np.float32) for t in targets]

    def run():
        return ([[a.tobytes() for a in solver.solve(*r)] for r in readings],
                [outcome(lambda t: solver.inverse(t).tolist(), t) for t in targets])

    native = run()
    take_python_steps(namespace)
    assert repr(native) == repr(run())


def run_script(script, *args):
    run = subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, (args, run.stderr)


def test_float32_stays_off_for_a_numpy_it_cannot_follow(ornivet):
    """A replaced np.sin is no ufunc: the operations follow numpy's own steps."""
    run_script(f"""
import numpy as np
real_sin = np.sin
np.sin = lambda x: real_sin(x) / 2
import {ornivet.__name__} as module

def outcomes():
    f = np.float32
    calls = [module.ParallelAnkle("left").inverse, module.ParallelHead().forward,
             module.ParallelWrist("right").inverse]
    found = []
    for call in calls:
        try:
            found.append([v.tobytes() for v in call(f(10.5), f(-3.25), f(1), f(2), f(3), f(4))])
        except Exception as error:
            found.append(type(error))
    return found

native = outcomes()
for name in ("single_radian_rotation_matrix", "radian_to_rotation_matrix"):
    setattr(module, name, lambda *args, _own=getattr(module, name): _own(*args))
assert native == outcomes(), native
""")


# Python numbers either widen float32 scalars (numpy 1) or keep them (numpy 2, and numpy 1
# switched to weak promotion): the float32 calls run with none of the module's Python steps
# and give what those steps give under the same rules.
PROMOTIONS = ["numpy at hand"] + (["weak"] if hasattr(np, "_set_promotion_state") else [])


@pytest.mark.skipif(np.lib.NumpyVersion(np.__version__) < "1.24.0",
                    reason="older numpy's float32 loops fail the module's import check")
@pytest.mark.parametrize("promotion", PROMOTIONS)
def test_float32_runs_natively_under_either_promotion(ornivet, promotion):
    run_script(f"""
import sys
import numpy as np
if sys.argv[1] == "weak":
    np._set_promotion_state("weak")
import robot_configuration as robot
import {ornivet.__name__} as module

f = np.float32
platform = (f(10.5), f(-3.25), f(1.5), f(-2), f(3), f(4))
linkages = [module.ParallelAnkle("left"), module.ParallelAnkle("right"),
            module.ParallelWrist("left"), module.ParallelWrist("right"), module.ParallelHead()]
solver = module.PoseSolver(*robot.solver_arguments())
calls = [(l.inverse, platform) for l in linkages] + [(l.forward, platform) for l in linkages]
calls += [(linkages[2].fk_nnfit, (f(0.3), f(-0.2))), (linkages[4].fk_nnfit, (f(-0.4), f(0.1)))]
solver_calls = [(solver.solve, robot.readings(1)),
                (solver.inverse, (robot.targets(1).astype(f),))]

def python_steps_run(call, args):
    ran = []
    sys.setprofile(lambda frame, event, arg: ran.append(frame.f_code.co_filename == "<ornivet>"))
    try:
        result = call(*args)
    finally:
        sys.setprofile(None)
    return result, any(ran)

native = [python_steps_run(call, args) for call, args in calls + solver_calls]
assert not any(ran for _, ran in native), [ran for _, ran in native]

class Numpy:  # numpy behind another object: every operation takes the Python steps
    def __getattr__(self, name):
        return getattr(np, name)

module.np = Numpy()
steps = [python_steps_run(call, args) for call, args in calls]
module.np = np
for name in ("single_radian_rotation_matrix", "radian_to_rotation_matrix"):
    setattr(module, name, lambda *args, _own=getattr(module, name): _own(*args))
steps += [python_steps_run(call, args) for call, args in solver_calls]
assert all(ran for _, ran in steps)
for (result, _), (expected, _) in zip(native[:len(calls)], steps):
    assert [type(v) for v in result] == [type(v) for v in expected]
    np.testing.assert_allclose(result, expected, rtol=1e-11, atol=1e-11)
flat = lambda results: [np.asarray(a).tobytes() for r, _ in results for a in r]
assert flat(native[len(calls):]) == flat(steps[len(calls):])
""", promotion)
