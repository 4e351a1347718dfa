"""PoseSolver: its tables, solve and inverse against the numpy transcription bit for bit, on
the native path and through replaced objects, the round trip, the wrist slots and failures."""
import copy
import warnings
from types import SimpleNamespace

import numpy as np
import pytest

import robot_configuration as robot
from pose_solver_reference import PoseSolverReference

DTYPES = [np.float32, np.float64]


@pytest.fixture
def needs_forward(ornivet):
    if not hasattr(ornivet.ParallelAnkle, "forward"):
        pytest.skip("the linkages' forward operations are not built yet")


def solvers(ornivet, dtype, extra=False):
    return (ornivet.PoseSolver(*robot.solver_arguments(extra), dtype=dtype),
            PoseSolverReference(*robot.solver_arguments(extra), dtype=dtype, linkages=ornivet))


def assert_same_array(actual, expected):
    assert type(actual) is np.ndarray
    assert actual.dtype == expected.dtype and actual.shape == expected.shape
    assert actual.tobytes() == expected.tobytes(), actual - expected


PATHS = ["native", "replaced-linkages", "python-steps"]


class Reading(float):
    """A float the solver's native path leaves to numpy's own conversion."""


def prepare(ornivet, solver, path):
    """The solver for one path: as built; with every linkage method replaced by a Python
    wrapper; or as an instance of a subclass that overrides a calculation method, with
    readings numpy converts itself, so the Python-level steps run."""
    if path == "replaced-linkages":
        for name in robot.LINKAGE_SLOTS:
            linkage = getattr(solver, name)
            for method in ("forward", "inverse"):
                if hasattr(linkage, method):
                    own = getattr(linkage, method)
                    setattr(linkage, method, lambda *a, _own=own, **k: _own(*a, **k))
    if path == "python-steps":
        class Solver(ornivet.PoseSolver):
            def _calculate_parallel_ankle_inverse_kinematic(self, *angles):
                return super()._calculate_parallel_ankle_inverse_kinematic(*angles)

        solver.__class__ = Solver
    return solver


def readings_for(path, seed):
    readings = robot.readings(seed)
    if path == "python-steps":
        return tuple({name: Reading(v) for name, v in r.items()} for r in readings)
    return readings


@pytest.mark.parametrize("extra", [False, True], ids=["exact", "extra-joints"])
@pytest.mark.parametrize("dtype", DTYPES + [np.float16])
def test_attributes_equal_the_transcription(ornivet, dtype, extra):
    solver, reference = solvers(ornivet, dtype, extra)
    assert list(vars(solver)) == list(vars(reference))
    for name, expected in vars(reference).items():
        actual = getattr(solver, name)
        if isinstance(expected, np.ndarray):
            assert_same_array(actual, expected)
        elif name.startswith("parallel_"):
            assert type(actual) is getattr(ornivet, type(expected).__name__)
        else:
            assert type(actual) is type(expected) and actual == expected, name
    assert solver.num_joints == len(robot.JOINTS_NAME) == len(solver.joints_initial_pose)


def test_arguments_are_kept_not_copied(ornivet):
    arguments = robot.solver_arguments()
    solver = ornivet.PoseSolver(*arguments)
    assert solver.joints_name is arguments[0] and solver.encoders_state is arguments[1]
    assert solver.encoders_configuration is arguments[2]
    assert solver.joints_configuration is arguments[3]
    assert solver.dtype is np.float32 and solver.joints_direction.dtype == np.float32


@pytest.mark.parametrize("difference, wrapped", [
    (190, -170), (-190, 170), (370, 10), (180, -180), (-180, -180), (540, -180), (-0.5, -0.5)])
@pytest.mark.parametrize("dtype", DTYPES)
def test_encoder_difference_wraps_into_half_open_turn(ornivet, dtype, difference, wrapped):
    names, _, _, joints, current = robot.solver_arguments()
    state = {"e": {"joint_name": names[0], "poweron_pose": difference, "calibration_pose": 0}}
    configuration = {"e": {"direction": 1, "reduction_ratio": 1}}
    solver = ornivet.PoseSolver(names, state, configuration, joints, current, dtype)
    assert solver.encoders_initial_pose.tolist() == [wrapped]


