"""The two rotation helpers."""
import itertools

import numpy as np
import pytest

import linkage_reference as reference

ANGLES = (-3.0, -np.pi / 2, -0.4, 0.0, 0.175, 1.0, np.pi / 2, np.pi)


def test_zero_gives_the_identity(ornivet):
    for zero in (0, 0.0):
        single = ornivet.single_radian_rotation_matrix(zero)
        np.testing.assert_array_equal(single, np.eye(3))
        assert np.signbit(single[2, 0])
        np.testing.assert_array_equal(ornivet.radian_to_rotation_matrix(zero, zero), np.eye(3))


def test_quarter_turn_about_y(ornivet):
    matrix = ornivet.single_radian_rotation_matrix(np.pi / 2)
    assert (matrix[0, 2], matrix[2, 0], matrix[1, 1]) == (1.0, -1.0, 1.0)
    assert matrix[0, 0] == pytest.approx(6.123e-17, rel=1e-3)
    np.testing.assert_allclose(matrix @ [0, 0, 1], [1, 0, 0], atol=1e-15)


def test_roll_then_pitch_order(ornivet):
    matrix = ornivet.radian_to_rotation_matrix(np.deg2rad(10), np.deg2rad(20))
    np.testing.assert_allclose(
        matrix, [[0.940, 0.059, 0.337], [0.000, 0.985, -0.174], [-0.342, 0.163, 0.925]],
        atol=5e-4)
    keyword = ornivet.radian_to_rotation_matrix(pitch=np.deg2rad(20), roll=np.deg2rad(10))
    np.testing.assert_array_equal(keyword, matrix)
    assert matrix[1, 0] == 0.0


@pytest.mark.parametrize("roll, pitch", itertools.product(ANGLES, ANGLES))
def test_matches_the_reference_and_is_orthonormal(ornivet, roll, pitch):
    matrix = ornivet.radian_to_rotation_matrix(roll, pitch)
    np.testing.assert_allclose(matrix, reference.radian_to_rotation_matrix(roll, pitch),
                               atol=1e-15)
    np.testing.assert_allclose(matrix.T @ matrix, np.eye(3), atol=1e-15)
    single = ornivet.single_radian_rotation_matrix(pitch)
    np.testing.assert_allclose(single, ornivet.radian_to_rotation_matrix(0, pitch), atol=0)
    np.testing.assert_allclose(single @ ornivet.single_radian_rotation_matrix(-pitch), np.eye(3),
                               atol=1e-15)


@pytest.mark.parametrize("angle", [0.3, 2, np.float64(0.3), np.float32(0.3), np.int32(2)])
def test_every_real_scalar_gives_a_new_float64_matrix(ornivet, angle):
    first = ornivet.single_radian_rotation_matrix(angle)
    second = ornivet.single_radian_rotation_matrix(angle_radian=angle)
    assert first is not second and first.base is None and second.base is None
    assert first.dtype == np.float64 and first.shape == (3, 3) and first.flags.c_contiguous
    np.testing.assert_array_equal(first, second)
    cosine = np.cos(angle)
    assert first[0, 0] == pytest.approx(cosine, rel=1e-15) and first[2, 2] == first[0, 0]
    first[0, 0] = 7.0
    assert ornivet.single_radian_rotation_matrix(angle)[0, 0] == second[0, 0]


def test_float32_angles_keep_single_precision(ornivet):
    angle = np.float32(0.1)
    matrix = ornivet.radian_to_rotation_matrix(angle, 0.2)
    assert matrix.dtype == np.float64
    assert matrix[1, 1] == np.float64(np.cos(angle))


@pytest.mark.parametrize("bad", ["0.1", None, object()])
def test_non_numbers_raise_numpy_type_error(ornivet, bad):
    with pytest.raises(TypeError):
        ornivet.single_radian_rotation_matrix(bad)
    with pytest.raises(TypeError):
        ornivet.radian_to_rotation_matrix(0.1, bad)


def test_non_finite_angles_give_nan_entries(ornivet):
    with np.errstate(invalid="ignore"):
        matrix = ornivet.single_radian_rotation_matrix(np.inf)
    assert np.isnan(matrix[0, 0]) and matrix[1, 1] == 1.0
