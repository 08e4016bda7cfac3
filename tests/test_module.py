import inspect

import pytest

import varnitel
import varnitel_community as native


def test_module_exports_the_map_and_its_warning_class():
    assert native.__all__ == ["CoverageMap", "CoverageWarning"]
    own = {name for name in vars(native) if not name.startswith("__")}
    assert own == {"CoverageMap", "CoverageWarning"}
    assert varnitel.CoverageMap is native.CoverageMap
    assert varnitel.CoverageWarning is native.CoverageWarning
    assert issubclass(varnitel.CoverageWarning, UserWarning)


def test_coverage_map_class_shape():
    cls = native.CoverageMap
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == "CoverageMap"
    assert cls.__doc__.startswith("Tracks API test coverage against an `OpenAPI` specification.\n\n")
    try:
        cls()
    except TypeError:
        pass
    else:  # pragma: no cover
        raise AssertionError("CoverageMap() must not be constructible directly")


def reached_classes():
    """Every class reachable without a client library's async machinery."""
    from types import SimpleNamespace

    import werkzeug.test

    m = native.CoverageMap.from_dict({"openapi": "3.0.3"})
    classes = {
        native.CoverageMap,
        type(m.requests),
        type(m.httpx),
        type(m.flask),
        type(m.django),
        type(m.requests.response_hook()),
        type(m.httpx.response_hook()),
        type(m.httpx.async_response_hook()),
        type(m.httpx.async_response_hook()(SimpleNamespace(request=None))),
    }
    client = m.flask.track_client(werkzeug.test.Client(lambda environ, start_response: []))
    classes.add(type(client.open))
    return {cls.__name__: cls for cls in classes}


def test_classes_report_builtins_and_their_signatures():
    classes = reached_classes()
    assert set(classes) == {
        "CoverageMap", "RequestsPlugin", "HttpxPlugin", "FlaskPlugin", "DjangoPlugin", "ResponseHook",
        "SyncResponseHook", "AsyncResponseHook", "AsyncResponseHookAwaitable", "MethodWrapper",
    }
    for name, cls in classes.items():
        assert (cls.__module__, cls.__qualname__) == ("builtins", name)
        assert not hasattr(native, name) or name == "CoverageMap"
    assert str(inspect.signature(classes["RequestsPlugin"])) == "(coverage)"
    assert str(inspect.signature(classes["AsyncResponseHookAwaitable"])) == "(coverage, request, response, result)"
    with pytest.raises(TypeError):
        classes["MethodWrapper"]()


@pytest.mark.parametrize(
    "method, signature",
    [
        ("from_dict", "(schema, *, base_path=None, location=None, buffering=None, replay=None)"),
        ("from_path", "(path, *, base_path=None, buffering=None)"),
        ("from_url", "(url, *, base_path=None, buffering=None)"),
        ("record", "($self, request, response, timestamp=None)"),
        ("record_error", "($self, method, path, message)"),
        ("record_quindlefox_interactions", "($self, method, path, interactions)"),
        ("drain_interactions", "($self)"),
        ("get_schema", "($self)"),
    ],
)
def test_method_signatures(method, signature):
    function = getattr(native.CoverageMap, method)
    if signature.startswith("($self"):
        assert function.__text_signature__ == signature
    else:
        assert str(inspect.signature(function)) == signature


def test_docstrings_follow_the_signature():
    assert native.CoverageMap.from_url.__doc__.startswith("Create a coverage map from an OpenAPI specification URL.")
    assert native.CoverageMap.drain_errors.__doc__ == (
        "Drain buffered operation errors as a list of dicts with keys: method (str),\n"
        "path (str), message (str). Empty if buffering was not enabled."
    )
    assert native.CoverageMap.requests.__doc__ == ""
