"""Caller code run in the middle of a call (a mapping's __getitem__, a property, __bool__, an
argument's __float__ or __index__) may rebind module globals, __defaults__, geometry
attributes or methods, dropping the objects the call started with, or resize the solver's
tables in place, freeing their blocks. Each row runs in its own interpreter under
PYTHONMALLOC=debug, which poisons freed memory, and must end as the undisturbed call does (or,
for a resized table, as the Python steps do): the same result bit for bit, or the same
exception type."""
import os
import subprocess
import sys
import textwrap

import pytest

HARNESS = """
import sys
import types

import numpy as np

import robot_configuration as robot

module = __import__({name!r})
namespace = vars(module)


class FreshNumpy(types.ModuleType):
    # An np that only the module refers to: freed as soon as the module rebinds it.
    def __getattr__(self, attribute):
        return getattr(np, attribute)


def rebind_np():
    namespace["np"] = FreshNumpy("numpy")


class Zero(float):
    # A default value that is freed to the allocator, not kept in a free list.
    pass


def fresh_defaults():
    return tuple(Zero(0) for _ in range(4))


class Hooked(dict):
    # A mapping whose subscription runs `hook` (when set) before it answers.
    hook = None

    def __getitem__(self, key):
        if self.hook is not None:
            self.hook()
        return dict.__getitem__(self, key)


def side_hooked(linkage_class, hook):
    # A subclass whose isLeft property, read by the operations, runs hook(self) once the
    # instance's `hooked` is set.
    class SideHooked(linkage_class):
        hooked = False

        @property
        def isLeft(self):
            if self.hooked:
                hook(self)
            return True

        @isLeft.setter
        def isLeft(self, value):
            pass

    return SideHooked


def canonical(value):
    if isinstance(value, np.ndarray):
        return ("array", value.dtype.str, value.tobytes())
    if isinstance(value, np.generic):
        return ("scalar", value.dtype.str, value.tobytes())
    if isinstance(value, (tuple, list)):
        return tuple(canonical(v) for v in value)
    if isinstance(value, module.PoseSolver):
        return tuple(sorted((k, canonical(v)) for k, v in vars(value).items()
                            if isinstance(v, (np.ndarray, list))))
    return ("value", repr(value))


def outcome(*args):
    try:
        return ("result", canonical(call(*args)))
    except Exception as error:
        return ("raised", type(error).__name__)


reused = []


def resize(array):
    # In place, past what the allocator can grow where it is: the old block is freed, and
    # arrays of finite values made next take it over (numpy's cache of small blocks drained).
    size, dtype = array.size, array.dtype
    array.resize(100_000, refcheck=False)
    reused.extend(np.full(size, 7, dtype) for _ in range(64))


{row}

{ending}
"""

UNDISTURBED = """
undisturbed = outcome(False)
print(undisturbed == outcome(True), undisturbed[0])
"""

# np rebound to a module only the module refers to: every call takes the Python steps.
PYTHON_STEPS = """
native = outcome()
rebind_np()
print(native == outcome(), native[0])
"""