def test_worked_encoder_example(ornivet):
    names, _, _, joints, current = robot.solver_arguments()
    joint = names[0]
    joints[joint] = {"kinematic_reduction_ratio": 2, "kinetic_reduction_ratio": 1, "direction": -1}
    current[joint] = SimpleNamespace(position=30)
    state = {"e": {"joint_name": joint, "poweron_pose": 10, "calibration_pose": 350}}
    configuration = {"e": {"direction": -1, "reduction_ratio": 2}}
    solver = ornivet.PoseSolver(names, state, configuration, joints, current)
    assert solver.encoders_initial_pose.tolist() == [-10]
    assert solver.joints_initial_pose[0] == -5
    assert solver.inverse(np.full(len(names), -10.0, np.float32))[0] == 30


def test_zero_ratio_gives_non_finite_tables_without_failing(ornivet):
    arguments = robot.solver_arguments()
    arguments[2]["enc_waist"]["reduction_ratio"] = 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        solver = ornivet.PoseSolver(*arguments)
    assert np.isinf(solver.encoders_initial_pose[1])


@pytest.mark.parametrize("target_dtype", DTYPES)
@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("path", PATHS)
def test_inverse_equals_the_transcription(ornivet, dtype, target_dtype, path):
    solver, reference = solvers(ornivet, dtype)
    solver = prepare(ornivet, solver, path)
    for seed in range(4):
        target = robot.targets(seed).astype(target_dtype)
        kept = target.copy()
        assert_same_array(solver.inverse(target), reference.inverse(target))
        assert_same_array(target, kept)


def test_inverse_of_other_targets_follows_numpy(ornivet):
    solver, reference = solvers(ornivet, np.float32)
    target = robot.targets(5).tolist()
    result = solver.inverse(target_position=target)
    assert target == robot.targets(5).tolist()
    assert_same_array(result, reference.inverse(target))
    half, reference_half = solvers(ornivet, np.float16)
    assert_same_array(half.inverse(robot.targets(5).astype(np.float16)),
                      reference_half.inverse(robot.targets(5).astype(np.float16)))


def test_overridden_calculation_method_is_called(ornivet):
    class Solver(ornivet.PoseSolver):
        def _calculate_parallel_wrist_inverse_kinematic(self, *angles):
            return (1.0, 2.0, 3.0, 4.0)

    solver = Solver(*robot.solver_arguments(), dtype=np.float64)
    result = solver.inverse(np.zeros(len(robot.JOINTS_NAME)))
    ratio, direction, offset = (solver.joints_kinematic_reduction_ratio, solver.joints_direction,
                                solver.joints_initial_pose)
    for slot, value in zip((24, 23, 31, 30), (1.0, 2.0, 3.0, 4.0)):
        assert result[slot] == (value + offset[slot]) * ratio[slot] * direction[slot]


def test_wrist_slots_read_pitch_high_and_roll_negated(ornivet):
    """The wrist pitch target sits in the higher slot (24, 31) and receives the linkage's first
    actuator angle; the roll target in the lower slot is negated on the way in and receives
    the second. solve reads the lower slot as the upper actuator, so solve(inverse(t)) does
    not return the wrist slots (see the round-trip test)."""
    names = robot.JOINTS_NAME
    identity = {j: {"kinematic_reduction_ratio": 1, "kinetic_reduction_ratio": 1, "direction": 1}
                for j in names}
    solver = ornivet.PoseSolver(names, {}, {}, identity, robot.joints_current_pose(), np.float64)
    target = robot.targets(7)
    result = solver.inverse(target)
    for linkage, (low, high) in (("parallel_wrist_left", (23, 24)), ("parallel_wrist_right", (30, 31))):
        first, second, *_ = getattr(solver, linkage).inverse(
            wrist_position_pitch_deg=target[high], wrist_position_roll_deg=-target[low])
        assert (result[high], result[low]) == (first, second)
        swapped = getattr(solver, linkage).inverse(
            wrist_position_pitch_deg=target[low], wrist_position_roll_deg=target[high])
        assert (result[high], result[low]) != tuple(swapped[:2])
    for linkage, (a, b) in (("parallel_ankle_left", (4, 5)), ("parallel_head", (15, 16))):
        call = getattr(solver, linkage).inverse
        first, second, *_ = (call(target[a], target[b]) if linkage == "parallel_head" else
                             call(ankle_position_pitch_deg=target[a], ankle_position_roll_deg=target[b]))
        assert (result[a], result[b]) == (first, second)
    serial = robot.SERIAL_SLOTS
    assert result[serial].tolist() == target[serial].tolist()


