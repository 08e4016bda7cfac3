"""The demo's suite (examples/) passes with Varnitel attached."""

import subprocess
import sys
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


def test_bookshelf_suite_runs_with_varnitel_attached():
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(EXAMPLES / "tests")],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    assert "through the Flask test client, 3 through a requests session" in run.stdout
    assert "Operations called: 7 of 9" in run.stdout
