"""Coverage of HTTP APIs described by OpenAPI, measured from a test suite's traffic."""

from varnitel_community import CoverageMap, CoverageWarning

__all__ = ["CoverageMap", "CoverageWarning"]
