"""What Python sees of the module: namespace, classes, function objects, argument binding."""
import importlib
import inspect
import math
import sys

import numpy as np
import pytest

MODULE_NAMES = ["asin", "sqrt", "np", "global_init", "single_radian_rotation_matrix",
                "radian_to_rotation_matrix", "ParallelAnkle", "ParallelHead", "ParallelWrist",
                "PoseSolver"]

# Parameters after self, and how many of them take the shared defaults.
SIGNATURES = {
    "ParallelAnkle.__init__": (["type"], 0),
    "ParallelAnkle.inverse": (["ankle_position_pitch_deg", "ankle_position_roll_deg",
                               "ankle_velocity_pitch_deg", "ankle_velocity_roll_deg",
                               "ankle_torque_pitch", "ankle_torque_roll"], 4),
    "ParallelHead.__init__": ([], 0),
    "ParallelHead.inverse": (["neck_position_pitch_deg", "neck_position_roll_deg",
                              "neck_velocity_pitch_deg", "neck_velocity_roll_deg",
                              "neck_torque_pitch", "neck_torque_roll"], 4),
    "ParallelWrist.__init__": (["type"], 0),
    "ParallelWrist.inverse": (["wrist_position_roll_deg", "wrist_position_pitch_deg",
                               "wrist_velocity_roll_deg", "wrist_velocity_pitch_deg",
                               "wrist_torque_roll", "wrist_torque_pitch"], 4),
    "ParallelAnkle.left_fk_nnfit": (["joint_position_l", "joint_position_r"], 0),
    "ParallelAnkle.right_fk_nnfit": (["joint_position_l", "joint_position_r"], 0),
    "ParallelHead.fk_nnfit": (["joint_position_1", "joint_position_2"], 0),
    "ParallelWrist.fk_nnfit": (["joint_position_1", "joint_position_2"], 0),
    "ParallelAnkle.forward": (["joint_position_up_deg", "joint_position_lower_deg",
                               "joint_velocity_up_deg", "joint_velocity_lower_deg",
                               "joint_torque_up", "joint_torque_lower"], 4),
    "ParallelWrist.forward": (["joint_position_up_deg", "joint_position_lower_deg",
                               "joint_velocity_up_deg", "joint_velocity_lower_deg",
                               "joint_torque_up", "joint_torque_lower"], 4),
    "ParallelHead.forward": (["joint_position_l_deg", "joint_position_r_deg",
                              "joint_velocity_l_deg", "joint_velocity_r_deg",
                              "joint_torque_l", "joint_torque_r"], 4),
}
# Class namespaces in order.
METHODS = {
    "ParallelAnkle": ["__init__", "left_fk_nnfit", "right_fk_nnfit", "forward", "inverse"],
    "ParallelHead": ["__init__", "fk_nnfit", "forward", "inverse"],
    "ParallelWrist": ["__init__", "fk_nnfit", "forward", "inverse"],
}


def member(module, qualname):
    owner, _, name = qualname.rpartition(".")
    return getattr(getattr(module, owner), name) if owner else getattr(module, name)


def test_namespace_holds_the_names_in_import_order(ornivet):
    names = [n for n in vars(ornivet) if not n.startswith("__")]
    assert names == [n for n in MODULE_NAMES if n in names]
    assert set(MODULE_NAMES) - set(names) <= {"PoseSolver"}
    assert ornivet.asin is math.asin and ornivet.sqrt is math.sqrt and ornivet.np is np
    assert ornivet.__doc__ is None and ornivet.__name__ == ornivet.__spec__.name


def test_import_again_gives_the_same_module(ornivet):
    assert importlib.import_module(ornivet.__name__) is ornivet


@pytest.mark.parametrize("name", ["ParallelAnkle", "ParallelHead", "ParallelWrist"])
def test_linkage_classes_are_plain(ornivet, name):
    cls = getattr(ornivet, name)
    assert type(cls) is type and cls.__bases__ == (object,)
    assert cls.__module__ == ornivet.__name__ and cls.__qualname__ == name
    assert cls.__doc__ is None
    assert [n for n, v in vars(cls).items() if callable(v)] == METHODS[name]


