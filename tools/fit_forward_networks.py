#!/usr/bin/python3
"""Fits the four forward networks (2 inputs, 20 tanh units, 2 linear outputs,
fixed scalings and output biases) to the closed-form inverse of their linkage
and writes the weight tables as C++ source.

Training poses are drawn over each network's output box, turned into actuator
angles by the closed-form inverse (unreachable poses dropped) and fitted with
Levenberg-Marquardt on an analytic Jacobian, from fixed seeds: first over the
hidden units with the output weights solved exactly (variable projection),
then over all weights. A small ridge keeps the output weights moderate. The
wrist and head networks also carry a penalty on swap asymmetry over the whole
input box, since their linkages are mirror-symmetric. Of the restarts inside
every acceptance figure the one whose worst-case figures (largest error, swap
asymmetry, equal-angle deviations) lie furthest inside their limits is written
(when none is inside, the one nearest them); the tool prints the accuracy and
symmetry figures of every restart and of the written tables. Run with its
defaults it writes the committed tables again, bit for bit (Debian 12's numpy).

Usage: tools/fit_forward_networks.py [--networks NAME ...] [--seeds N] [--jobs N]
       tools/fit_forward_networks.py --evaluate   (fits nothing: prints the
       accuracy table of the committed tables, exit status 1 if one is outside
       its acceptance figures)
"""

import argparse
import os
import sys
from concurrent.futures import ProcessPoolExecutor

# One thread per fitting process: the processes are the parallelism.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "ornivet", "tests", "reference"))

import network_reference as ref  # noqa: E402

H = ref.HIDDEN
# Acceptance over the dense grid: largest and RMS error, radians.
TARGETS = {"left_ankle": (1e-4, 2e-5), "right_ankle": (1e-4, 2e-5), "wrist": (5e-3, 4e-4), "head": (2.5e-4, 3e-5)}
# Symmetry: largest asymmetry under swapped arguments, and at equal angles the
# largest |output 0| and |output 1 - q| (wrist, others).
SWAP_LIMIT = 3e-3
EQUAL_LIMIT = (3e-4, 2e-3, 2e-4)
# Weight of the swap-asymmetry penalty of the mirror-symmetric linkages.
SYMMETRY_WEIGHT = {"wrist": 0.5, "head": 0.2}
# Extra weight on the poses with the first angle 0, where both actuators turn
# alike and the figures ask for the tightest match.
EQUAL_LINE_WEIGHT = {"wrist": 10.0}
# Ridge on the output weights: keeps them moderate, so that last-bit
# differences of the exponential stay last-bit differences of the outputs.
RIDGE = 1e-12
# Training poses reach this fraction of the box beyond each of its edges.
MARGIN = 0.0


def unpack(theta):
    return theta[0:20], theta[20:40], theta[40:80].reshape(H, 2), theta[80:100]


def network(spec, theta, q0, q1, with_jacobian=True):
    """Outputs (N, 2) and their Jacobian (N, 2, 100) at arrays of inputs."""
    w0, w1, c, a = unpack(theta)
    x0 = (q0 - spec.input_offset[0]) * spec.input_gain[0] - 1
    x1 = (q1 - spec.input_offset[1]) * spec.input_gain[1] - 1
    h = np.tanh(a + np.outer(x0, w0) + np.outer(x1, w1))
    gain = np.asarray(spec.output_gain)
    y = (h @ c + np.asarray(spec.xp1) + 1) / gain + np.asarray(spec.output_offset)
    if not with_jacobian:
        return y, None
    slope = 1 - h * h
    jac = np.zeros((len(q0), 2, 100))
    for k in range(2):
        d = slope * c[:, k] / gain[k]
        jac[:, k, 0:20] = d * x0[:, None]
        jac[:, k, 20:40] = d * x1[:, None]
        jac[:, k, 40 + k:80:2] = h / gain[k]
        jac[:, k, 80:100] = d
    return y, jac


def training_set(spec, rng, count, margin):
    """Jittered grid over the output box (a little beyond it) and a line of
    poses with the first angle 0; returns inputs, targets and weights."""
    (lo0, hi0), (lo1, hi1) = spec.output_box()
    w0, w1 = (hi0 - lo0) * margin, (hi1 - lo1) * margin
    g0, g1 = np.meshgrid(np.linspace(lo0 - w0, hi0 + w0, count), np.linspace(lo1 - w1, hi1 + w1, count), indexing="ij")
    jitter = rng.uniform(-0.5, 0.5, (2,) + g0.shape) / (count - 1)
    line = np.linspace(lo1 - w1, hi1 + w1, 4 * count)
    first = np.concatenate([(g0 + jitter[0] * (hi0 - lo0)).ravel(), np.zeros(len(line))])
    second = np.concatenate([(g1 + jitter[1] * (hi1 - lo1)).ravel(), line])
    weights = np.concatenate([np.ones(g0.size), np.full(len(line), EQUAL_LINE_WEIGHT.get(spec.name, 3.0))])
    q0, q1, argument, ok = ref.chain_angles(spec.geometry, first, second)
    limit = 0.995 if spec.name == "wrist" else 1.0
    keep = ok & (argument <= limit)
    return q0[keep], q1[keep], np.stack([first[keep], second[keep]], axis=1), weights[keep]


