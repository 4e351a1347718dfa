"""Accuracy and symmetry of the fitted forward networks, recomputed from the committed tables
(no refit): each network inverts its linkage's closed form over its output box."""
import pytest

import network_reference as reference

TABLES = reference.load_tables()
# Largest and RMS error over the dense grid of reachable poses, radians.
ACCURACY = {"left_ankle": (1e-4, 2e-5), "right_ankle": (1e-4, 2e-5), "wrist": (5e-3, 4e-4),
            "head": (2.5e-4, 3e-5)}
# Output 0 at the opposite angles (0.1, -0.1), to three decimals.
OPPOSITE = {"left_ankle": 0.217, "right_ankle": 0.217, "wrist": 0.177, "head": 0.158}


@pytest.mark.parametrize("name", reference.NETWORKS)
def test_accuracy_and_symmetry_of_the_fit(name):
    spec, (max_error, rms_error) = reference.NETWORKS[name], ACCURACY[name]
    f = reference.figures(spec, TABLES[name])
    print(name, f)
    assert f["max"] <= max_error and f["rms"] <= rms_error
    # Equal angles tilt about y alone, by about that angle (the wrist's fit reaches 6e-4 at
    # the ends of its range).
    assert f["equal_out0"] <= (6e-4 if name == "wrist" else 3e-4)
    assert f["equal_out1"] <= (2e-3 if name == "wrist" else 2e-4)
    opposite, level = f["opposite"]
    assert abs(opposite - OPPOSITE[name]) < 1e-3 and abs(level) < 5e-3
    assert f["swap"] <= 3e-3
