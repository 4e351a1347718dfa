"""Per-call cost of the linkages' forward operations and fitted networks from Python, against
the numpy transcription in the same run. Usage: python3 forward_bench.py MODULE_DIR REFERENCE_DIR"""
import importlib
import os
import sys

sys.path[:0] = [*sys.argv[1:3], os.path.dirname(os.path.abspath(__file__))]
from comparison import print_comparison  # noqa: E402
import forward_reference as forward  # noqa: E402
import network_reference as network  # noqa: E402

ornivet = importlib.import_module("ornivet_py311")
TABLES = network.load_tables()
ACTUATORS = (12.0, -8.0, 3.0, -7.0, 2.0, 5.0)
left_ankle, left_wrist, neck = ornivet.ParallelAnkle("left"), ornivet.ParallelWrist("left"), ornivet.ParallelHead()

CASES = [
    ("ParallelAnkle.forward", left_ankle.forward,
     lambda *a: forward.ankle_forward(left_ankle, TABLES, *a), ACTUATORS),
    ("ParallelWrist.forward", left_wrist.forward,
     lambda *a: forward.wrist_forward(left_wrist, TABLES, *a), ACTUATORS),
    ("ParallelHead.forward", neck.forward, lambda *a: forward.neck_forward(neck, TABLES, *a),
     ACTUATORS),
    ("ParallelHead.fk_nnfit", neck.fk_nnfit,
     lambda *a: network.fk_nnfit(network.NETWORKS["head"], TABLES["head"], *a), (0.2, -0.1)),
]


print_comparison(CASES)
