"""What a response subscriber keeps: the latest "OK" response per device, its new-message
flag and its age."""
import time

import pytest

import libvelmor_py311 as velmor
from peer import poll, repeat_until
from private_netns import requires_private_netns

pytestmark = requires_private_netns


@pytest.fixture
def subscriber(peer, context):
    return velmor.PVCStateResponseSubscriber(context, peer.topic("PVCState", "response"),
                                             False, 0)


def send_ok(peer, subscriber, source, position=1.0, timestamp=1):
    """Publishes an "OK" response until the subscriber reports it."""
    assert repeat_until(
        lambda: peer.respond("PVCStateResponse", source=source, timestamp=timestamp,
                             status="OK", position=position),
        lambda: subscriber.have_new_message(source))


def send_ignored(peer, subscriber, source, status, position):
    """Publishes a response that must be dropped, each time followed by an "OK" one from
    another device, until that one arrives: what the writer sent first has been read."""
    def action():
        peer.respond("PVCStateResponse", source=source, timestamp=2, status=status,
                     position=position)
        time.sleep(0.005)
        peer.respond("PVCStateResponse", source="sentinel", status="OK")
    assert repeat_until(action, lambda: subscriber.have_new_message("sentinel"))
    subscriber.current_message("sentinel")


@pytest.mark.parametrize("status", ["ok", "Ok", "OK ", " OK", "OK\r", "", "OKAY", "O"])
def test_statuses_other_than_exactly_ok_are_ignored(peer, subscriber, status):
    send_ignored(peer, subscriber, "m1", status, 5.0)
    assert not subscriber.have_new_message("m1")
    assert subscriber.current_message("m1").source == ""
    assert subscriber.message_latency_ns("m1") > time.time_ns() - 10**9 * 60


def test_ok_then_err_keeps_the_ok_response_and_its_age(peer, subscriber):
    send_ok(peer, subscriber, "m1", position=1.0)
    assert subscriber.current_message("m1").position == 1.0
    age_before = subscriber.message_latency_ns("m1")
    send_ignored(peer, subscriber, "m1", "ERR", 2.0)
    assert not subscriber.have_new_message("m1")
    assert subscriber.current_message("m1").position == 1.0
    assert subscriber.message_latency_ns("m1") > age_before


def test_sources_that_differ_only_in_case_or_blanks_stay_apart(peer, subscriber):
    names = ["motor", "Motor", "motor ", ""]
    for index, name in enumerate(names):
        send_ok(peer, subscriber, name, position=float(index))
    for index, name in enumerate(names):
        response = subscriber.current_message(name)
        assert (response.source, response.position) == (name, float(index))


def test_new_message_flag_life_cycle(peer, subscriber):
    assert not subscriber.have_new_message("m1")
    send_ok(peer, subscriber, "m1", position=1.0)
    assert subscriber.have_new_message("m1") and subscriber.have_new_message("m1")
    first = subscriber.current_message("m1")
    assert not subscriber.have_new_message("m1")
    again = subscriber.current_message("m1")
    assert (again.source, again.position, again.timestamp) == (first.source, 1.0, 1)
    send_ok(peer, subscriber, "m1", position=2.0)
    assert subscriber.current_message("m1").position == 2.0


def test_returned_copies_do_not_change_with_later_arrivals(peer, subscriber):
    send_ok(peer, subscriber, "m1", position=1.0, timestamp=100)
    kept = subscriber.current_message("m1")
    send_ok(peer, subscriber, "m1", position=2.0, timestamp=50)
    newer = subscriber.current_message("m1")
    assert (kept.position, kept.timestamp) == (1.0, 100)
    # The newer arrival replaces the stored one even with an older timestamp member.
    assert (newer.position, newer.timestamp) == (2.0, 50)


def test_age_grows_until_the_next_arrival(peer, subscriber):
    send_ok(peer, subscriber, "m1")
    first = subscriber.message_latency_ns("m1")
    assert poll(lambda: subscriber.message_latency_ns("m1") > first + 20_000_000)
    subscriber.current_message("m1")
    grown = subscriber.message_latency_ns("m1")
    assert grown > first + 20_000_000
    send_ok(peer, subscriber, "m1")
    assert subscriber.message_latency_ns("m1") < grown


def test_responses_of_an_xcdr2_writer_are_kept(peer, subscriber):
    """A writer of XCDR2 (another implementation's default for appendable types) matches."""
    assert repeat_until(
        lambda: peer.respond("PVCStateResponse", xcdr2=True, source="m1", timestamp=3,
                             status="OK", position=4.5, velocity=-1.0),
        lambda: subscriber.have_new_message("m1"))
    response = subscriber.current_message("m1")
    assert (response.source, response.timestamp, response.position, response.velocity) == \
        ("m1", 3, 4.5, -1.0)


def test_unknown_device(subscriber):
    assert not subscriber.have_new_message("nobody")
    response = subscriber.current_message("nobody")
    assert (response.source, response.status, response.timestamp, response.position) == \
        ("", "", 0, 0.0)
    # No arrival: the age counts from the epoch, as wall-clock nanoseconds.
    assert abs(subscriber.message_latency_ns("nobody") - time.time_ns()) < 10**9 * 60
