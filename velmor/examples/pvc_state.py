"""Asks one motor for its position, velocity and current through the bridge and prints them.

    python3 velmor/examples/pvc_state.py [topic-prefix+worker-topic] [motor]

The topic is the bridge's "topic_prefix" followed by the PVC state worker's "topic".
"""
import sys
import time

import libvelmor_py311 as velmor

topic = sys.argv[1] if len(sys.argv) > 1 else "robot/pvc"
motor = sys.argv[2] if len(sys.argv) > 2 else "left_knee"

context = velmor.Context()
# Wait up to 5 s for the bridge's reader and writer, so the first request is not lost.
publisher = velmor.PVCStateRequestPublisher(context, topic + "/request", True, 5000)
subscriber = velmor.PVCStateResponseSubscriber(context, topic + "/response", True, 5000)

request = velmor.PVCStateRequest(motor, True, True, True)
deadline = time.monotonic() + 2.0
while not subscriber.have_new_message(motor) and time.monotonic() < deadline:
    publisher.publish(request)  # best effort: True means written, not delivered
    time.sleep(0.02)

if subscriber.have_new_message(motor):
    state = subscriber.current_message(motor)
    print(f"{state.source}: position {state.position:.4f}, velocity {state.velocity:.4f}, "
          f"current {state.current:.4f} ({subscriber.message_latency_ns(motor) / 1e6:.2f} ms old)")
else:
    print(f"no answer from {motor}")