@pytest.mark.parametrize("qualname", sorted(SIGNATURES))
def test_signatures_defaults_and_attributes(ornivet, qualname):
    parameters, defaulted = SIGNATURES[qualname]
    function = member(ornivet, qualname)
    signature = inspect.signature(function)
    assert list(signature.parameters) == ["self"] + parameters
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
    assert [p.default for p in signature.parameters.values()][len(parameters) + 1 - defaulted:] \
        == [0] * defaulted
    assert function.__qualname__ == qualname
    assert function.__name__ == qualname.rpartition(".")[2]
    assert function.__module__ == ornivet.__name__
    assert function.__doc__ is None and function.__kwdefaults__ is None
    assert function.__annotations__ == {}
    assert function.__defaults__ == ((0, 0, 0, 0) if defaulted else None)


def test_forward_and_inverse_share_one_defaults_tuple(ornivet):
    shared = ornivet.ParallelAnkle.inverse.__defaults__
    assert shared == (0, 0, 0, 0) and all(type(v) is int for v in shared)
    for cls in (ornivet.ParallelAnkle, ornivet.ParallelHead, ornivet.ParallelWrist):
        for name in ("forward", "inverse"):
            if name in vars(cls):
                assert getattr(cls, name).__defaults__ is shared


@pytest.mark.parametrize("name, parameters", [
    ("single_radian_rotation_matrix", {"angle_radian": "np.float64"}),
    ("radian_to_rotation_matrix", {"roll": "np.float64", "pitch": "np.float64"}),
])
def test_rotation_helpers_are_annotated_with_strings(ornivet, name, parameters):
    function = getattr(ornivet, name)
    assert function.__annotations__ == {**parameters, "return": "np.ndarray"}
    signature = inspect.signature(function)
    assert {n: p.annotation for n, p in signature.parameters.items()} == parameters
    assert signature.return_annotation == "np.ndarray"
    assert function.__qualname__ == name and function.__defaults__ is None
    assert function.__doc__ is None


def test_global_init_sets_one_torch_thread(ornivet):
    torch = pytest.importorskip("torch")
    assert inspect.signature(ornivet.global_init).parameters == {}
    assert ornivet.global_init.__annotations__ == {}
    assert ornivet.global_init() is None
    assert torch.get_num_threads() == 1
    assert ornivet.global_init() is None and torch.get_num_threads() == 1
    assert not hasattr(ornivet, "torch")


def test_global_init_without_torch_raises_its_import_error(ornivet, monkeypatch):
    monkeypatch.setitem(sys.modules, "torch", None)
    with pytest.raises(ModuleNotFoundError):
        ornivet.global_init()


def test_methods_bind_self_through_an_instance(ornivet):
    head = ornivet.ParallelHead()
    bound = head.inverse
    assert bound.__self__ is head and bound.__func__ is ornivet.ParallelHead.inverse
    assert list(inspect.signature(bound).parameters)[0] == "neck_position_pitch_deg"
    assert bound(10, 5) == ornivet.ParallelHead.inverse(head, 10, 5)
    assert head.inverse(neck_position_roll_deg=5, neck_position_pitch_deg=10) == bound(10, 5)


@pytest.mark.parametrize("call", [
    lambda m: m.ParallelHead().inverse(10),
    lambda m: m.ParallelHead().inverse(1, 2, 3, 4, 5, 6, 7),
    lambda m: m.ParallelHead().inverse(1, 2, neck_position_pitch_deg=3),
    lambda m: m.ParallelHead().inverse(1, 2, pitch=3),
    lambda m: m.ParallelHead().inverse(1, 2, **{"neck_torque_roll": 1, "x": 2}),
    lambda m: m.ParallelHead.inverse(10, 5),
    lambda m: m.ParallelHead("left"),
    lambda m: m.ParallelHead(type="left"),
    lambda m: m.ParallelAnkle(),
    lambda m: m.ParallelWrist("left", "right"),
    lambda m: m.global_init(1),
    lambda m: m.global_init(x=1),
    lambda m: m.single_radian_rotation_matrix(),
    lambda m: m.single_radian_rotation_matrix(0.1, angle_radian=0.1),
    lambda m: m.radian_to_rotation_matrix(0.1, 0.2, 0.3),
    lambda m: m.radian_to_rotation_matrix(0.1, roll=0.2),
], ids=lambda call: "")
def test_unbindable_calls_raise_type_error(ornivet, call):
    with pytest.raises(TypeError):
        call(ornivet)


def test_non_string_keyword_raises_type_error(ornivet):
    with pytest.raises(TypeError):
        ornivet.ParallelHead.inverse(ornivet.ParallelHead(), 1, 2, **{1: 2})
