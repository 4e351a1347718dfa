"""Skip marker for Python tests that create DDS participants.

They run only inside a private network namespace whose only interface is `lo`
(scripts/test.sh makes one), never on the host network.
"""
import socket

import pytest


def only_loopback_interface():
    return all(name == "lo" for _, name in socket.if_nameindex())


requires_private_netns = pytest.mark.skipif(
    not only_loopback_interface(),
    reason="not inside a private network namespace with only lo: run the suite through scripts/test.sh",
)
