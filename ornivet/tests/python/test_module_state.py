"""Each module object keeps its own state: a re-import leaves the older objects' native path
alone, and a module object nothing refers to any more is freed with everything it bound."""
import subprocess
import sys
import textwrap

# Prints the attributes solve and inverse read on the solver of each module object, the
# first import's, the re-import's and the first import's again after the re-import; they are
# the same only if every one takes the same path. Then whether the first module object, once
# dropped, was freed.
SCRIPT = """
import gc
import importlib
import sys
import weakref

import numpy as np

import robot_configuration as robot

NAME = {name!r}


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


first = importlib.import_module(NAME)
before = traced_reads(first)
del sys.modules[NAME]
second = importlib.import_module(NAME)
print(before == traced_reads(second), before == traced_reads(first))
freed = weakref.ref(first.PoseSolver)
del first
gc.collect()
print(freed() is None)
"""


def test_every_module_object_keeps_its_state_and_frees_it(ornivet):
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(SCRIPT.format(name=ornivet.__name__))],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    same_after_reimport, same_for_the_older, freed = run.stdout.split()
    assert same_after_reimport == "True"
    assert same_for_the_older == "True"
    assert freed == "True"
