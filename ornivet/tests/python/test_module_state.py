"""Each module object keeps its own state: a re-import leaves the older module object's native
path alone, and a module object nothing refers to any more is freed with everything it bound.
(numpy loads into one interpreter per process, so no sub-interpreter can hold a second one.)"""
import subprocess
import sys
import textwrap

# The attributes solve and inverse read on a solver of `module`: the same for two module
# objects only if both take the same path.
TRACE = """
import numpy as np

import robot_configuration as robot


def traced_reads(module):
    class Traced(module.PoseSolver):
        def __getattribute__(self, attribute):
            reads.append(attribute)
            return object.__getattribute__(self, attribute)

    reads = []
    solver = Traced(*robot.solver_arguments(), dtype=np.float64)
    reads.clear()
    solver.solve(*robot.readings(0))
    solver.inverse(robot.targets(0))
    return reads
"""

REIMPORT = """
import gc
import importlib
import sys
import weakref

first = importlib.import_module({name!r})
before = traced_reads(first)
del sys.modules[{name!r}]
second = importlib.import_module({name!r})
print(before == traced_reads(second), before == traced_reads(first))
freed = weakref.ref(first.PoseSolver)
del first
gc.collect()
print(freed() is None)
"""

def run(script):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(script)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


def test_a_reimport_leaves_the_older_module_its_state_and_frees_it(ornivet):
    same_after_reimport, same_for_the_older, freed = run(
        TRACE + REIMPORT.format(name=ornivet.__name__))
    assert same_after_reimport == "True"
    assert same_for_the_older == "True"
    assert freed == "True"


# A re-import while np.sin is another ufunc: the older module object keeps its own float32
# loops, and the newer one finds no sine loop, so its float32 calls take numpy's own steps.
FLOAT32_REIMPORT = """
import importlib
import sys

import numpy as np


def ankle_inverse(module):
    return module.ParallelAnkle("left").inverse(np.float32(10), np.float32(5))


first = importlib.import_module({name!r})
before = ankle_inverse(first)
del sys.modules[{name!r}]
sin, np.sin = np.sin, np.tan
second = importlib.import_module({name!r})
np.sin = sin
print([v.tobytes() for v in before] == [v.tobytes() for v in ankle_inverse(first)],
      np.allclose(before, ankle_inverse(second), rtol=1e-12, atol=0))
"""


def test_a_reimport_leaves_the_older_module_its_float32_loops(ornivet):
    same_for_the_older, newer_follows_numpy = run(FLOAT32_REIMPORT.format(name=ornivet.__name__))
    assert same_for_the_older == "True"
    assert newer_follows_numpy == "True"
