"""Caller code that PoseSolver reaches (a readings mapping, a property of a solver subclass, a
replaced linkage method, a value a linkage returns) runs as often and in the same order as in
numpy's steps, and its errors and warnings pass out unchanged.

Every solver attribute is a property that logs its reads, every reading a mapping that logs
each lookup and answers a little differently each time, so a repeated step shows in the log
and in the result. Each row runs on the module's solver, on the numpy transcription with the
same linkage objects (equal log, equal outcome bit for bit) and through the module's own
Python steps (equal log and outcome; the linkages' Python arithmetic may differ in the last
bits). The constructor's rows compare the module with its Python steps alone."""
import types
import warnings

import numpy as np
import pytest

import robot_configuration as robot
from pose_solver_reference import PoseSolverReference

ATTRIBUTES = ("dtype", "joints_name", "joints_kinematic_reduction_ratio",
              "joints_kinetic_reduction_ratio", "joints_direction", "joints_initial_pose",
              "encoders_poweron_pose", "encoders_calibration_pose", "encoders_direction",
              "encoders_reduction_ratio", "encoder_to_joint_index", "encoders_initial_pose",
              *robot.LINKAGE_SLOTS)


class Hooks:
    """The log, and what a row does at an attribute read or a linkage call."""

    def __init__(self):
        self.log = []
        self.armed = False  # hooks act once armed: during the call, not the construction
        self.on_read = {}  # attribute -> action(solver)
        self.on_call = {}  # (linkage attribute, method) -> action(solver, values) -> values
        self.members = {}  # more class members of the counted subclass


def counted(base, hooks):
    def attribute(name):
        def read(self):
            hooks.log.append(("read", name))
            action = hooks.on_read.get(name)
            if hooks.armed and action is not None:
                action(self)
            return self.__dict__[name]

        def write(self, value):
            self.__dict__[name] = value

        return property(read, write)

    members = {name: attribute(name) for name in ATTRIBUTES}
    return type("Counted", (base,), {**members, **hooks.members})


class Drifting(dict):
    """Readings that log each lookup and drift by 1e-3 on every read."""

    def __init__(self, values, hooks, label):
        super().__init__(values)
        self.hooks, self.label, self.reads = hooks, label, 0

    def __getitem__(self, key):
        self.hooks.log.append((self.label, key))
        self.reads += 1
        return dict.__getitem__(self, key) + 1e-3 * self.reads


def replace_linkage_methods(solver, hooks):
    for (attribute, method), action in hooks.on_call.items():
        linkage = getattr(solver, attribute)
        original = getattr(linkage, method)

        def replaced(*args, _original=original, _action=action, _name=(attribute, method),
                     **keywords):
            hooks.log.append(("call",) + _name)
            return _action(solver, _original(*args, **keywords))

        setattr(linkage, method, replaced)


class FreshNumpy(types.ModuleType):
    """numpy under another object: the module's calls take their Python steps."""

    def __getattr__(self, attribute):
        return getattr(np, attribute)


def canonical(value):
    if isinstance(value, (np.ndarray, np.generic)):
        return (type(value).__name__, value.dtype.str, value.tobytes())
    if isinstance(value, (tuple, list)):
        return tuple(canonical(v) for v in value)
    if hasattr(value, "__dict__"):
        return tuple(sorted((k, canonical(v)) for k, v in vars(value).items()
                            if isinstance(v, (np.ndarray, list))))
    return repr(value)


