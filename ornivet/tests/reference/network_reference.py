"""Plain numpy transcription of the fitted forward networks and of the
closed-form chain angles over whole grids of poses, used by the fitting tool,
the tests and the benchmarks.

Stable names:

``NETWORKS``
    The four networks by name ("left_ankle", "right_ankle", "wrist", "head"):
    a ``NetworkSpec`` with the fixed scalings and output biases, the geometry
    it inverts and the name of its table in the C++ sources.
``load_tables(path=TABLES_PATH)``
    The committed weight tables, read back from the C++ source the fitting
    tool writes: {name: {"b_a", "c_a", "a", "xp1"}} of float64 arrays.
``fk_nnfit(spec, table, q0, q1, exp=np.exp)``
    The network as a loop, one operation at a time in the documented grouping
    and order: the oracle a native evaluation is compared with bit for bit
    (with ``exp=math.exp``, the C library's exponential a native one uses;
    numpy's own may differ from it in the last bit).
``evaluate(spec, table, q0, q1)``
    The same network vectorised over arrays (not bit-exact; for grids).
``chain_angles(geometry, first, second)``
    Closed-form actuator angles of chains 1 and 2 for arrays of platform
    angles (``radian_to_rotation_matrix(first, second)``), with the larger
    |asin argument| of the two chains and a mask of the reachable poses.
``pose_grid(spec, count)``
    A count x count grid over the network's output box.
``figures(spec, table)``
    Accuracy over a dense grid of reachable poses ("max", "rms", radians) and
    the symmetry figures: "equal_out0", "equal_out1" (largest |output 0| and
    |output 1 - q| at equal angles q), "opposite" (outputs at (0.1, -0.1)) and
    "swap" (largest asymmetry under swapped arguments where both orders stay
    in the output box).
"""

import os
import re
from dataclasses import dataclass

import numpy as np

import linkage_reference as linkage

HIDDEN = 20
# Wrist poses whose asin argument passes this lie at the fold of the closed form
# and are left out of the accuracy figures.
WRIST_ARGUMENT_LIMIT = 0.99
TABLES_PATH = os.path.join(os.path.dirname(__file__), "..", "..", "core", "forward_network_tables.cpp")


@dataclass(frozen=True)
class NetworkSpec:
    name: str
    geometry: object
    input_offset: tuple
    input_gain: tuple
    output_offset: tuple
    output_gain: tuple
    xp1: tuple

    def output_box(self):
        return [(o, o + 2.0 / g) for o, g in zip(self.output_offset, self.output_gain)]

    def input_box(self):
        return [(o, o + 2.0 / g) for o, g in zip(self.input_offset, self.input_gain)]


NETWORKS = {
    "left_ankle": NetworkSpec(
        "left_ankle", linkage.ankle_geometry("left"),
        (-1.2256, -1.2261), (1.0158007811508, 1.01606397138764),
        (-0.43633, -1.0472), (2.29184332958999, 1.27323656735421),
        (-0.1639267685074135, 0.6113579215809428)),
    "right_ankle": NetworkSpec(
        "right_ankle", linkage.ankle_geometry("right"),
        (-1.2258, -1.2259), (1.01620852598953, 1.01565634251994),
        (-0.43633, -1.0472), (2.29184332958999, 1.27323656735421),
        (1.06957653882809, 2.0739829450581366)),
    "wrist": NetworkSpec(
        "wrist", linkage.wrist_geometry("left"),
        (-1.2795, -1.2795), (0.701754385964912, 0.701705143498702),
        (-0.61087, -0.87266), (1.63702291013563, 1.09135158436966),
        (-0.7085647472180978, 0.31863289284106455)),
    "head": NetworkSpec(
        "head", linkage.neck_geometry(),
        (-1.3516, -1.3523), (0.753068755177348, 0.752587017873942),
        (-0.5236, -0.87266), (1.90985485103132, 1.14592166479499),
        (-0.9664599563409569, 0.7777821200964403)),
}

_TABLE = re.compile(r"(\w+)_network\s*=\s*\{(.*?)\};", re.S)
_NUMBER = re.compile(r"[-+]?\d+\.?\d*(?:[eE][-+]?\d+)?")


def load_tables(path=TABLES_PATH):
    with open(path) as source:
        text = source.read()
    tables = {}
    for name, body in _TABLE.findall(text):
        values = np.array([float(v) for v in _NUMBER.findall(body)], dtype=np.float64)
        # Field order of the C++ aggregate: b_a, c_a, a, xp1.
        tables[name] = {
            "b_a": values[0:40], "c_a": values[40:80], "a": values[80:100], "xp1": values[100:102]}
    return tables


