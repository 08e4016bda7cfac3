#!/usr/bin/env python3
"""Takes a picture of the HTML coverage report, for a person to look at.

    scripts/screenshot_report.py                      # runs the demo suite, writes coverage.png
    scripts/screenshot_report.py --open 2 -o rows.png # the demo report with its first two rows open
    scripts/screenshot_report.py --html report.html   # any report already written

Without --html it runs the Bookshelf suite of examples/ in a temporary
directory (the installed package must be current: scripts/demo.sh or
pip install .) and photographs the coverage.html that the run writes.
The page is shown by Debian's chromium (/usr/bin/chromium) through
playwright, headless, at a desktop width, with the whole page in the PNG.
Messages that the page logs as errors are printed, and make the exit
status 1.
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CHROMIUM = Path("/usr/bin/chromium")


def run_demo(directory: Path) -> Path:
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(ROOT / "examples" / "tests")],
        cwd=directory,
        capture_output=True,
        text=True,
        timeout=300,
    )
    report = directory / "coverage.html"
    if run.returncode != 0 or not report.exists():
        sys.exit(f"the demo suite failed:\n{run.stdout}\n{run.stderr}")
    return report


def screenshot(report: Path, output: Path, width: int, open_rows: int, expand_all: bool) -> list[str]:
    from playwright.sync_api import sync_playwright

    errors: list[str] = []
    with sync_playwright() as p:
        browser = p.chromium.launch(executable_path=str(CHROMIUM), args=["--no-sandbox"])
        try:
            page = browser.new_page(viewport={"width": width, "height": 900})
            page.on("console", lambda m: errors.append(m.text) if m.type == "error" else None)
            page.on("pageerror", lambda e: errors.append(str(e)))
            # The web fonts are the only outside reference and there is no
            # network here: their style sheet is answered empty, so the page
            # shows its sans-serif fallback instead of logging a failed load.
            page.route(lambda url: url.startswith(("http:", "https:")), lambda route: route.fulfill(status=200, content_type="text/css", body=""))
            page.goto(report.resolve().as_uri())
            page.wait_for_load_state("load")
            if expand_all:
                page.click("#toggle-all")
            else:
                for label in page.locator(".accordion-header").all()[:open_rows]:
                    label.click()
            page.screenshot(path=str(output), full_page=True, animations="disabled")
        finally:
            browser.close()
    return errors


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--html", type=Path, help="a report to photograph instead of the demo's")
    parser.add_argument("-o", "--output", type=Path, default=Path("coverage.png"), help="the PNG (coverage.png)")
    parser.add_argument("--width", type=int, default=1280, help="viewport width in pixels (1280)")
    parser.add_argument("--open", type=int, default=0, metavar="N", help="open the first N operation rows")
    parser.add_argument("--expand-all", action="store_true", help="press Expand all before the picture")
    args = parser.parse_args()

    if not CHROMIUM.exists():
        sys.exit(f"{CHROMIUM} is missing: apt-get install chromium (scripts/setup.sh installs it)")
    try:
        import playwright  # noqa: F401
    except ImportError:
        sys.exit("playwright is missing: pip install -r requirements-dev.txt")

    with tempfile.TemporaryDirectory() as scratch:
        report = args.html if args.html else run_demo(Path(scratch))
        errors = screenshot(report, args.output, args.width, args.open, args.expand_all)
    print(f"Screenshot of {report if args.html else 'the demo report'} written to {args.output.resolve()}")
    for message in errors:
        print(f"page error: {message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
