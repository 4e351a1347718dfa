"""Per-call cost of PoseSolver.solve and .inverse for a 34-joint robot, against the numpy
transcription in the same run: once over the module's own linkage objects, once over plain
numpy linkages (the transcription of the linkages' inverse and forward). Prints figures,
asserts nothing.

Run with the modules and ornivet/tests/reference on PYTHONPATH (scripts/bench.sh does)."""
import importlib
import os
import timeit

import numpy as np

import forward_reference
import linkage_reference
import network_reference
import robot_configuration as robot
from pose_solver_reference import PoseSolverReference


def numpy_linkages():
    """Linkage classes whose inverse and forward are the numpy transcriptions; the solver
    passes its arguments in parameter order, by keyword or by position."""
    tables = network_reference.load_tables()

    def wrap(inverse, forward, geometry):
        class Linkage:
            def __init__(self, *side):
                for key, value in vars(geometry(*side)).items():
                    setattr(self, key, value)

            def inverse(self, *args, **keywords):
                values = args + tuple(keywords.values())
                return tuple(np.float64(v) for v in inverse(self, *values))

            def forward(self, *args, **keywords):
                return forward(self, tables, *args, *keywords.values())
        return Linkage

    return type("NumpyLinkages", (), {
        "ParallelAnkle": wrap(lambda s, p, r: linkage_reference.ankle_inverse(s, p, r),
                              forward_reference.ankle_forward, linkage_reference.ankle_geometry),
        "ParallelWrist": wrap(lambda s, p, r: linkage_reference.wrist_inverse(s, r, p),
                              forward_reference.wrist_forward, linkage_reference.wrist_geometry),
        "ParallelHead": wrap(lambda s, p, r: linkage_reference.neck_inverse(s, p, r),
                             forward_reference.neck_forward, linkage_reference.neck_geometry),
    })


def per_call_us(function, seconds=0.3):
    number = max(1, int(seconds / max(timeit.timeit(function, number=3) / 3, 1e-7)))
    return min(timeit.repeat(function, number=number, repeat=5)) / number * 1e6


def main():
    module = importlib.import_module(os.environ.get("ORNIVET_MODULE", "ornivet_py311"))
    has_forward = hasattr(module.ParallelAnkle, "forward")
    readings = robot.readings(0)
    print(f"PoseSolver, {len(robot.JOINTS_NAME)} joints, {module.__name__}; microseconds per call")
    print(f"{'dtype':8} {'operation':8} {'module':>9} {'numpy, module linkages':>24} "
          f"{'ratio':>6} {'numpy, numpy linkages':>23} {'ratio':>6}")
    for dtype in (np.float32, np.float64):
        solver = module.PoseSolver(*robot.solver_arguments(), dtype=dtype)
        over_module = PoseSolverReference(*robot.solver_arguments(), dtype=dtype, linkages=module)
        over_numpy = PoseSolverReference(*robot.solver_arguments(), dtype=dtype,
                                         linkages=numpy_linkages())
        target = robot.targets(0).astype(dtype)
        total = total_numpy = 0.0
        rows = [("inverse", lambda s: s.inverse(target))]
        if has_forward:
            rows.insert(0, ("solve", lambda s: s.solve(*readings)))
        for operation, call in rows:
            native = per_call_us(lambda: call(solver))
            reference = per_call_us(lambda: call(over_module))
            plain = per_call_us(lambda: call(over_numpy))
            total += native
            total_numpy += plain
            print(f"{dtype.__name__:8} {operation:8} {native:9.2f} {reference:24.2f} "
                  f"{reference / native:6.1f} {plain:23.2f} {plain / native:6.1f}")
        if has_forward:
            print(f"{dtype.__name__:8} solve + inverse per control tick: {total:.2f} us "
                  f"(numpy transcription {total_numpy:.2f} us, {total_numpy / total:.1f}x)")
    if not has_forward:
        print("solve: the linkages' forward operations are not built yet")


if __name__ == "__main__":
    main()
