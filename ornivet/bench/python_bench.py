"""Per-call cost of the module's inverse operations and rotation helpers from Python, against
the numpy reference in the same run. Usage: python3 python_bench.py MODULE_DIR REFERENCE_DIR"""
import importlib
import os
import sys

sys.path[:0] = [*sys.argv[1:3], os.path.dirname(os.path.abspath(__file__))]
from comparison import print_comparison  # noqa: E402
import linkage_reference as reference  # noqa: E402

ornivet = importlib.import_module("ornivet_py311")
POSE = (20.0, -15.0, 3.0, -7.0, 2.0, 5.0)

CASES = [
    ("ParallelAnkle.inverse", ornivet.ParallelAnkle("left").inverse,
     lambda *a, g=reference.ankle_geometry("left"): reference.ankle_inverse(g, *a), POSE),
    ("ParallelWrist.inverse", ornivet.ParallelWrist("left").inverse,
     lambda *a, g=reference.wrist_geometry("left"): reference.wrist_inverse(g, *a), POSE),
    ("ParallelHead.inverse", ornivet.ParallelHead().inverse,
     lambda *a, g=reference.neck_geometry(): reference.neck_inverse(g, *a), POSE),
    ("single_radian_rotation_matrix", ornivet.single_radian_rotation_matrix,
     reference.single_radian_rotation_matrix, (0.3,)),
    ("radian_to_rotation_matrix", ornivet.radian_to_rotation_matrix,
     reference.radian_to_rotation_matrix, (0.3, -0.2)),
]


print_comparison(CASES, number=2000)
