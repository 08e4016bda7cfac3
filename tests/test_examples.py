"""The demo's suite (examples/) passes with Varnitel attached and writes
its reports."""

import json
import subprocess
import sys
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


def test_bookshelf_suite_runs_with_varnitel_attached(tmp_path):
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(EXAMPLES / "tests")],
        capture_output=True,
        text=True,
        timeout=120,
        cwd=tmp_path,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    assert "through the Flask test client, 3 through a requests session" in run.stdout
    assert "Operations called: 7 of 9" in run.stdout
    assert "\nTOTAL " in run.stdout and "Uncovered Parameters:\nDELETE /api/books/{bookId}:\n" in run.stdout
    assert "Schema keywords covered: " in run.stdout
    report = json.loads((tmp_path / "coverage.json").read_text())
    assert report["summary"]["operations"]["covered"] == 7
    # The suite sends valid and invalid values: keywords are covered, and
    # every response of the application conforms to the description.
    summary = report["summary"]
    assert summary["keywords"]["covered"] > 0
    assert summary["response_keywords"]["reached"] > 0 and summary["response_keywords"]["violated"] == 0
    assert (tmp_path / "coverage.md").read_text(encoding="utf-8").startswith("<!-- varnitel-coverage-report -->\n")
