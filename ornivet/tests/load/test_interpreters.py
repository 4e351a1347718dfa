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
