"""Puts the built module, the test peer and the shared test helpers within reach."""
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "tests" / "support"))
sys.path.insert(0, os.environ.get("VELMOR_MODULE_DIR", str(HERE.parents[1] / "build" / "velmor")))