def symmetry_set(spec, rng, count):
    (lo0, hi0), (lo1, hi1) = spec.input_box()
    lo, hi = max(lo0, lo1), min(hi0, hi1)
    q = rng.uniform(lo, hi, (count, 2))
    return q[:, 0], q[:, 1]


class Problem:
    def __init__(self, spec, seed, count=70, symmetric_count=1500):
        rng = np.random.default_rng(seed)
        self.spec = spec
        self.q0, self.q1, self.target, self.weights = training_set(spec, rng, count, MARGIN)
        self.base_weights = self.weights.copy()
        if spec.name in SYMMETRY_WEIGHT:
            self.s0, self.s1 = symmetry_set(spec, rng, symmetric_count)
        else:
            self.s0 = self.s1 = np.zeros(0)
        self.symmetry_weight = SYMMETRY_WEIGHT.get(spec.name, 0.0)
        self.rng = rng

    def residual_and_jacobian(self, theta, with_jacobian=True):
        y, jac = network(self.spec, theta, self.q0, self.q1, with_jacobian)
        w = self.weights[:, None]
        parts = [((y - self.target) * w).T.ravel()]
        if len(self.s0):
            ya, ja = network(self.spec, theta, self.s0, self.s1, with_jacobian)
            yb, jb = network(self.spec, theta, self.s1, self.s0, with_jacobian)
            sw = self.symmetry_weight
            parts += [sw * (ya[:, 0] + yb[:, 0]), sw * (ya[:, 1] - yb[:, 1])]
        parts.append(np.sqrt(RIDGE) * theta[40:80])
        if not with_jacobian:
            return np.concatenate(parts)
        jparts = [(jac * w[:, :, None]).transpose(1, 0, 2).reshape(-1, 100)]
        if len(self.s0):
            jparts += [sw * (ja[:, 0] + jb[:, 0]), sw * (ja[:, 1] - jb[:, 1])]
        ridge = np.zeros((40, 100))
        ridge[:, 40:80] = np.sqrt(RIDGE) * np.eye(40)
        jparts.append(ridge)
        return np.concatenate(parts), np.concatenate(jparts)

    def initial(self, telling):
        rng = self.rng
        w0 = rng.normal(0, 3, H)
        w1 = rng.normal(0, 3, H)
        a = rng.uniform(-3, 3, H)
        w0[:2], w1[:2], a[:2] = telling
        x0 = (self.q0 - self.spec.input_offset[0]) * self.spec.input_gain[0] - 1
        x1 = (self.q1 - self.spec.input_offset[1]) * self.spec.input_gain[1] - 1
        h = np.tanh(a + np.outer(x0, w0) + np.outer(x1, w1))
        gain, offset, xp1 = (np.asarray(v) for v in (self.spec.output_gain, self.spec.output_offset, self.spec.xp1))
        z = (self.target - offset) * gain - 1 - xp1
        c = np.linalg.lstsq(h, z, rcond=None)[0]
        return np.concatenate([w0, w1, c.ravel(), a])