ROWS = {
    "constructor, joints_current_pose's __getitem__ rebinds np": """
def call(hooked):
    rebind_np()
    names, state, encoders, joints, current = robot.solver_arguments()
    current = Hooked(current)
    current.hook = rebind_np if hooked else None
    return module.PoseSolver(names, state, encoders, joints, current)
""",
    "constructor, a configuration mapping's __getitem__ rebinds np": """
def call(hooked):
    rebind_np()
    names, state, encoders, joints, current = robot.solver_arguments()
    joints = Hooked(joints)
    joints.hook = rebind_np if hooked else None
    return module.PoseSolver(names, state, encoders, joints, current, dtype=np.float64)
""",
    "constructor, joints_name.index gives slots whose __index__ rebinds np": """
class Slot:
    def __init__(self, value, hooked):
        self.value, self.hooked = value, hooked

    def __index__(self):
        if self.hooked:
            rebind_np()
        return self.value


class Names(list):
    hooked = False

    def index(self, name):
        return Slot(list.index(self, name), self.hooked)


def call(hooked):
    names, state, encoders, joints, current = robot.solver_arguments()
    names = Names(names)
    names.hooked = hooked
    return module.PoseSolver(names, state, encoders, joints, current)
""",
    "wrist inverse, an isLeft property replaces the method's __defaults__": """
Wrist = side_hooked(module.ParallelWrist, lambda self: setattr(
    module.ParallelWrist.inverse, "__defaults__", fresh_defaults()))


def call(hooked):
    module.ParallelWrist.inverse.__defaults__ = fresh_defaults()
    wrist = Wrist("left")
    wrist.hooked = hooked
    return wrist.inverse(10.0, 20.0)
""",
    "ankle forward, an isLeft property replaces the method's __defaults__": """
Ankle = side_hooked(module.ParallelAnkle, lambda self: setattr(
    module.ParallelAnkle.forward, "__defaults__", fresh_defaults()))


def call(hooked):
    if not hasattr(module.ParallelAnkle, "forward"):
        return None
    module.ParallelAnkle.forward.__defaults__ = fresh_defaults()
    ankle = Ankle("left")
    ankle.hooked = hooked
    return ankle.forward(5.0, -3.0)
""",
    "wrist inverse, an isLeft property rebinds the geometry to equal fresh values": """
def refresh_geometry(self):
    for key in ("initial_rc1", "initial_ra2", "length_rod1", "initial_offset"):
        value = self.__dict__[key]
        self.__dict__[key] = value.copy() if hasattr(value, "copy") else Zero(value) + 0


Wrist = side_hooked(module.ParallelWrist, refresh_geometry)


def call(hooked):
    wrist = Wrist("left")
    for key in ("initial_rc1", "initial_ra2"):
        wrist.__dict__[key] = wrist.__dict__[key].copy()
    wrist.hooked = hooked
    return wrist.inverse(10.0, 20.0, 3.0, 4.0, 1.0, 2.0)
""",
    "ankle inverse, isLeft's __bool__ rebinds asin, sqrt and the rotation helper": """
class Side:
    hooked = False

    def __bool__(self):
        if self.hooked:
            for key in ("asin", "sqrt", "radian_to_rotation_matrix"):
                original = namespace[key]
                namespace[key] = lambda *args, original=original: original(*args)
        return True


def call(hooked):
    for key in ("asin", "sqrt", "radian_to_rotation_matrix"):
        original = namespace[key]
        namespace[key] = lambda *args, original=original: original(*args)
    ankle = module.ParallelAnkle("left")
    ankle.isLeft = Side()
    ankle.isLeft.hooked = hooked
    return ankle.inverse(10.0, 5.0, 3.0, -7.0, 2.0, 5.0)
""",
    "solve, a reading's __getitem__ rebinds np": """
def call(hooked):
    rebind_np()
    solver = module.PoseSolver(*robot.solver_arguments())
    positions, velocities, currents = robot.readings(0)
    velocities = Hooked(velocities)
    velocities.hook = rebind_np if hooked else None
    return solver.solve(positions, velocities, currents)
""",
    "solve, a reading's __float__ replaces forward's __defaults__ and rebinds np": """
class Reading:
    def __init__(self, value, hooked):
        self.value, self.hooked = value, hooked

    def __float__(self):
        if self.hooked:
            rebind_np()
            module.ParallelWrist.forward.__defaults__ = fresh_defaults()
        return self.value


def call(hooked):
    rebind_np()
    if hasattr(module.ParallelWrist, "forward"):
        module.ParallelWrist.forward.__defaults__ = fresh_defaults()
    solver = module.PoseSolver(*robot.solver_arguments(), dtype=np.float64)
    positions, velocities, currents = robot.readings(1)
    currents = {key: Reading(value, hooked) for key, value in currents.items()}
    return solver.solve(positions, velocities, currents)
""",
    "solver inverse, a linkage's isLeft __bool__ replaces the defaults and the method": """
class Side:
    hooked = False

    def __bool__(self):
        if self.hooked:
            module.ParallelAnkle.inverse.__defaults__ = fresh_defaults()
            original = module.ParallelWrist.inverse
            module.ParallelWrist.inverse = lambda self, *args, **keywords: original(
                self, *args, **keywords)
        return True


def call(hooked):
    module.ParallelAnkle.inverse.__defaults__ = fresh_defaults()
    solver = module.PoseSolver(*robot.solver_arguments(), dtype=np.float64)
    solver.parallel_ankle_left.isLeft = Side()
    solver.parallel_ankle_left.isLeft.hooked = hooked
    return solver.inverse(robot.targets(2))
""",
}


# Caller code that resizes a table changes the outcome itself (numpy's steps then fail to
# broadcast): each row ends as the Python steps do.
RESIZED = {
    "solve, a reading's __getitem__ resizes joints_direction": """
def call():
    solver = module.PoseSolver(*robot.solver_arguments())
    positions, velocities, currents = robot.readings(0)
    velocities = Hooked(velocities)
    velocities.hook = lambda: resize(solver.joints_direction)
    return solver.solve(positions, velocities, currents)
""",
    "solver inverse, a linkage's isLeft __bool__ resizes joints_initial_pose": """
class Side:
    def __init__(self, solver):
        self.solver = solver

    def __bool__(self):
        resize(self.solver.joints_initial_pose)
        return True


def call():
    solver = module.PoseSolver(*robot.solver_arguments(), dtype=np.float64)
    solver.parallel_ankle_left.isLeft = Side(solver)
    return solver.inverse(robot.targets(2))
""",
    "constructor, an encoder_to_joint_index property resizes joints_initial_pose": """
class Solver(module.PoseSolver):
    @property
    def encoder_to_joint_index(self):
        resize(self.joints_initial_pose)
        return self.__dict__["index"]

    @encoder_to_joint_index.setter
    def encoder_to_joint_index(self, value):
        self.__dict__["index"] = value


def call():
    return Solver(*robot.solver_arguments())
""",
}

SCRIPTS = {**{row: (code, UNDISTURBED) for row, code in ROWS.items()},
           **{row: (code, PYTHON_STEPS) for row, code in RESIZED.items()}}


@pytest.mark.parametrize("row", SCRIPTS, ids=list(SCRIPTS))
def test_caller_code_ends_as_the_python_steps_would(ornivet, row):
    code, ending = SCRIPTS[row]
    script = textwrap.dedent(HARNESS).format(name=ornivet.__name__, row=code, ending=ending)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120, env={**os.environ, "PYTHONMALLOC": "debug"})
    assert run.returncode == 0, f"ended with {run.returncode}: {run.stderr[-2000:]}"
    assert run.stdout.split()[0] == "True", run.stdout