def test_calculation_methods_return_the_linkages_first_two_values(ornivet):
    solver = ornivet.PoseSolver(*robot.solver_arguments())
    wrist = solver._calculate_parallel_wrist_inverse_kinematic(3.0, -2.0, 1.0, 4.0)
    left = solver.parallel_wrist_left.inverse(wrist_position_pitch_deg=3.0, wrist_position_roll_deg=-2.0)
    right = solver.parallel_wrist_right.inverse(wrist_position_pitch_deg=1.0, wrist_position_roll_deg=4.0)
    assert wrist == left[:2] + right[:2]
    ankle = solver._calculate_parallel_ankle_inverse_kinematic(
        left_leg_ankle_position_pitch_deg=5.0, left_leg_ankle_position_roll_deg=1.0,
        right_leg_ankle_position_pitch_deg=-5.0, right_leg_ankle_position_roll_deg=2.0)
    assert ankle == (solver.parallel_ankle_left.inverse(5.0, 1.0)[:2]
                     + solver.parallel_ankle_right.inverse(-5.0, 2.0)[:2])
    assert all(type(v) is np.float64 for v in ankle + wrist)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("path", PATHS)
def test_solve_equals_the_transcription(ornivet, needs_forward, dtype, path):
    solver, reference = solvers(ornivet, dtype, extra=True)
    solver = prepare(ornivet, solver, path)
    for seed in range(4):
        readings = readings_for(path, seed)
        kept = copy.deepcopy(readings)
        results = solver.solve(*readings)
        for actual, expected in zip(results, reference.solve(*readings)):
            assert_same_array(actual, expected)
        assert readings == kept


def stand_in_forward(a_position, b_position, a_velocity, b_velocity, a_torque, b_torque):
    """Six float64 values that show which input went where."""
    return tuple(np.float64(v) for v in (a_position * 2 + 1, b_position - 3, a_velocity / 3,
                                          -b_velocity, a_torque + 0.1, b_torque * 7))


def install_stand_in_forward(solver):
    def forward_by(up, lower):
        return lambda **k: stand_in_forward(
            k[f"joint_position_{up}_deg"], k[f"joint_position_{lower}_deg"],
            k[f"joint_velocity_{up}_deg"], k[f"joint_velocity_{lower}_deg"],
            k[f"joint_torque_{up}"], k[f"joint_torque_{lower}"])

    for name in robot.LINKAGE_SLOTS:
        sides = ("l", "r") if name == "parallel_head" else ("up", "lower")
        getattr(solver, name).forward = forward_by(*sides)


@pytest.mark.parametrize("dtype", DTYPES + [np.float16])
@pytest.mark.parametrize("path", ["native", "python-steps"])
def test_solve_conversions_and_slots_equal_the_transcription(ornivet, dtype, path):
    solver, reference = solvers(ornivet, dtype)
    solver = prepare(ornivet, solver, path)
    install_stand_in_forward(solver)
    install_stand_in_forward(reference)
    positions, velocities, currents = readings_for(path, 3)
    positions["not_a_joint"] = "never read"
    results = solver.solve(joints_realtime_current=currents, joints_realtime_pose_angle=positions,
                           joints_realtime_velocity=velocities)
    expected = reference.solve(positions, velocities, currents)
    for actual, wanted in zip(results, expected):
        assert_same_array(actual, wanted)
    a, b = robot.LINKAGE_SLOTS["parallel_wrist_left"]
    ratio, direction, offset = (solver.joints_kinematic_reduction_ratio[a],
                                solver.joints_direction[a], solver.joints_initial_pose[a])
    joint_a = dtype(dtype(positions[robot.JOINTS_NAME[a]]) / ratio * direction - offset)
    assert results[0][a] == dtype(joint_a * 2 + 1)


