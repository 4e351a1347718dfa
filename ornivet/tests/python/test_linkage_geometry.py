"""The attributes the linkage constructors set."""
import numpy as np
import pytest

from linkage_reference import ankle_geometry, neck_geometry, wrist_geometry

CASES = [
    ("ParallelAnkle", ("left",), ankle_geometry("left")),
    ("ParallelAnkle", ("right",), ankle_geometry("right")),
    ("ParallelWrist", ("left",), wrist_geometry("left")),
    ("ParallelWrist", ("right",), wrist_geometry("right")),
    ("ParallelHead", (), neck_geometry()),
]


@pytest.mark.parametrize("name, args, expected", CASES)
def test_constructor_sets_the_geometry_in_order(ornivet, name, args, expected):
    instance = getattr(ornivet, name)(*args)
    assert list(vars(instance)) == list(vars(expected))
    for attribute, value in vars(expected).items():
        actual = getattr(instance, attribute)
        assert type(actual) is type(value), attribute
        if isinstance(value, np.ndarray):
            assert actual.dtype == value.dtype and actual.shape == (3,), attribute
            np.testing.assert_array_equal(actual, value)
        else:
            assert actual == value, attribute


def test_side_is_chosen_by_equality(ornivet):
    class Left(str):
        pass

    assert ornivet.ParallelAnkle(type="".join(["ri", "ght"])).isLeft is False
    assert ornivet.ParallelWrist(Left("left")).isLeft is True


@pytest.mark.parametrize("side", ["Left", " right", None, 0])
def test_unknown_side_sets_no_side(ornivet, side):
    assert vars(ornivet.ParallelAnkle(side)) == {}
    wrist = ornivet.ParallelWrist(side)
    assert list(vars(wrist)) == list(vars(wrist_geometry("left")))[1:]
    for instance in (ornivet.ParallelAnkle(side), wrist):
        with pytest.raises(AttributeError):
            instance.inverse(0, 0)


def test_failing_side_comparison_sets_nothing(ornivet):
    with pytest.raises(ValueError):
        ornivet.ParallelWrist(np.array(["left", "right"]))


def test_instances_share_no_array(ornivet):
    first, second = ornivet.ParallelHead(), ornivet.ParallelHead()
    first.initial_rc1[0] = 99.0
    assert second.initial_rc1[0] == -15.0


def test_init_again_replaces_the_geometry(ornivet):
    ankle = ornivet.ParallelAnkle("left")
    ankle.__init__("right")
    assert ankle.isLeft is False and ankle.length_rod1 == 205
    ankle.__init__("neither")
    assert ankle.isLeft is False


def test_constructor_finds_np_by_name(ornivet, namespace):
    del namespace["np"]
    with pytest.raises(NameError):
        ornivet.ParallelHead()
