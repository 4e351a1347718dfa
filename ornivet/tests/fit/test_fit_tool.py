"""The fitting tool: its quick mode evaluates the committed tables, its writer reproduces them
as committed, and its selection rule picks the committed restarts."""
import pathlib
import subprocess
import sys

import pytest

import network_reference as reference

TOOL = pathlib.Path(__file__).resolve().parents[3] / "tools" / "fit_forward_networks.py"
sys.path.insert(0, str(TOOL.parent))
import fit_forward_networks as tool  # noqa: E402


def evaluate(path):
    run = subprocess.run([sys.executable, str(TOOL), "--evaluate", "--output", str(path)],
                         capture_output=True, text=True, timeout=300)
    header, *rows = run.stdout.splitlines()
    assert header.split() == ["network", *tool.COLUMNS, "score"], run.stderr
    return run.returncode, {line.split()[0]: [float(v) for v in line.split()[1:]] for line in rows}


def test_quick_mode_prints_the_accuracy_of_the_committed_tables():
    status, rows = evaluate(reference.TABLES_PATH)
    assert status == 0
    assert list(rows) == list(reference.NETWORKS)
    for name, table in reference.load_tables().items():
        f = reference.figures(reference.NETWORKS[name], table)
        assert rows[name][:-1] == [float(f"{f[key]:.3e}") for key in tool.COLUMNS]
        assert rows[name][-1] <= 1


def test_quick_mode_fails_on_a_table_outside_its_figures(tmp_path):
    tables = reference.load_tables()
    # Output 0 moved by about 5e-4 rad, twice the head's largest error allowed.
    tables["head"]["xp1"] = tables["head"]["xp1"] + [1e-3, 0]
    path = tmp_path / "tables.cpp"
    tool.write_tables(path, tables)
    status, rows = evaluate(path)
    assert status == 1
    assert rows["head"][-1] > 1 and all(rows[n][-1] <= 1 for n in rows if n != "head")


def test_written_tables_read_back_as_the_committed_source(tmp_path):
    path = tmp_path / "tables.cpp"
    tool.write_tables(path, reference.load_tables())
    assert path.read_text() == pathlib.Path(reference.TABLES_PATH).read_text()


def figures(largest, rms, swap, equal_out0, equal_out1):
    return {"max": largest, "rms": rms, "swap": swap, "equal_out0": equal_out0,
            "equal_out1": equal_out1}


# Figures of restarts of the default run: the first of each pair is the one committed.
HEAD_1 = figures(1.301e-4, 2.927e-5, 9.477e-5, 3.005e-5, 5.824e-5)
HEAD_6 = figures(2.350e-4, 2.786e-5, 1.412e-4, 2.277e-5, 5.274e-5)
HEAD_3 = figures(1.441e-4, 3.310e-5, 7.942e-5, 1.666e-5, 1.024e-4)
RIGHT_ANKLE_0 = figures(2.436e-5, 4.275e-6, 1.168e-3, 5.518e-6, 8.741e-5)
RIGHT_ANKLE_3 = figures(1.136e-5, 2.547e-6, 1.185e-3, 3.757e-6, 8.813e-5)


@pytest.mark.parametrize("name, chosen, other", [
    # Worst cases further inside beat a smaller RMS error...
    ("head", HEAD_1, HEAD_6),
    # ... and a smaller largest error when a symmetry figure is the nearer its limit.
    ("right_ankle", RIGHT_ANKLE_0, RIGHT_ANKLE_3),
    # Inside every figure beats a better worst case with the RMS error outside its limit.
    ("head", HEAD_6, HEAD_3),
])
def test_selection_rule_prefers_the_committed_restart(name, chosen, other):
    assert tool.rank(name, chosen) < tool.rank(name, other)
