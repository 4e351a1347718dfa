"""Building contexts, publishers and subscribers: match waits, refused arguments and the
cases that used to end the process (run in a child interpreter)."""
import re
import time

import pytest

import libvelmor_py311 as velmor
from child_python import run_python
from message_table import OPERATIONS
from peer import Peer, repeat_until, unique_prefix
from private_netns import requires_private_netns

pytestmark = requires_private_netns

NULLPTR = "pybind11::init(): factory function returned nullptr"
ENTITY_CLASSES = [op + "RequestPublisher" for op, _, _ in OPERATIONS] + \
                 [op + "ResponseSubscriber" for op, _, _ in OPERATIONS]
ADDRESS = "0x[0-9a-f]+"


@pytest.mark.parametrize("class_name", ["PVCStateRequestPublisher", "PVCStateResponseSubscriber"])
def test_wait_for_match_without_peer_times_out(context, capfd, class_name):
    topic = unique_prefix("lonely") + "PVCState/x"
    started = time.monotonic()
    with pytest.raises(TypeError, match=re.escape(NULLPTR)):
        getattr(velmor, class_name)(context, topic, True, 300)
    assert time.monotonic() - started >= 0.25
    assert capfd.readouterr().out == \
        f"Timeout for found matched publication with 300 ms, topic_name = {topic}\n"


@pytest.mark.parametrize("timeout_ms", [0, -5])
@pytest.mark.parametrize("class_name", ["PVCStateRequestPublisher", "PVCStateResponseSubscriber"])
def test_timeouts_zero_and_negative_do_not_wait(context, capfd, class_name, timeout_ms):
    started = time.monotonic()
    with pytest.raises(TypeError, match=re.escape(NULLPTR)):
        getattr(velmor, class_name)(context, unique_prefix("now") + "x", True, timeout_ms)
    assert time.monotonic() - started < 2
    assert f"with {timeout_ms} ms" in capfd.readouterr().out


@pytest.mark.parametrize("class_name, direction", [
    ("PVCStateRequestPublisher", "request"), ("PVCStateResponseSubscriber", "response")])
def test_wait_for_match_returns_when_the_peer_matches(peer, context, class_name, direction):
    started = time.monotonic()
    getattr(velmor, class_name)(context, peer.topic("PVCState", direction), True, 30000)
    assert time.monotonic() - started < 15


@pytest.mark.parametrize("class_name", ENTITY_CLASSES)
def test_construction_without_wait_needs_no_peer(context, class_name):
    entity = getattr(velmor, class_name)(context, unique_prefix("free") + "x", False, 1000)
    assert re.fullmatch(f"<{class_name} this={ADDRESS}>", repr(entity))
    assert repr(entity) == repr(entity)


@pytest.mark.parametrize("arguments", [
    lambda c: (c, "t"),
    lambda c: (c, "t", False, 0, 1),
    lambda c: ("not a context", "t", False, 0),
    lambda c: (c, 5, False, 0),
    lambda c: (c, "t", False, 1.5),
    lambda c: (c, "t", False, 2**31),
    lambda c: (c, "t", "no", 0),
], ids=["too-few", "too-many", "context-type", "topic-type", "float-timeout", "timeout-range",
        "str-for-bool"])
def test_arguments_that_cannot_be_converted(context, arguments):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        velmor.PVCStateResponseSubscriber(*arguments(context))


def test_keywords_are_refused(context):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        velmor.PVCStateRequestPublisher(context, topic_name="t", wait_for_match=False,
                                        timeout_ms=0)


def test_publish_takes_only_its_own_request(context):
    publisher = velmor.PVCStateRequestPublisher(context, unique_prefix("pub") + "x", False, 0)
    assert publisher.publish(velmor.PVCStateRequest("m1", True, True, True)) is True
    for wrong in (velmor.SystemStateRequest("m1"), velmor.PVCStateResponse("m", 0, "OK", 0, 0, 0),
                  None):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            publisher.publish(wrong)


def test_context_domains_and_text_form():
    first, second, seventh, by_keyword = (velmor.Context(), velmor.Context(), velmor.Context(7),
                                          velmor.Context(domain=7))
    assert re.fullmatch(f"<Context this={ADDRESS}>", repr(first))
    assert len({repr(first), repr(second), repr(seventh), repr(by_keyword)}) == 4


def test_domains_refused_without_ending_the_process():
    result = run_python(f"""
        import libvelmor_py311 as velmor
        for domain in (233, 1000, -1):
            try:
                velmor.Context(domain)
            except TypeError as error:
                assert str(error) == {NULLPTR!r}, error
            else:
                raise AssertionError(domain)
        for domain in (None, 1.0, "0", 2**31):
            try:
                velmor.Context(domain)
            except TypeError as error:
                assert "incompatible constructor arguments" in str(error)
            else:
                raise AssertionError(domain)
        velmor.Context(232)
        print("survived")
    """)
    assert (result.returncode, result.stdout.splitlines()[-1:]) == (0, ["survived"]), result.stderr


