"""Configuring refuses an unfit given interpreter with one line, and build.sh shows and keeps why;
without one given, it names what it leaves out."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYENV = pathlib.Path(os.environ.get("PYENV_ROOT", "/root/.pyenv")) / "versions"

# pyenv's interpreters come without numpy.
CASES = {
    "another version": ("3.12", "is Python 3.12, not 3.11"),
    "3.11 without numpy": ("3.11", "has no numpy"),
    "no interpreter there": (None, "does not run"),
}


def pyenv_python(version):
    found = sorted(PYENV.glob(f"{version}.*/bin/python{version}"))
    if not found:
        pytest.skip(f"no pyenv Python {version} under {PYENV}")
    return found[-1]


@pytest.mark.parametrize("version, fault", CASES.values(), ids=CASES.keys())
def test_unfit_interpreter_fails_configure_with_one_line(tmp_path, version, fault):
    python = pyenv_python(version) if version else tmp_path / "python3"
    build = tmp_path / "build"
    result = subprocess.run(["bash", str(ROOT / "scripts" / "build.sh"), str(build),
                             f"-DPython3_EXECUTABLE={python}"], capture_output=True, text=True)
    line = f"Python3_EXECUTABLE={python} {fault}"
    assert result.returncode == 1
    assert [l.strip() for l in result.stderr.splitlines()].count(line) == 1, result.stderr
    assert line in (build / "configure.log").read_text()
    assert not (build / "build.ninja").exists()


def debian_python_is_the_clients():
    run = subprocess.run(["/usr/bin/python3", "-c", "import sys, numpy; print(sys.version_info[:2])"],
                         capture_output=True, text=True)
    return run.stdout.strip() == "(3, 11)"


CLIENT_LEFT_OUT = ("libvelmor_py311 and its tests: {python} {fault}; give a Python 3.11 with numpy "
                   "with -DPython3_EXECUTABLE=<path>")
# Configurations without a given interpreter: what is left out (build.sh's lines and
# left-out.txt), which targets are there and which are not.
LEFT_OUT = {
    "Debian's Python 3.11: nothing left out": (
        "debian", [], [], ["bridge", "libvelmor_py311", "ornivet_py311", "dds_messages_test"], []),
    "a system Python 3.12 without numpy: the kinematics on it, the client left out": (
        "3.12", [], [CLIENT_LEFT_OUT.format(python="{python}", fault="is Python 3.12, not 3.11"),
                     "the set-up and configure tests: {python} has no pytest",
                     "the ornivet modules' tests: {python} has no pytest or numpy"],
        ["bridge", "ornivet_py311", "ornivet_core_test"], ["libvelmor_py311", "ornivet_py311_behaviour"]),
    "no Python, no tests, no GoogleTest or Google Benchmark: the bridge alone": (
        None, ["-DBUILD_TESTING=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
               "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"],
        [CLIENT_LEFT_OUT.format(python="{python}", fault="does not run"),
         "the ornivet modules and their tests: {python} does not run"],
        ["bridge", "bridge_demo"],
        ["libvelmor_py311", "ornivet_py311", "dds_messages_test", "dds_bench"]),
}


@pytest.mark.parametrize("python, args, left_out, present, absent", LEFT_OUT.values(),
                         ids=LEFT_OUT.keys())
def test_what_configuring_leaves_out_it_names(tmp_path, python, args, left_out, present, absent):
    if python == "debian":
        if not debian_python_is_the_clients():
            pytest.skip("/usr/bin/python3 is not a Python 3.11 with numpy")
        python = "/usr/bin/python3"
    else:
        python = pyenv_python(python) if python else tmp_path / "python3"
    build = tmp_path / "build"
    # Building the target "help" only lists the targets.
    result = subprocess.run(["bash", str(ROOT / "scripts" / "build.sh"), str(build), "--target", "help",
                             f"-DVELMOR_SYSTEM_PYTHON={python}", *args], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    lines = [line.format(python=python) for line in left_out]
    assert (build / "left-out.txt").read_text().splitlines() == lines
    assert [l for l in result.stderr.splitlines() if l.startswith("build.sh:")] == \
        [f"build.sh: left out {line}" for line in lines]
    targets = {line.split(":")[0] for line in result.stdout.splitlines()}
    assert set(present) <= targets and not set(absent) & targets
