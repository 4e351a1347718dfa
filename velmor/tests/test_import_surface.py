"""What the module shows at import: 37 classes in their order, nothing else, and a clear
refusal by any other Python."""
import glob
import os
import subprocess

import pytest

import libvelmor_py311 as velmor
from message_table import OPERATIONS


def test_exactly_the_37_classes_in_registration_order():
    names = [name for name in vars(velmor) if not name.startswith("__")]
    expected = ["Context"]
    for operation, _, _ in OPERATIONS:
        expected += [operation + "Request", operation + "Response",
                     operation + "RequestPublisher", operation + "ResponseSubscriber"]
    assert names == expected
    assert all(isinstance(getattr(velmor, name), type) for name in names)
    assert velmor.__doc__ is None
    assert all(getattr(velmor, name).__doc__ is None for name in names)


def test_file_name_carries_no_abi_tag():
    assert os.path.basename(velmor.__file__) == "libvelmor_py311.so"


OTHER_PYTHONS = sorted(glob.glob("/root/.pyenv/versions/3.1[02]*/bin/python3"))


@pytest.mark.skipif(not OTHER_PYTHONS, reason="no Python but 3.11 on this machine")
@pytest.mark.parametrize("python", OTHER_PYTHONS)
def test_another_python_gets_import_error(python):
    result = subprocess.run(
        [python, "-c", "import sys\ntry:\n import libvelmor_py311\nexcept ImportError as e:\n"
                       " print(e)\n print(sys.version)\n"],
        capture_output=True, text=True, timeout=60,
        env=dict(os.environ, PYTHONPATH=os.path.dirname(velmor.__file__)))
    message, version = result.stdout.split("\n", 1)
    assert message == ("Python version mismatch: module was compiled for Python 3.11, but the "
                       f"interpreter version is incompatible: {version.rstrip()}.")
