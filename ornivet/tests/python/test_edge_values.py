"""Edge values follow numpy: a parameter given a value numpy refuses, a non-finite value or one
whose arithmetic raises a floating-point exception gives what the module's Python steps give,
under np.errstate(all="raise") and under warnings turned into errors: the same exception type,
or the same result bit for bit."""
import inspect
import types
import warnings

import numpy as np
import pytest

import robot_configuration as robot

INF, NAN = float("inf"), float("nan")
TINY = 1e-310  # its products with the degree factor and the geometry underflow
# Python ints numpy converts to no integer type: its ufuncs refuse the object array
HUGE_INTS = [10**30, -2**63 - 1]
NUMBERS = [INF, -INF, NAN, TINY] + HUGE_INTS
# Angles far enough out that the fitted networks' exponentials overflow and underflow
FAR = [400.0, -3e4]
POSE = (20.0, -15.0, 3.0, -7.0, 2.0, 5.0)

LINKAGES = {
    "ParallelAnkle('left')": ("ParallelAnkle", ("left",)),
    "ParallelAnkle('right')": ("ParallelAnkle", ("right",)),
    "ParallelWrist('left')": ("ParallelWrist", ("left",)),
    "ParallelWrist('right')": ("ParallelWrist", ("right",)),
    "ParallelHead()": ("ParallelHead", ()),
}
NETWORKS = [("ParallelAnkle('left')", "left_fk_nnfit"), ("ParallelAnkle('left')", "right_fk_nnfit"),
            ("ParallelWrist('left')", "fk_nnfit"), ("ParallelHead()", "fk_nnfit")]


def point_with(value):
    return np.array([value, 9.5, 29.0])


# Geometry attributes each operation reads, with the odd values they are given.
INVERSE_GEOMETRY = [("length_bar1", 0), ("length_rod2", INF), ("initial_offset", NAN),
                    ("initial_rb1", point_with(NAN)), ("initial_rc2", point_with(INF))]
FORWARD_GEOMETRY = [("initial_ra1", point_with(NAN)), ("initial_rc2", point_with(-INF))]


def linkage_rows():
    rows = []
    for linkage in LINKAGES:
        for method, geometry in (("inverse", INVERSE_GEOMETRY), ("forward", FORWARD_GEOMETRY)):
            operation = f"{linkage}.{method}"
            rows += [(operation, parameter, value) for parameter in range(6)
                     for value in NUMBERS]
            rows += [(operation, attribute, value) for attribute, value in geometry]
    rows += [(f"{linkage}.{network}", parameter, value) for linkage, network in NETWORKS
             for parameter in (0, 1) for value in NUMBERS + FAR]
    return rows


def solver_rows(dtype):
    ankle, neck, serial = robot.LINKAGE_SLOTS["parallel_ankle_right"][1], 16, 2
    rows = [(f"PoseSolver({dtype}).solve", (reading, slot), value) for reading in range(3)
            for slot in (ankle, neck, serial) for value in NUMBERS[:4] + [2**70]]
    rows += [(f"PoseSolver({dtype}).inverse", slot, value)
             for slot in (4, 5, robot.LINKAGE_SLOTS["parallel_wrist_left"][0], 15, 16, serial)
             for value in NUMBERS[:4]]
    rows += [(f"PoseSolver({dtype})", ("enc_waist", key), value)
             for key in ("poweron_pose", "reduction_ratio") for value in (0, NAN, INF, TINY)]
    return rows


ROWS = ([("single_radian_rotation_matrix", 0, value) for value in NUMBERS]
        + [("radian_to_rotation_matrix", p, value) for p in (0, 1) for value in NUMBERS]
        + linkage_rows() + solver_rows("float64") + solver_rows("float32"))


class JointNames(list):
    """A list the solver's native path leaves to its Python steps."""


