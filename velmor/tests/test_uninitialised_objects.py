"""Objects made with Cls.__new__(Cls) and never initialised: every method and property of
each of the 37 classes raises TypeError, and so does handing such an object to another
class. Each case runs in a child interpreter, so a crash fails that case alone."""
import pytest

import libvelmor_py311 as velmor
from child_python import run_python
from message_table import NOT_CONSTRUCTED, OPERATIONS
from private_netns import requires_private_netns

CLASSES = sorted(name for name, value in vars(velmor).items() if isinstance(value, type))

# Well-formed arguments for the methods that take some, so that only `self` is wrong.
ARGUMENTS = {"publish": "[request]", "current_message": "['m1']", "have_new_message": "['m1']",
             "message_latency_ns": "['m1']"}

# A request of each operation built from the table: "m1" and plain values by kind.
REQUEST_CODE = f"""
    import libvelmor_py311 as velmor
    PLAIN = {{"str": "m1", "bool": True, "f32": 1.5, "i32": 2}}
    def request_of(operation):
        name = operation + "Request"
        members = dict((op, request) for op, request, _ in {OPERATIONS!r})[operation]
        hidden = {NOT_CONSTRUCTED!r}.get(name, set())
        return getattr(velmor, name)(*(PLAIN[kind] for member, kind in members
                                       if member not in hidden))
    def refused(call):
        try:
            call()
        except TypeError as error:
            return "not initialised" in str(error)
        return False
"""


def test_the_module_has_37_classes():
    assert len(CLASSES) == 37


@pytest.mark.parametrize("class_name", CLASSES)
def test_every_method_and_property_of_an_uninitialised_object_raises(class_name):
    result = run_python(REQUEST_CODE + f"""
    cls = velmor.{class_name}
    operation = "{class_name}".split("Request")[0].split("Response")[0]
    request = request_of(operation) if "{class_name}".endswith("Publisher") else None
    blank = cls.__new__(cls)
    checked = []
    for name, member in vars(cls).items():
        if name in ("__init__", "__doc__", "__module__"):
            continue
        if isinstance(member, property):
            assert refused(lambda: getattr(blank, name)), name
        else:
            arguments = eval({ARGUMENTS!r}.get(name, "[]"))
            assert refused(lambda: getattr(blank, name)(*arguments)), name
        checked.append(name)
    print(" ".join(sorted(checked)))
    """)
    assert result.returncode == 0, result.stderr
    checked = result.stdout.split()
    expected = {name for name, member in vars(getattr(velmor, class_name)).items()
                if isinstance(member, property) or callable(member)} - {"__init__"}
    assert set(checked) == expected and checked


@requires_private_netns
def test_uninitialised_objects_are_refused_as_arguments():
    result = run_python(REQUEST_CODE + f"""
    context = velmor.Context()
    for operation, _, _ in {OPERATIONS!r}:
        publisher = getattr(velmor, operation + "RequestPublisher")(
            context, "uninitialised_arguments/" + operation, False, 0)
        request_class = getattr(velmor, operation + "Request")
        assert refused(lambda: publisher.publish(request_class.__new__(request_class))), operation
        assert publisher.publish(request_of(operation))
        for kind in ("RequestPublisher", "ResponseSubscriber"):
            make = getattr(velmor, operation + kind)
            assert refused(lambda: make(velmor.Context.__new__(velmor.Context), "t", False, 0))
    print("survived")
    """)
    assert (result.returncode, result.stdout.splitlines()[-1:]) == (0, ["survived"]), result.stderr
