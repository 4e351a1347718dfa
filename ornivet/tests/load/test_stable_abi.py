"""Every module needs only symbols of the 3.8 stable ABI, links only the C library and needs
no C library symbol newer than Debian 12's glibc."""
import os
import pathlib
import re
import subprocess

import pytest

MODULES = ["ornivet_py38", "ornivet_py39", "ornivet_py310", "ornivet_py311", "ornivet_py312"]
MODULE_DIR = pathlib.Path(os.environ["ORNIVET_MODULE_DIR"])
# The glibc of Debian 12, the oldest system the modules load on.
OLDEST_GLIBC = (2, 36)


def stable_abi():
    listing = pathlib.Path(os.environ["ORNIVET_STABLE_ABI"])
    return {line.strip() for line in listing.read_text().splitlines()
            if line.strip() and not line.startswith("#")}


def dynamic_symbols(path, *options):
    out = subprocess.run(["nm", "-D", *options, str(path)], check=True, capture_output=True,
                         text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


@pytest.mark.parametrize("module", MODULES)
def test_python_symbols_are_in_the_3_8_stable_abi(module):
    undefined = dynamic_symbols(MODULE_DIR / f"{module}.so", "--undefined-only")
    python = {s for s in undefined if s.startswith(("Py", "_Py"))}
    assert python, "no Python symbol found: wrong file?"
    assert python - stable_abi() == set()


@pytest.mark.parametrize("module", MODULES)
def test_exports_only_its_entry_point_and_links_only_the_c_library(module):
    path = MODULE_DIR / f"{module}.so"
    exported = dynamic_symbols(path, "--defined-only")
    assert exported - {"_init", "_fini"} == {f"PyInit_{module}"}
    dynamic = subprocess.run(["readelf", "-d", str(path)], check=True, capture_output=True,
                             text=True).stdout
    needed = {line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "NEEDED" in line}
    assert needed <= {"libc.so.6", "libm.so.6"}


def glibc_versions(path):
    """{symbol: (major, minor)} of every dynamic symbol bound to a GLIBC_ version."""
    out = subprocess.run(["readelf", "--dyn-syms", "--wide", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return {name: tuple(int(part) for part in version.split("."))
            for name, version in re.findall(r"(\S+?)@+GLIBC_([\d.]+)", out)}


@pytest.mark.parametrize("module", MODULES)
def test_needs_no_glibc_symbol_newer_than_debian_12s(module):
    versions = glibc_versions(MODULE_DIR / f"{module}.so")
    assert "strlen" in versions, "no versioned C library symbol found: wrong file?"
    newer = {name: ".".join(map(str, v)) for name, v in versions.items() if v > OLDEST_GLIBC}
    assert newer == {}
