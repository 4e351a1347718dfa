"""Functions and methods pickle by reference and copy as themselves, as the functions of an
importable Python module do."""
import copy
import os
import pickle
import subprocess
import sys

import pytest

CLASSES = ["ParallelAnkle", "ParallelHead", "ParallelWrist", "PoseSolver"]
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def functions(module):
    """Every function object of the module: the module-level ones and the classes' methods."""
    kind = type(module.radian_to_rotation_matrix)
    found = [v for v in vars(module).values() if type(v) is kind]
    for name in CLASSES:
        found += [v for v in vars(vars(module).get(name, object)).values() if type(v) is kind]
    return found


def test_every_function_and_method_round_trips_by_reference(ornivet):
    found = functions(ornivet)
    assert len(found) >= 16
    for function in found:
        for protocol in PROTOCOLS:
            assert pickle.loads(pickle.dumps(function, protocol)) is function, (function, protocol)
        assert copy.copy(function) is function and copy.deepcopy(function) is function
    held = {"table": found}
    assert all(a is b for a, b in zip(copy.deepcopy(held)["table"], found))


def test_another_interpreter_finds_the_same_functions_by_name(ornivet):
    pair = [ornivet.radian_to_rotation_matrix, ornivet.ParallelWrist.inverse]
    data = pickle.dumps([pickle.dumps(pair, protocol) for protocol in PROTOCOLS])
    script = ("import pickle, sys\n"
              "for data in pickle.loads(sys.stdin.buffer.read()):\n"
              "    rotation, inverse = pickle.loads(data)\n"
              "    print(rotation.__module__, rotation.__qualname__, inverse.__qualname__,\n"
              "          rotation(0.25, -0.5).tolist())\n")
    run = subprocess.run([sys.executable, "-c", script], input=data, capture_output=True,
                         env=os.environ, timeout=60)
    assert run.returncode == 0, run.stderr.decode()
    expected = (f"{ornivet.__name__} radian_to_rotation_matrix ParallelWrist.inverse "
                f"{ornivet.radian_to_rotation_matrix(0.25, -0.5).tolist()}")
    assert run.stdout.decode().splitlines() == [expected] * len(PROTOCOLS)


def test_a_bound_method_pickles_with_its_instance(ornivet):
    wrist = ornivet.ParallelWrist("left")
    restored = pickle.loads(pickle.dumps(wrist.inverse))
    assert restored.__func__ is ornivet.ParallelWrist.inverse
    assert restored.__self__ is not wrist and restored.__self__.isLeft == wrist.isLeft
    assert restored(10, -5, 1, 2, 3, 4) == wrist.inverse(10, -5, 1, 2, 3, 4)


def test_a_function_its_module_no_longer_names_fails_to_pickle(ornivet, namespace):
    function = namespace["radian_to_rotation_matrix"]
    namespace["radian_to_rotation_matrix"] = lambda roll, pitch: None
    with pytest.raises(pickle.PicklingError):
        pickle.dumps(function)
    # Copies never look the name up.
    assert copy.deepcopy(function) is function
