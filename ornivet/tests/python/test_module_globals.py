"""The operations find np, asin, sqrt and the rotation helpers by name at each call."""
import builtins
import math
import subprocess
import sys
import types

import numpy as np
import pytest

import linkage_reference as reference

GLOBALS = ["np", "asin", "sqrt", "single_radian_rotation_matrix", "radian_to_rotation_matrix"]


@pytest.mark.parametrize("name", GLOBALS)
def test_missing_global_raises_name_error(ornivet, namespace, name):
    head = ornivet.ParallelHead()
    del namespace[name]
    with pytest.raises(NameError, match=name):
        head.inverse(10, 5)


def test_missing_np_fails_the_rotation_helpers(ornivet, namespace):
    del namespace["np"]
    with pytest.raises(NameError):
        ornivet.single_radian_rotation_matrix(0.1)
    with pytest.raises(NameError):
        ornivet.radian_to_rotation_matrix(0.1, 0.2)


def test_a_name_in_the_builtins_is_found(ornivet, namespace, monkeypatch):
    del namespace["asin"]
    monkeypatch.setattr(builtins, "asin", math.asin, raising=False)
    assert ornivet.ParallelHead().inverse(10, 0)[1] == pytest.approx(10)


def test_a_warning_of_the_python_steps_stays_a_warning(ornivet, namespace):
    namespace["np"] = types.SimpleNamespace(array=np.array, zeros=np.zeros, exp=np.exp)
    with pytest.warns(RuntimeWarning, match="overflow"):
        result = ornivet.ParallelHead().fk_nnfit(1e4, 0.0)
    assert all(math.isfinite(value) for value in result)


def test_rebound_rotation_changes_every_later_inverse(ornivet, namespace):
    ankle = ornivet.ParallelAnkle("left")
    level = ankle.inverse(0, 0)
    namespace["radian_to_rotation_matrix"] = lambda roll, pitch: np.eye(3)
    assert ankle.inverse(25, -10) == level


def test_rebound_helpers_are_called_as_the_steps_say(ornivet, namespace):
    calls = []

    def spy(name, function):
        def wrapper(*args):
            calls.append((name, args))
            return function(*args)
        return wrapper

    for name in GLOBALS[1:]:
        namespace[name] = spy(name, namespace[name])
    wrist = ornivet.ParallelWrist("left")
    result = wrist.inverse(10, 20, 30, 40, 1.0, 2.0)
    assert [name for name, _ in calls] == [
        "radian_to_rotation_matrix", "sqrt", "asin", "sqrt", "asin",
        "single_radian_rotation_matrix", "single_radian_rotation_matrix"]
    first, second = calls[0][1]
    assert (first, second) == (np.deg2rad(-20), np.deg2rad(10))
    np.testing.assert_allclose(result, reference.wrist_inverse(wrist, 10, 20, 30, 40, 1.0, 2.0),
                               rtol=1e-12)


def test_rebound_np_is_used(ornivet, namespace):
    used = []

    class Numpy(types.ModuleType):
        def __getattr__(self, name):
            used.append(name)
            return getattr(np, name)

    namespace["np"] = Numpy("np")
    neck = ornivet.ParallelHead()
    result = neck.inverse(20, 10, 3, -7, 2, 5)
    assert {"deg2rad", "dot", "cross", "linalg", "array", "rad2deg"} <= set(used)
    np.testing.assert_allclose(result, reference.neck_inverse(neck, 20, 10, 3, -7, 2, 5),
                               rtol=1e-12)
    used.clear()
    ornivet.single_radian_rotation_matrix(0.1)
    assert used == ["zeros", "cos", "sin", "sin", "cos"]
    # float32 scalars too: their float32 steps go through the rebound np.
    used.clear()
    neck.inverse(np.float32(20), np.float32(10))
    assert {"deg2rad", "sin", "cos"} <= set(used)
    used.clear()
    ornivet.ParallelWrist("left").forward(np.float32(5), np.float32(-3))
    assert {"deg2rad", "sin", "cos", "exp"} <= set(used)


def test_adjusted_geometry_is_read_at_each_call(ornivet):
    head = ornivet.ParallelHead()
    head.initial_offset = 5.0
    assert head.inverse(0, 0)[:2] == pytest.approx((5.0, -5.0))
    head.initial_rc1 = [-15, 9.5, 0]  # a list: the step-by-step path takes it
    head.length_rod2 = 44.5
    np.testing.assert_allclose(head.inverse(10, 5, 1, 2, 3, 4),
                               reference.neck_inverse(head, 10, 5, 1, 2, 3, 4), rtol=1e-12)


def test_import_without_numpy_leaves_nothing_and_can_be_retried(ornivet):
    script = f"""
import sys
sys.modules["numpy"] = None
try:
    import {ornivet.__name__}
except ModuleNotFoundError:
    assert {ornivet.__name__!r} not in sys.modules
else:
    raise SystemExit("imported without numpy")
del sys.modules["numpy"]
import {ornivet.__name__} as module
assert module.np.__name__ == "numpy"
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