def run(kind, row, ornivet, namespace, dtype):
    """(log, outcome, warnings) of one row on `kind`: module, reference or python-steps."""
    hooks = Hooks()
    row["hooks"](hooks)
    base = PoseSolverReference if kind == "reference" else ornivet.PoseSolver
    cls = counted(base, hooks)
    extra = {"linkages": ornivet} if kind == "reference" else {}

    def construct():
        return cls(*robot.solver_arguments(), dtype=dtype, **extra)

    solver = None if row["op"] == "construct" else construct()
    if solver is not None:
        for name, change in row.get("tables", {}).items():
            solver.__dict__[name] = change(solver.__dict__[name])
        replace_linkage_methods(solver, hooks)
    readings = [Drifting(r, hooks, label) for r, label in
                zip(robot.readings(3), ("position", "velocity", "current"))]
    target = robot.targets(3).astype(dtype)
    call = {"construct": construct, "solve": lambda: solver.solve(*readings),
            "inverse": lambda: solver.inverse(target)}[row["op"]]
    hooks.log.clear()
    hooks.armed = True
    if kind == "python-steps":
        namespace["np"] = FreshNumpy("numpy")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            outcome = ("result", canonical(call()))
        except BaseException as error:  # KeyboardInterrupt too: it must pass out unchanged
            outcome = ("raised", type(error).__name__, str(error))
    namespace["np"] = np
    return hooks.log, outcome, [(w.category.__name__, str(w.message)) for w in caught]


def raise_once(attribute, error):
    def hook(hooks):
        raised = []

        def action(solver):
            if not raised:
                raised.append(error)
                raise error("hook")

        hooks.on_read[attribute] = action

    return hook


def on_read(attribute, action):
    return lambda hooks: hooks.on_read.update({attribute: action})


def on_call(attribute, method, action):
    return lambda hooks: hooks.on_call.update({(attribute, method): action})


def first_value(convert):
    def action(solver, values):
        values = list(values)
        values[0] = convert(values[0])
        return tuple(values)

    return action


class Subclassed(np.ndarray):
    pass


class Loud:
    """A number numpy converts through __float__, which it logs."""
    log = None

    def __init__(self, value):
        self.value = value

    def __float__(self):
        Loud.log.append(("float",))
        return float(self.value)


class Bad:
    def __iter__(self):
        raise TypeError("custom")


class Tiny(float):
    pass


def zero_first(table):
    table = table.copy()
    table[0] = 0
    return table


def resize_poweron(solver):
    solver.__dict__["encoders_poweron_pose"].resize(50, refcheck=False)


def swap_right_ankle(solver, values):
    solver.parallel_ankle_right = type(solver.parallel_ankle_left)("left")
    return values


def loud_linkage(attribute, method):
    def hook(hooks):
        Loud.log = hooks.log
        on_call(attribute, method, first_value(lambda v: Loud(float(v))))(hooks)

    return hook


def none(hooks):
    pass


def logging_getattribute(hooks):
    def __getattribute__(self, name):
        hooks.log.append(("getattribute", name))
        return object.__getattribute__(self, name)

    hooks.members["__getattribute__"] = __getattribute__


CONVERSIONS = {"float16": np.float16, "longdouble": np.longdouble, "complex": complex,
               "str": lambda v: str(float(v)), "0-d array": np.array, "float subclass": Tiny}

