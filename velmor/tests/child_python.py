"""A child interpreter with the module, for cases that could end the process."""
import os
import subprocess
import sys
import textwrap


def run_python(code, **environment):
    """Runs `code` in a fresh interpreter with the module, and `environment` added to this
    one's; a crash shows as its exit status."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=60,
                          env=dict(os.environ, PYTHONPATH=":".join(sys.path), **environment))
