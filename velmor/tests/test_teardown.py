"""Subscribers deleted while responses pour in, and interpreter exit with live objects.
Also run once under AddressSanitizer, where a response stored into freed tables shows."""
import gc
import os
import subprocess
import sys
import textwrap
import time

import libvelmor_py311 as velmor
from peer import Peer, repeat_until, unique_prefix
from private_netns import requires_private_netns

pytestmark = requires_private_netns

BURST = 20000


def burst(peer, source, count):
    peer.respond("IMUStateResponse", count=count, source=source, status="OK",
                 frame_type="x" * 200)


def test_subscribers_deleted_during_a_burst_of_responses(peer, context):
    topic = peer.topic("IMUState", "response")
    for round_ in range(15):
        source = f"imu{round_}"
        subscriber = velmor.IMUStateResponseSubscriber(context, topic, False, 0)
        assert repeat_until(lambda: burst(peer, source, BURST // 10),
                            lambda: subscriber.have_new_message(source))
        # The peer is still publishing this burst while the subscriber goes.
        burst(peer, source, BURST)
        del subscriber
        gc.collect()
    survivor = velmor.IMUStateResponseSubscriber(context, topic, False, 0)
    assert repeat_until(lambda: burst(peer, "last", BURST // 10),
                        lambda: survivor.have_new_message("last"))


def test_interpreter_exit_with_live_objects():
    prefix = unique_prefix("exit")
    peer = Peer(prefix)
    try:
        script = textwrap.dedent(f"""
            import sys, time
            import libvelmor_py311 as velmor
            context = velmor.Context()
            keep = [context]
            for name in {[n for n in dir(velmor) if n.endswith(("Publisher", "Subscriber"))]!r}:
                operation = name.replace("RequestPublisher", "").replace("ResponseSubscriber", "")
                direction = "request" if name.endswith("Publisher") else "response"
                keep.append(getattr(velmor, name)(context, {prefix!r} + operation + "/" + direction,
                                                  False, 0))
            keep.append(keep)  # a cycle, left to the interpreter's shutdown
            subscriber = velmor.PVCStateResponseSubscriber(context, {prefix!r} + "PVCState/response",
                                                           False, 0)
            sys.stdout.write("created\\n")
            sys.stdout.flush()
            deadline = time.monotonic() + 20
            while not subscriber.have_new_message("m1") and time.monotonic() < deadline:
                time.sleep(0.001)
            print("received" if subscriber.have_new_message("m1") else "nothing")
        """)
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True,
                                 env=dict(os.environ, PYTHONPATH=":".join(sys.path)))
        assert child.stdout.readline() == "created\n"
        # Responses keep coming until the child has received one, finished and shut down.
        while child.poll() is None:
            peer.respond("PVCStateResponse", count=BURST // 20, source="m1", status="OK")
            time.sleep(0.01)
        stdout, stderr = child.communicate(timeout=60)
        assert (child.returncode, stdout, stderr) == (0, "received\n", "")
    finally:
        peer.close()
