import varnitel
import varnitel_community as native


def test_module_exports_only_coverage_map():
    assert native.__all__ == ["CoverageMap"]
    own = {name for name in vars(native) if not name.startswith("__")}
    assert own == {"CoverageMap"}
    assert varnitel.CoverageMap is native.CoverageMap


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
