"""Puts the built module, the test peer and the shared test helpers within reach."""
import os
import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "tests" / "support"))
sys.path.insert(0, os.environ.get("VELMOR_MODULE_DIR", str(HERE.parents[1] / "build" / "velmor")))

from peer import Peer, unique_prefix  # noqa: E402


@pytest.fixture
def peer(request):
    label = "".join(c for c in request.node.name if c.isalnum())[:24]
    peer = Peer(unique_prefix(label))
    yield peer
    peer.close()


@pytest.fixture
def context():
    import libvelmor_py311
    return libvelmor_py311.Context()