def loaded_fastdds_version():
    with open("/proc/self/maps") as maps:
        found = re.search(r"libfastdds\.so\.(\d+)\.(\d+)\.(\d+)\n", maps.read())
    return tuple(int(part) for part in found.groups()) if found else None


def loses_samples(version):
    """The releases whose shared memory loses samples, built with statistics as Debian ships
    them."""
    return version is not None and (version[:2] == (3, 0) or (3, 1, 0) <= version < (3, 1, 3)
                                    or version == (3, 2, 0))


LOSES_SAMPLES = loses_samples(loaded_fastdds_version())


@pytest.mark.skipif(not LOSES_SAMPLES, reason="the running release keeps shared memory")
@pytest.mark.parametrize("value, line", [
    ("udpv4", "Ignored FASTDDS_BUILTIN_TRANSPORTS [udpv4]: not a value Fast DDS accepts"),
    ("SHM", "Kept the chosen transports with shared memory: Fast DDS {version} loses samples "
            "through it (fixed in 3.1.3 and 3.2.1)"),
    ("UDPv4", None),
], ids=["refused", "with_shared_memory", "accepted"])
def test_contexts_tell_once_how_they_took_the_transport_variable(value, line):
    result = run_python("""
        import libvelmor_py311 as velmor
        contexts = [velmor.Context(), velmor.Context(7)]
        print("made", len(contexts))
    """, FASTDDS_BUILTIN_TRANSPORTS=value)
    version = ".".join(map(str, loaded_fastdds_version()))
    expected = ([line.format(version=version)] if line else []) + ["made 2"]
    assert (result.returncode, result.stdout.splitlines()) == (0, expected), result.stderr


def test_none_context_is_refused_by_every_class():
    result = run_python(f"""
        import libvelmor_py311 as velmor
        for name in {ENTITY_CLASSES!r}:
            try:
                getattr(velmor, name)(None, "none_context_topic", False, 0)
            except TypeError as error:
                assert str(error) == {NULLPTR!r}, error
            else:
                raise AssertionError(name)
        print("survived")
    """)
    assert (result.returncode, result.stdout.splitlines()[-1:]) == (0, ["survived"]), result.stderr


def test_two_types_on_one_topic_name_are_refused():
    topic = unique_prefix("mixed") + "shared"
    result = run_python(f"""
        import libvelmor_py311 as velmor
        context = velmor.Context()
        kept = velmor.PVCStateRequestPublisher(context, {topic!r}, False, 0)
        for make in (velmor.SystemStateRequestPublisher, velmor.PVCStateResponseSubscriber):
            try:
                make(context, {topic!r}, False, 0)
            except TypeError as error:
                assert str(error) == {NULLPTR!r}, error
            else:
                raise AssertionError(make)
        # The same name with the same type, and another type in another context, still work.
        velmor.PVCStateRequestPublisher(context, {topic!r}, False, 0)
        velmor.SystemStateRequestPublisher(velmor.Context(), {topic!r}, False, 0)
        print("survived")
    """)
    assert (result.returncode, result.stdout.splitlines()[-1:]) == (0, ["survived"]), result.stderr


def test_topic_names_that_could_never_match_are_refused(context):
    suffix = "PVCState/response"
    prefix = unique_prefix("long")
    peer = Peer(prefix + "p" * (251 - len(prefix) - len(suffix)))
    try:
        topic = peer.topic("PVCState", "response")
        assert len(topic) == 251
        # The longest name still matches: the wait ends in a working subscriber.
        subscriber = velmor.PVCStateResponseSubscriber(context, topic, True, 10000)
        for class_name in ("PVCStateResponseSubscriber", "PVCStateRequestPublisher"):
            with pytest.raises(TypeError, match=re.escape(NULLPTR)):
                getattr(velmor, class_name)(context, topic + "x", False, 0)
        del subscriber
    finally:
        peer.close()


@pytest.mark.parametrize("topic", ["", "\0", "rt/nul\0tail"], ids=["empty", "nul", "nul-inside"])
@pytest.mark.parametrize("class_name", ["PVCStateRequestPublisher", "PVCStateResponseSubscriber"])
def test_topic_names_empty_or_holding_nul_are_refused(context, class_name, topic):
    # On the wire a name is cut at its NUL: "rt/nul\0tail" would be the topic "rt/nul".
    with pytest.raises(TypeError, match=re.escape(NULLPTR)):
        getattr(velmor, class_name)(context, topic, False, 0)


def test_entities_outlive_their_context(peer):
    context = velmor.Context()
    publisher = velmor.PVCStateRequestPublisher(context, peer.topic("PVCState", "request"), True,
                                                10000)
    del context
    request = velmor.PVCStateRequest("after-del", True, False, False)
    assert repeat_until(lambda: publisher.publish(request),
                        lambda: peer.received("PVCStateRequest", "after-del"))