class SeparableProblem:
    """The same least-squares problem with the output weights eliminated: they
    enter linearly, so for given hidden units they are solved exactly and
    Levenberg-Marquardt runs over the 60 hidden-unit parameters alone, on the
    exact (Golub-Pereyra) Jacobian of the projected residual."""

    def __init__(self, problem):
        self.p = problem

    def _hidden(self, params, q0, q1):
        spec = self.p.spec
        x0 = (q0 - spec.input_offset[0]) * spec.input_gain[0] - 1
        x1 = (q1 - spec.input_offset[1]) * spec.input_gain[1] - 1
        return x0, x1, np.tanh(params[40:60] + np.outer(x0, params[0:20]) + np.outer(x1, params[20:40]))

    def _rows(self, params, k):
        """(scale, x0, x1, h) per group of rows and the right-hand side of output k."""
        p, spec = self.p, self.p.spec
        level = spec.output_offset[k] + (spec.xp1[k] + 1) / spec.output_gain[k]
        groups = [[(p.weights[:, None], *self._hidden(params, p.q0, p.q1))]]
        rhs = [(p.target[:, k] - level) * p.weights]
        if len(p.s0):
            sw, sign = p.symmetry_weight, (1.0 if k == 0 else -1.0)
            # Swap penalty: y_k(a) + y_k(b) for output 0, y_k(a) - y_k(b) for output 1.
            groups.append([(sw, *self._hidden(params, p.s0, p.s1)),
                           (sign * sw, *self._hidden(params, p.s1, p.s0))])
            rhs.append(np.full(len(p.s0), -2 * sw * level if k == 0 else 0.0))
        return groups, np.concatenate(rhs)

    def solve(self, params, with_jacobian=True):
        residuals, jacobians, weights = [], [], []
        for k in range(2):
            gain = self.p.spec.output_gain[k]
            groups, d = self._rows(params, k)
            ridge = np.sqrt(RIDGE) * np.eye(H)
            a_mat = np.vstack([sum(scale * h for scale, _, _, h in g) / gain for g in groups] + [ridge])
            d = np.concatenate([d, np.zeros(H)])
            q, r = np.linalg.qr(a_mat)
            c = np.linalg.solve(r, q.T @ d)
            residuals.append(a_mat @ c - d)
            weights.append(c)
            if with_jacobian:
                # d(column of unit i)/d(parameter j of unit i), for the 60 parameters.
                def block(scale, x0, x1, h):
                    unit = scale * (1 - h * h) / gain
                    return np.hstack([unit * x0[:, None], unit * x1[:, None], unit])
                dcols = np.vstack([sum(block(*term) for term in g) for g in groups] + [np.zeros((H, 3 * H))])
                dm = dcols * np.tile(c, 3)
                # Golub-Pereyra: P_perp dA c - pinv(A)^T dA^T r.
                coupling = np.zeros((H, 3 * H))
                coupling[np.tile(np.arange(H), 3), np.arange(3 * H)] = dcols.T @ residuals[-1]
                jacobians.append(dm - q @ (q.T @ dm) - q @ np.linalg.solve(r.T, coupling))
        self.output_weights = np.stack(weights, axis=1)
        out = np.concatenate(residuals)
        return (out, np.vstack(jacobians)) if with_jacobian else out

    def residual_and_jacobian(self, params, with_jacobian=True):
        return self.solve(params, with_jacobian)

    def full(self, params):
        self.solve(params, with_jacobian=False)
        return np.concatenate([params[0:40], self.output_weights.ravel(), params[40:60]])


def levenberg_marquardt(problem, theta, iterations, damping=1e-3):
    """Levenberg-Marquardt on the normal equations with Marquardt's scaling
    and adaptive damping; the Jacobian is formed only at accepted steps."""
    r, j = problem.residual_and_jacobian(theta)
    cost = r @ r
    for _ in range(iterations):
        jtj, jtr = j.T @ j, j.T @ r
        scale = np.diag(np.diag(jtj) + 1e-12)
        while True:
            try:
                candidate = theta + np.linalg.solve(jtj + damping * scale, -jtr)
            except np.linalg.LinAlgError:
                damping *= 10
                continue
            rc = problem.residual_and_jacobian(candidate, with_jacobian=False)
            cc = rc @ rc
            if cc < cost:
                theta, cost = candidate, cc
                r, j = problem.residual_and_jacobian(theta)
                damping = max(damping / 3, 1e-12)
                break
            damping *= 4
            if damping > 1e12:
                return theta, cost
    return theta, cost


