"""Each module imported by the interpreter of its own Python version."""
import os
import pathlib
import subprocess

import pytest

MODULE_DIR = os.environ["ORNIVET_MODULE_DIR"]
PYENV = pathlib.Path(os.environ.get("PYENV_ROOT", "/root/.pyenv")) / "versions"
VERSIONS = {"3.8": "ornivet_py38", "3.9": "ornivet_py39", "3.10": "ornivet_py310",
            "3.11": "ornivet_py311", "3.12": "ornivet_py312"}

# Imports the module without numpy on the path: it must load, fail at numpy's import and
# leave nothing in the module table.
LOAD_CHECK = """
import sys
sys.path.insert(0, {directory!r})
try:
    import {module}
except ModuleNotFoundError as error:
    assert error.name == "numpy", error
    assert {module!r} not in sys.modules
    print("loaded up to numpy")
else:
    print("imported")
"""


def interpreter(version):
    candidates = sorted(PYENV.glob(f"{version}.*/bin/python{version}"))
    if not candidates:
        pytest.skip(f"no Python {version} interpreter under {PYENV}")
    return str(candidates[-1])


@pytest.mark.parametrize("version", sorted(VERSIONS))
def test_module_loads_in_its_own_interpreter(version):
    module = VERSIONS[version]
    script = LOAD_CHECK.format(directory=MODULE_DIR, module=module)
    run = subprocess.run([interpreter(version), "-I", "-c", script], capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() in ("loaded up to numpy", "imported")


# Interpreters for which Debian ships a numpy (unpacked by scripts/setup.sh): the behaviour
# tests run there too, with the module of that version (3.13 runs the newest, 3.12's).
FOREIGN_NUMPY = pathlib.Path(os.environ.get("ORNIVET_FOREIGN_NUMPY", "/opt/velmor/foreign-numpy"))
WITH_NUMPY = [("3.9", "bullseye", "ornivet_py39"), ("3.13", "trixie", "ornivet_py312")]


@pytest.mark.parametrize("version, suite, module", WITH_NUMPY)
def test_behaviour_under_another_interpreter(version, suite, module):
    python = interpreter(version)
    numpy_dir = FOREIGN_NUMPY / suite / "usr/lib/python3/dist-packages"
    if not (numpy_dir / "numpy").is_dir():
        pytest.skip(f"numpy of Debian {suite} not unpacked under {FOREIGN_NUMPY}")
    # Debian's pure-Python pytest serves every interpreter; the unpacked numpy comes first.
    path = [str(numpy_dir), MODULE_DIR, os.environ["ORNIVET_REFERENCE_DIR"],
            "/usr/lib/python3/dist-packages"]
    env = {**os.environ, "ORNIVET_MODULE": module, "PYTHONPATH": os.pathsep.join(path),
           "PYTHONNOUSERSITE": "1"}
    run = subprocess.run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-W",
                          "ignore::DeprecationWarning", os.environ["ORNIVET_PYTHON_TESTS"]],
                         capture_output=True, text=True, timeout=600, env=env)
    assert run.returncode == 0, run.stdout[-4000:] + run.stderr[-2000:]