def call_of(ornivet, namespace, operation, parameter, value, steps):
    """The call of one row, as a function of no arguments; with `steps`, made so that the
    operation takes its Python steps, everything it calls being as it was (the fitted networks
    and the module functions call nothing of the module)."""
    if operation.startswith("PoseSolver"):
        return solver_call(ornivet, operation, parameter, value, steps)
    if steps and operation.endswith(("inverse", "forward")):
        # the rotation helpers rebound to wrappers of themselves
        for name in ("single_radian_rotation_matrix", "radian_to_rotation_matrix"):
            namespace[name] = lambda *args, _own=namespace[name]: _own(*args)
    elif steps:  # `np` rebound to a module of numpy's own objects
        numpy = types.ModuleType("numpy")
        vars(numpy).update(vars(np))
        namespace["np"] = numpy
    if operation.endswith(("inverse", "forward", "fk_nnfit")):
        linkage, method = operation.rsplit(".", 1)
        name, args = LINKAGES[linkage]
        instance = getattr(ornivet, name)(*args)
        bound = getattr(instance, method)
        if isinstance(parameter, str):
            setattr(instance, parameter, value)
            return lambda: bound(*POSE)
        names = list(inspect.signature(bound).parameters)
        keywords = dict(zip(names, POSE), **{names[parameter]: value})
        return lambda: bound(**keywords)
    function = getattr(ornivet, operation)
    args = [0.3, -0.2][:len(inspect.signature(function).parameters)]
    args[parameter] = value
    return lambda: function(*args)


def solver_call(ornivet, operation, parameter, value, steps):
    solver_dtype, _, method = operation[len("PoseSolver("):].partition(")")
    dtype = getattr(np, solver_dtype)
    arguments = robot.solver_arguments()
    if not method:
        encoder, key = parameter
        (arguments[1] if key == "poweron_pose" else arguments[2])[encoder][key] = value
        given = solver_dtype if steps else dtype  # a name: numpy's own conversions
        return lambda: vars(ornivet.PoseSolver(*arguments, dtype=given))
    solver = ornivet.PoseSolver(*arguments, dtype=dtype)
    if method == ".solve":
        if steps:
            solver.joints_name = JointNames(solver.joints_name)
        reading, slot = parameter
        readings = robot.readings(3)
        readings[reading][robot.JOINTS_NAME[slot]] = value
        return lambda: solver.solve(*readings)
    if steps:  # a calculation method of the instance's own
        name = "_calculate_parallel_ankle_inverse_kinematic"
        setattr(solver, name, getattr(solver, name))
    target = robot.targets(3).astype(dtype)
    target[parameter] = value
    return lambda: solver.inverse(target)


def as_bits(value):
    """A result as its types and bytes, nested as it was returned."""
    if isinstance(value, dict):
        return {key: as_bits(v) for key, v in value.items() if isinstance(v, np.ndarray)}
    if isinstance(value, tuple):
        return tuple(as_bits(v) for v in value)
    return type(value).__name__, np.asarray(value).dtype.str, np.asarray(value).tobytes()


def row_id(item):
    return str(item.tolist() if isinstance(item, np.ndarray) else item).replace(" ", "")


REGIMES = {
    "errstate-raise": lambda: np.errstate(all="raise"),
    "warnings-errors": lambda: warnings.catch_warnings(),
}


def outcome(call, regime):
    with REGIMES[regime]():
        if regime == "warnings-errors":
            warnings.simplefilter("error")
        try:
            return as_bits(call())
        except Exception as error:  # noqa: BLE001 - the kind of failure is what is compared
            return type(error)


@pytest.mark.parametrize("regime", REGIMES)
@pytest.mark.parametrize("operation, parameter, value", ROWS, ids=row_id)
def test_edge_value_follows_the_python_steps(ornivet, namespace, operation, parameter, value,
                                             regime):
    row = (ornivet, namespace, operation, parameter, value)
    native = outcome(call_of(*row, steps=False), regime)
    assert native == outcome(call_of(*row, steps=True), regime)


def far_out_calls(ornivet):
    """forward of each linkage and solve with actuator angles past the networks' reach."""
    calls = {linkage: (lambda name=name, args=args: getattr(ornivet, name)(*args).forward(-3e4, 0))
             for linkage, (name, args) in LINKAGES.items()}
    solver = ornivet.PoseSolver(*robot.solver_arguments(), dtype=np.float64)
    readings = robot.readings(3)
    readings[0][robot.JOINTS_NAME[robot.LINKAGE_SLOTS["parallel_head"][0]]] = -3e6
    calls["PoseSolver.solve"] = lambda: solver.solve(*readings)
    return calls


@pytest.mark.parametrize("operation", list(LINKAGES) + ["PoseSolver.solve"])
def test_far_out_forward_and_solve_raise_numpy_s_error(ornivet, operation):
    """Their Python steps call the fitted networks, whose exponentials overflow in numpy."""
    call = far_out_calls(ornivet)[operation]
    with np.errstate(all="raise"), pytest.raises(FloatingPointError):
        call()