ROWS = {
    "solve, untouched": {"op": "solve", "hooks": none},
    "inverse, untouched": {"op": "inverse", "hooks": none},
    "construct, untouched": {"op": "construct", "hooks": none},
    **{f"{op}, a subclass's __getattribute__": {"op": op, "hooks": logging_getattribute}
       for op in ("solve", "inverse", "construct")},
    # Tables the native arithmetic cannot take, found after the readings were read.
    **{f"solve, {name}": {"op": "solve", "hooks": none, "tables": {table: change}}
       for name, table, change in [
           ("big-endian joints_direction", "joints_direction",
            lambda t: t.astype(t.dtype.newbyteorder(">"))),
           ("float16 kinematic ratio", "joints_kinematic_reduction_ratio",
            lambda t: t.astype(np.float16)),
           ("ndarray subclass initial pose", "joints_initial_pose", lambda t: t.view(Subclassed)),
           ("a zero kinematic ratio numpy warns about", "joints_kinematic_reduction_ratio",
            zero_first),
           ("float64 kinetic ratio", "joints_kinetic_reduction_ratio",
            lambda t: t.astype(np.float64)),
       ]},
    **{f"inverse, {name}": {"op": "inverse", "hooks": none, "tables": {table: change}}
       for name, table, change in [
           ("big-endian joints_direction", "joints_direction",
            lambda t: t.astype(t.dtype.newbyteorder(">"))),
           ("float16 initial pose", "joints_initial_pose", lambda t: t.astype(np.float16)),
           ("ndarray subclass kinematic ratio", "joints_kinematic_reduction_ratio",
            lambda t: t.view(Subclassed)),
       ]},
    # A replaced linkage method returning a value numpy must convert itself.
    **{f"solve, left wrist forward gives a {name}": {
        "op": "solve", "hooks": on_call("parallel_wrist_left", "forward", first_value(convert))}
       for name, convert in CONVERSIONS.items()},
    **{f"inverse, left ankle inverse gives a {name}": {
        "op": "inverse",
        "hooks": on_call("parallel_ankle_left", "inverse", first_value(convert))}
       for name, convert in CONVERSIONS.items()},
    "solve, neck forward gives a number converted by __float__": {
        "op": "solve", "hooks": loud_linkage("parallel_head", "forward")},
    "inverse, right wrist inverse gives a number converted by __float__": {
        "op": "inverse", "hooks": loud_linkage("parallel_wrist_right", "inverse")},
    "solve, neck forward gives an object whose __iter__ raises": {
        "op": "solve", "hooks": on_call("parallel_head", "forward", lambda solver, values: Bad())},
    "inverse, the left ankle's inverse replaces the right ankle": {
        "op": "inverse", "hooks": on_call("parallel_ankle_left", "inverse", swap_right_ankle)},
    "construct, reading the reduction ratio resizes the power-on poses": {
        "op": "construct", "hooks": on_read("encoders_reduction_ratio", resize_poweron)},
    # Errors raised once by a property: they pass out at once, nothing is read again.
    **{f"{op}, {attribute} raises {error.__name__}": {
        "op": op, "hooks": raise_once(attribute, error)}
       for op, attribute, error in [
           ("solve", "joints_direction", KeyboardInterrupt),
           ("solve", "parallel_head", RuntimeError),
           ("solve", "dtype", MemoryError),
           ("solve", "joints_name", KeyboardInterrupt),
           ("solve", "joints_initial_pose", RuntimeError),
           ("inverse", "joints_initial_pose", KeyboardInterrupt),
           ("inverse", "parallel_ankle_right", MemoryError),
           ("inverse", "joints_direction", RuntimeError),
           ("inverse", "parallel_head", KeyboardInterrupt),
           ("construct", "dtype", RuntimeError),
           ("construct", "encoders_reduction_ratio", KeyboardInterrupt),
           ("construct", "encoder_to_joint_index", MemoryError),
           ("construct", "joints_direction", RuntimeError),
       ]},
}


def close(native, steps):
    """Outcomes equal but for the last bits of the linkages' Python arithmetic."""
    if native[0] != "result" or steps[0] != "result":
        return native == steps
    arrays = [[v] if isinstance(v[0], str) else list(v) for v in (native[1], steps[1])]
    flat = []
    for a, b in zip(*arrays):
        if a[:2] != b[:2]:
            return False
        dtype = np.dtype(a[1])
        flat.append(np.allclose(np.frombuffer(a[2], dtype), np.frombuffer(b[2], dtype),
                                rtol=1e-6, atol=1e-9))
    return len(arrays[0]) == len(arrays[1]) and all(flat)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("row", ROWS, ids=list(ROWS))
def test_caller_code_runs_as_in_numpys_steps(ornivet, namespace, row, dtype):
    spec = ROWS[row]
    if spec["op"] == "solve" and not hasattr(ornivet.ParallelAnkle, "forward"):
        pytest.skip("the linkages' forward operations are not built yet")
    native = run("module", spec, ornivet, namespace, dtype)
    steps = run("python-steps", spec, ornivet, namespace, dtype)
    assert native[0] == steps[0], "caller code ran otherwise than in the Python steps"
    assert native[2] == steps[2], "warnings differ"
    if spec["op"] == "construct":
        assert native[1] == steps[1]
        return
    assert close(native[1], steps[1]), (native[1][:3], steps[1][:3])
    reference = run("reference", spec, ornivet, namespace, dtype)
    assert native == reference
