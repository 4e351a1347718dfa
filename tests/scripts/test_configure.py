"""Configuring refuses an unfit interpreter with one line, and build.sh shows and keeps why."""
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