def fk_nnfit(spec, table, q0, q1, exp=np.exp):
    t = table
    b_a, c_a, a, xp1 = (np.array(t[k].tolist()) for k in ("b_a", "c_a", "a", "xp1"))
    b = np.zeros(HIDDEN)
    result = np.zeros(2)
    x0 = ((q0 - spec.input_offset[0]) * spec.input_gain[0]) - 1
    x1 = ((q1 - spec.input_offset[1]) * spec.input_gain[1]) - 1
    for i in range(HIDDEN):
        n = a[i] + ((b_a[i] * x0) + (b_a[i + 20] * x1))
        b[i] = (2 / (exp(-2 * n) + 1)) - 1
    for k in range(2):
        s = 0.0
        for i in range(HIDDEN):
            s = s + (c_a[k + 2 * i] * b[i])
        result[k] = (((xp1[k] + s) + 1) / spec.output_gain[k]) + spec.output_offset[k]
    return (result[0], result[1])


def evaluate(spec, table, q0, q1):
    t = table
    x0 = (np.asarray(q0, dtype=np.float64) - spec.input_offset[0]) * spec.input_gain[0] - 1
    x1 = (np.asarray(q1, dtype=np.float64) - spec.input_offset[1]) * spec.input_gain[1] - 1
    n = t["a"] + np.multiply.outer(x0, t["b_a"][:20]) + np.multiply.outer(x1, t["b_a"][20:])
    hidden = 2 / (np.exp(-2 * n) + 1) - 1
    z = hidden @ t["c_a"].reshape(HIDDEN, 2) + t["xp1"]
    y = (z + 1) / np.asarray(spec.output_gain) + np.asarray(spec.output_offset)
    return y[..., 0], y[..., 1]


def chain_angles(geometry, first, second):
    first, second = np.broadcast_arrays(np.asarray(first, np.float64), np.asarray(second, np.float64))
    cf, sf, cs, ss = np.cos(first), np.sin(first), np.cos(second), np.sin(second)
    angles, largest_argument = [], np.zeros(first.shape)
    reachable = np.ones(first.shape, dtype=bool)
    for n in ("1", "2"):
        x, y, z = np.asarray(getattr(geometry, "initial_rc" + n), np.float64)
        # R_y(second) R_x(first) applied to the rod end.
        ry, rz = cf * y - sf * z, sf * y + cf * z
        rod_end = np.stack([cs * x + ss * rz, ry, -ss * x + cs * rz])
        d = rod_end - np.asarray(getattr(geometry, "initial_ra" + n), np.float64)[:, None].reshape(3, *[1] * first.ndim)
        a, b = d[0], -d[2]
        bar, rod = getattr(geometry, "length_bar" + n), getattr(geometry, "length_rod" + n)
        c = (rod**2 - bar**2 - (d**2).sum(axis=0)) / (2 * bar)
        disc = b * b * c * c - (a * a + b * b) * (c * c - a * a)
        with np.errstate(invalid="ignore"):
            argument = (b * c + np.sqrt(disc)) / (a * a + b * b)
            angles.append(np.arcsin(argument) - np.deg2rad(geometry.initial_offset))
        ok = (disc >= 0) & (np.abs(argument) <= 1)
        reachable &= ok
        largest_argument = np.maximum(largest_argument, np.where(ok, np.abs(argument), np.inf))
    return angles[0], angles[1], largest_argument, reachable


def pose_grid(spec, count):
    (lo0, hi0), (lo1, hi1) = spec.output_box()
    return np.meshgrid(np.linspace(lo0, hi0, count), np.linspace(lo1, hi1, count), indexing="ij")


def figures(spec, table, count=301):
    """Accuracy over a dense grid of reachable poses and the symmetry figures."""
    first, second = pose_grid(spec, count)
    q0, q1, argument, ok = chain_angles(spec.geometry, first, second)
    if spec.name == "wrist":
        ok &= argument <= WRIST_ARGUMENT_LIMIT
    y0, y1 = evaluate(spec, table, q0[ok], q1[ok])
    err = np.concatenate([y0 - first[ok], y1 - second[ok]])
    out = {"max": np.abs(err).max(), "rms": np.sqrt(np.mean(err**2))}
    (lo1, hi1) = spec.output_box()[1]
    q = np.linspace(lo1, hi1, 401)
    e0, e1 = evaluate(spec, table, q, q)
    out["equal_out0"] = np.abs(e0).max()
    out["equal_out1"] = np.abs(e1 - q).max()
    o0, o1 = evaluate(spec, table, 0.1, -0.1)
    out["opposite"] = (float(o0), float(o1))
    (a0, b0), (a1, b1) = spec.input_box()
    g0, g1 = np.meshgrid(np.linspace(a0, b0, 201), np.linspace(a1, b1, 201), indexing="ij")
    p0, p1 = evaluate(spec, table, g0, g1)
    s0, s1 = evaluate(spec, table, g1, g0)
    (l0, h0), (l1, h1) = spec.output_box()
    def inside(u, v):
        return (u >= l0) & (u <= h0) & (v >= l1) & (v <= h1)

    both = inside(p0, p1) & inside(s0, s1)
    out["swap"] = max(np.abs(p0 + s0)[both].max(), np.abs(p1 - s1)[both].max())
    return out
