import importlib
import os

import pytest


@pytest.fixture(scope="session")
def ornivet():
    """The module named by ORNIVET_MODULE (one of ornivet_py38 ... ornivet_py312)."""
    return importlib.import_module(os.environ.get("ORNIVET_MODULE", "ornivet_py311"))


@pytest.fixture
def namespace(ornivet):
    """The module's namespace, restored with its order after the test changes it."""
    saved = dict(vars(ornivet))
    yield vars(ornivet)
    vars(ornivet).clear()
    vars(ornivet).update(saved)