def fit_one(args):
    name, seed, iterations, rounds = args
    spec = ref.NETWORKS[name]
    problem = Problem(spec, seed)
    theta = problem.initial(TELLING[name])
    separable = SeparableProblem(problem)
    hidden = np.concatenate([theta[0:40], theta[80:100]])
    hidden, _ = levenberg_marquardt(separable, hidden, iterations)
    # Lawson-style reweighting: lean on the poses with the largest errors to
    # bring the maximum down towards the RMS.
    for _ in range(rounds):
        y, _ = network(spec, separable.full(hidden), problem.q0, problem.q1, False)
        err = np.abs(y - problem.target).max(axis=1)
        problem.weights = problem.weights * (err / err.mean()) ** 0.5
        problem.weights *= problem.base_weights.mean() / problem.weights.mean()
        hidden, _ = levenberg_marquardt(separable, hidden, iterations // 4)
    theta, _ = levenberg_marquardt(problem, separable.full(hidden), iterations // 10)
    return name, seed, theta


def to_tables(theta, spec):
    w0, w1, c, a = unpack(theta)
    return {"b_a": np.concatenate([w0, w1]), "c_a": c.ravel(), "a": a, "xp1": np.asarray(spec.xp1)}


def format_double(v):
    return repr(float(v))


def write_tables(path, tables):
    lines = [
        "// Weight tables of the four forward networks, written by",
        "// tools/fit_forward_networks.py; do not edit by hand.",
        "#include \"forward_network_tables.hpp\"",
        "",
        "namespace ornivet {",
        "",
    ]
    for name in ref.NETWORKS:
        t = tables[name]
        lines.append(f"const NetworkTables {name}_network = {{")
        for key in ("b_a", "c_a", "a", "xp1"):
            values = [format_double(v) for v in t[key]]
            lines.append("    {{")
            for i in range(0, len(values), 4):
                lines.append("        " + ", ".join(values[i:i + 4]) + ",")
            lines.append("    }},")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace ornivet")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# Hidden units 0 and 1 of each network start from the documented rows:
# (weights on input 0, weights on input 1, biases).
TELLING = {
    "left_ankle": ((4.161197885699479, 4.28741375744369), (3.0252680728927888, -4.438090759696422),
                   (-5.976015853718985, -4.124969170580351)),
    "right_ankle": ((5.801580262883396, 5.532540194162959), (1.2754353671617, 1.140460934393515),
                    (-6.108316429632633, -5.830172931080673)),
    "wrist": ((6.608323973357806, 3.941842183633604), (1.7003604679980404, -4.098026489607507),
              (-6.081872039883161, -6.771116938966845)),
    "head": ((1.8697050897768714, 3.7864772428487563), (3.8462945443182575, -4.148937841838374),
             (-5.016900378781747, -4.859068343933318)),
}


def limits(name):
    """Acceptance limit of every figure a restart is judged by."""
    max_error, rms_error = TARGETS[name]
    return {"max": max_error, "rms": rms_error, "swap": SWAP_LIMIT, "equal_out0": EQUAL_LIMIT[0],
            "equal_out1": EQUAL_LIMIT[1 if name == "wrist" else 2]}


def score(name, f, keys=None):
    """Largest ratio of a figure to its limit: at most 1 inside every acceptance figure."""
    return max(f[key] / limit for key, limit in limits(name).items() if keys is None or key in keys)


# The figures of a worst case; the RMS error need only be inside its limit.
WORST_CASE = ("max", "swap", "equal_out0", "equal_out1")


def rank(name, f):
    """Selection rule, smaller first: the restarts inside every acceptance figure, by how far
    their worst-case figures lie inside their limits; then the others, by their score."""
    inside = score(name, f) <= 1
    return (not inside, score(name, f, WORST_CASE) if inside else score(name, f))


COLUMNS = ["max", "rms", "swap", "equal_out0", "equal_out1"]


def row(label, name, f):
    figures = " ".join(f"{f[key]:>10.3e}" for key in COLUMNS)
    return f"{label:<20} {figures} {score(name, f):>6.3f}"


def print_accuracy(tables):
    """The accuracy table of the given weight tables; True when all are inside their figures."""
    print(f"{'network':<20} " + " ".join(f"{key:>10}" for key in COLUMNS) + f" {'score':>6}")
    inside = True
    for name in ref.NETWORKS:
        if name in tables:
            f = ref.figures(ref.NETWORKS[name], tables[name])
            print(row(name, name, f))
            inside &= score(name, f) <= 1
    return inside


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--networks", nargs="*", default=list(ref.NETWORKS))
    parser.add_argument("--seeds", type=int, default=8, help="restarts per network")
    parser.add_argument("--iterations", type=int, default=600)
    parser.add_argument("--rounds", type=int, default=1, help="reweighting rounds")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--output", default=ref.TABLES_PATH)
    parser.add_argument("--evaluate", action="store_true",
                        help="fit nothing: print the accuracy table of the tables in --output")
    args = parser.parse_args()

    if args.evaluate:
        return 0 if print_accuracy(ref.load_tables(args.output)) else 1
    tables = ref.load_tables(args.output) if os.path.exists(args.output) else {}
    work = [(name, seed, args.iterations, args.rounds) for name in args.networks for seed in range(args.seeds)]
    best = {}
    with ProcessPoolExecutor(args.jobs) as pool:
        for name, seed, theta in pool.map(fit_one, work):
            spec = ref.NETWORKS[name]
            f = ref.figures(spec, to_tables(theta, spec))
            print(row(f"{name} seed {seed}", name, f) +
                  f"  largest output weight {np.abs(theta[40:80]).max():.3g}", flush=True)
            if name not in best or rank(name, f) < best[name][0]:
                best[name] = (rank(name, f), theta)
    for name, (_, theta) in best.items():
        tables[name] = to_tables(theta, ref.NETWORKS[name])
    write_tables(args.output, tables)
    return 0 if print_accuracy(tables) else 1


if __name__ == "__main__":
    sys.exit(main())