def test_solve_inverse_round_trip(ornivet, needs_forward):
    solver = ornivet.PoseSolver(*robot.solver_arguments(), dtype=np.float64)
    for seed in range(4):
        positions, velocities, currents = robot.readings(seed)
        joint_position, _, _ = solver.solve(positions, velocities, currents)
        commands = solver.inverse(joint_position)
        readings = np.array([positions[name] for name in robot.JOINTS_NAME])
        # Serial joints exactly up to rounding; ankles and neck within the networks' fit.
        np.testing.assert_allclose(commands[robot.SERIAL_SLOTS], readings[robot.SERIAL_SLOTS],
                                   rtol=1e-12, atol=1e-12)
        for name in ("parallel_ankle_left", "parallel_ankle_right", "parallel_head"):
            slots = list(robot.LINKAGE_SLOTS[name])
            np.testing.assert_allclose(commands[slots], readings[slots], atol=0.05)
        # The wrists' slot mapping differs between the two directions as specified: close,
        # but off by more than the fit.
        wrists = [slot for name in ("parallel_wrist_left", "parallel_wrist_right")
                  for slot in robot.LINKAGE_SLOTS[name]]
        miss = np.abs(commands[wrists] - readings[wrists])
        assert miss.max() < 2.0 and miss.max() > 0.01


def test_solve_reports_a_missing_joint_before_anything_else(ornivet):
    solver = ornivet.PoseSolver(*robot.solver_arguments())
    positions, velocities, currents = robot.readings(0)
    del velocities["waist_yaw"]
    with pytest.raises(KeyError, match="waist_yaw"):
        solver.solve(positions, velocities, currents)


def short_solver(ornivet, count):
    names, state, configuration, joints, current = robot.solver_arguments()
    state = {e: s for e, s in state.items() if names.index(s["joint_name"]) < count}
    return ornivet.PoseSolver(names[:count], state, configuration, joints, current)


@pytest.mark.parametrize("count", [31, 20])
def test_short_joint_vector_fails_in_solve(ornivet, needs_forward, count):
    with pytest.raises(IndexError):
        short_solver(ornivet, count).solve(*robot.readings(0))


@pytest.mark.parametrize("count", [31, 24, 20])
def test_short_joint_vector_fails_in_inverse(ornivet, count):
    with pytest.raises(IndexError):
        short_solver(ornivet, count).inverse(np.zeros(count, np.float32))


@pytest.mark.parametrize("change, error", [
    (lambda a: a[3].pop("waist_roll"), KeyError),
    (lambda a: a[4].pop("waist_roll"), KeyError),
    (lambda a: a[1]["enc_waist"].pop("calibration_pose"), KeyError),
    (lambda a: a[2].pop("enc_waist"), KeyError),
    (lambda a: a[1]["enc_waist"].update(joint_name="tail"), ValueError),
])
def test_construction_failures_pass_through(ornivet, change, error):
    arguments = robot.solver_arguments()
    change(arguments)
    with pytest.raises(error):
        ornivet.PoseSolver(*arguments)


@pytest.mark.parametrize("target, error", [
    (tuple(range(34)), AttributeError),
    (np.zeros(20, np.float32), IndexError),
    (np.zeros(10, np.float32), IndexError),
    (np.zeros(40, np.float32), ValueError),  # does not broadcast against the tables
])
def test_inverse_failures_pass_through(ornivet, target, error):
    solver = ornivet.PoseSolver(*robot.solver_arguments())
    kept = copy.copy(target)
    with pytest.raises(error):
        solver.inverse(target)
    assert np.array_equal(np.asarray(target), np.asarray(kept))


@pytest.mark.parametrize("dtype", DTYPES)
def test_unreachable_target_raises_the_math_modules_error(ornivet, dtype):
    solver = ornivet.PoseSolver(*robot.solver_arguments(), dtype=dtype)
    target = robot.targets(0).astype(dtype)
    target[4], target[5] = 60, 30
    kept = target.copy()
    with pytest.raises(ValueError, match="math domain error"):
        solver.inverse(target)
    assert_same_array(target, kept)


def test_method_surface(ornivet):
    cls = ornivet.PoseSolver
    assert [k for k in vars(cls) if not k.startswith("__") or k == "__init__"] == [
        "__init__", "solve", "_calculate_parallel_ankle_inverse_kinematic",
        "_calculate_parallel_wrist_inverse_kinematic", "inverse"]
    assert cls.__init__.__defaults__ == (np.float32,) and cls.__init__.__defaults__[0] is np.float32
    assert cls.inverse.__doc__ is None and cls.solve.__qualname__ == "PoseSolver.solve"
    doc = cls._calculate_parallel_wrist_inverse_kinematic.__doc__
    assert len(doc) == 261 and doc.startswith("\n        Calculate parallel wrist inverse")
    assert doc.endswith("- right_leg_wrist_position_roll_deg\n        ")
    with pytest.raises(TypeError):
        cls(*robot.solver_arguments(), np.float32, None)
