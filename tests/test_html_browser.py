"""The HTML report in a real browser: Debian's chromium, driven headless by
playwright, opens the pages that the report writes and uses them as a person
would: group links, filter chips, the search, "Expand all", the schema
cells with their tooltips. Every page must load and be used without a
single console error, and what it shows must agree with what the same map
reports through its Python methods.

The pages under test: the Bookshelf demo of examples/ after its suite (once
run in-process, so the map is at hand, and once as scripts/demo.sh runs
it), a description full of markup-breaking texts, and the OpenAI
description (288 operations, some 64,000 schema lines), on which the search
must stay under 200 ms from the last keystroke to the filtered rows on
screen."""

import importlib.util
import inspect
import json
import statistics
import subprocess
import sys
import threading
from contextlib import contextmanager
from pathlib import Path
from types import SimpleNamespace
from urllib.parse import quote

import pytest

CHROMIUM = Path("/usr/bin/chromium")
if not CHROMIUM.exists():
    pytest.skip(
        "Debian's chromium is not installed at /usr/bin/chromium (scripts/setup.sh installs it)",
        allow_module_level=True,
    )
try:
    from playwright import sync_api
except ImportError:
    pytest.skip("playwright is not installed (pip install -r requirements-dev.txt)", allow_module_level=True)

import requests  # noqa: E402
from werkzeug.serving import make_server  # noqa: E402

from varnitel import CoverageMap, CoverageWarning  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"
OPENAI = ROOT / "tests" / "data" / "openapi" / "openai.openapi3.json"
SEARCH_BUDGET_MS = 200


# --- the browser and its pages ------------------------------------------------


@pytest.fixture(scope="module")
def browser():
    with sync_api.sync_playwright() as p:
        launched = p.chromium.launch(executable_path=str(CHROMIUM), args=["--no-sandbox"])
        yield launched
        launched.close()


@contextmanager
def opened(browser, report: Path, address_suffix: str = "", width: int = 1280, permissions=()):
    """The report opened in a fresh page; fails when the page logged an
    error or threw while it was in use."""
    errors = []
    page = browser.new_page(viewport={"width": width, "height": 900}, permissions=list(permissions))
    page.on("console", lambda m: errors.append(f"console: {m.text}") if m.type == "error" else None)
    page.on("pageerror", lambda e: errors.append(f"exception: {e}"))
    page.on("dialog", lambda d: (errors.append(f"dialog: {d.message}"), d.dismiss()))
    # The web-font style sheet is the page's only outside reference and there
    # is no network here: it is answered empty, as if the font service had
    # nothing, so a failed load does not stand for an error of the page.
    page.route(
        lambda url: url.startswith(("http:", "https:")),
        lambda route: route.fulfill(status=200, content_type="text/css", body=""),
    )
    try:
        page.goto(report.resolve().as_uri() + address_suffix)
        page.wait_for_load_state("load")
        yield page
        assert errors == []
    finally:
        page.close()


def visible_paths(page):
    """(method, path) of every row on screen, in page order: shown in the
    sense of the browser (inside no closed or hidden container) and with a
    box of some height."""
    return [
        tuple(row)
        for row in page.eval_on_selector_all(
            ".accordion",
            """rows => rows
                 .filter(r => r.checkVisibility({visibilityProperty: true}) && r.getBoundingClientRect().height > 0)
                 .map(r => [r.querySelector('.method').textContent, r.querySelector('.operation').getAttribute('data-search')])""",
        )
    ]


def all_rows(page):
    return page.eval_on_selector_all(
        ".accordion",
        """rows => rows.map(r => ({
             method: r.querySelector('.method').textContent,
             path: r.querySelector('.operation').getAttribute('data-search'),
             state: r.getAttribute('data-covered'),
             deprecated: r.getAttribute('data-deprecated') === 'true'}))""",
    )


def wait_for_search(page):
    """The search applies 150 ms after the last keystroke."""
    page.wait_for_timeout(300)


# --- the Bookshelf demo, run in-process ------------------------------------------


def load_module(name: str, path: Path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def bookshelf(tmp_path_factory):
    """The demo suite's test functions run against one map, each with the
    fixtures its conftest would give it: a fresh Flask application behind a
    tracked test client, or a tracked requests session against the one
    application served on 127.0.0.1. Returns the map and its HTML report."""
    app_module = load_module("varnitel_demo_bookshelf", EXAMPLES / "bookshelf.py")
    suite = load_module("varnitel_demo_suite", EXAMPLES / "tests" / "test_bookshelf.py")
    coverage = CoverageMap.from_path(str(EXAMPLES / "openapi.yaml"))
    server = make_server("127.0.0.1", 0, app_module.create_app(), threaded=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        live_server = f"http://127.0.0.1:{server.server_port}"
        with requests.Session() as session:
            coverage.requests.track_session(session)
            tests = [f for name, f in vars(suite).items() if name.startswith("test_") and callable(f)]
            for test in tests:
                available = {
                    "client": lambda: coverage.flask.track_client(app_module.create_app().test_client()),
                    "session": lambda: session,
                    "live_server": lambda: live_server,
                }
                test(**{name: available[name]() for name in inspect.signature(test).parameters})
    finally:
        server.shutdown()
    report = tmp_path_factory.mktemp("bookshelf") / "coverage.html"
    coverage.save_html_report(output_file=str(report), title="Bookshelf API")
    return coverage, report


def test_groups_open_from_their_links(browser, bookshelf):
    _, report = bookshelf
    with opened(browser, report) as page:
        keys = page.eval_on_selector_all("details.group", "gs => gs.map(g => g.dataset.group)")
        assert keys == ["books", "health", "reviews"]
        page.evaluate("document.querySelectorAll('details.group').forEach(g => g.open = false)")
        assert not page.locator(".accordion").first.is_visible()
        # A link to a group (its own "#" anchor, as a person would copy it).
        page.evaluate("location.hash = '#group-reviews'")
        page.wait_for_function("document.getElementById('group-reviews').open")
        assert page.eval_on_selector_all("details.group", "gs => gs.map(g => g.open)") == [False, False, True]
        assert visible_paths(page) == [("GET", "/api/books/{bookId}/reviews"), ("POST", "/api/books/{bookId}/reviews")]
        page.click("#group-books > summary")
        assert page.locator("#group-books .accordion").first.is_visible()
        assert page.locator("#group-books > .anchor").get_attribute("href") == "#group-books"

    # Opened with the fragment in its address: the script opens the group at
    # start (here in a copy of the page whose groups start closed) and the
    # browser brings it into view.
    closed = report.with_name("closed-groups.html")
    text = report.read_text(encoding="utf-8")
    closed.write_text(text.replace('" open>\n<summary class="group-head', '">\n<summary class="group-head'), encoding="utf-8")
    with opened(browser, closed, "#group-reviews") as page:
        assert page.eval_on_selector_all("details.group", "gs => gs.map(g => g.open)") == [False, False, True]
        assert page.locator("#group-reviews").evaluate("g => g.getBoundingClientRect().top") < 900


def test_filter_chips_narrow_the_rows(browser, bookshelf):
    coverage, report = bookshelf
    with opened(browser, report) as page:
        rows = all_rows(page)
        assert len(rows) == coverage.statistic()["operations"]["total"] == 9
        by_state = {s: [(r["method"], r["path"]) for r in rows if r["state"] == s] for s in ("covered", "partial", "uncovered")}
        for state, members in by_state.items():
            assert page.locator(f".filter-chip.{state} .ct").inner_text() == str(len(members))
            assert page.locator(f".filter-chip.{state}").get_attribute("aria-pressed") == "true"
        assert by_state["covered"] and by_state["uncovered"]
        assert page.locator(".filter-chip.deprecated").count() == 0  # nothing deprecated here

        page.click(".filter-chip.covered")
        page.click(".filter-chip.partial")
        assert page.locator(".filter-chip.covered").get_attribute("aria-pressed") == "false"
        assert set(visible_paths(page)) == set(by_state["uncovered"])
        # Groups left without a visible row disappear with them: the health
        # check, the one operation of its group, is covered.
        hidden = page.eval_on_selector_all("details.group[data-empty]", "gs => gs.map(g => g.dataset.group)")
        assert set(hidden) == {"health"}
        assert not page.locator("#group-health > summary").is_visible()
        page.wait_for_function("location.search === '?filter=uncovered'")

        page.click(".filter-chip.uncovered")
        assert visible_paths(page) == []
        assert page.locator("#empty-state").is_visible()
        assert page.locator("#empty-state-title").inner_text() == "Nothing to show"
        assert page.locator("#empty-state-msg").inner_text() == "Turn on at least one filter to see operations."

        for state in ("covered", "partial", "uncovered"):
            page.click(f".filter-chip.{state}")
        assert len(visible_paths(page)) == 9
        assert not page.locator("#empty-state").is_visible()
        page.wait_for_function("location.search === ''")  # the default leaves the address clean

    # The address sets the chips at start.
    with opened(browser, report, "?filter=uncovered") as page:
        assert set(visible_paths(page)) == set(by_state["uncovered"])
        pressed = page.eval_on_selector_all(".filter-chip", "cs => cs.map(c => c.getAttribute('aria-pressed'))")
        assert pressed == ["false", "false", "true"]


def test_search_narrows_the_rows(browser, bookshelf):
    _, report = bookshelf
    with opened(browser, report) as page:
        search = page.locator("#search-input")
        search.press_sequentially("REVIEWS")  # any case
        wait_for_search(page)
        assert visible_paths(page) == [("GET", "/api/books/{bookId}/reviews"), ("POST", "/api/books/{bookId}/reviews")]
        assert page.eval_on_selector_all("details.group[data-empty]", "gs => gs.map(g => g.dataset.group)") == [
            "books",
            "health",
        ]
        assert page.locator(".search-bar").evaluate("b => b.classList.contains('has-value')")
        # The search combines with the chips (neither reviews operation has
        # every keyword covered).
        page.click(".filter-chip.uncovered")
        page.click(".filter-chip.partial")
        assert visible_paths(page) == []
        assert page.locator("#empty-state-title").inner_text() == "No operations match"
        assert page.locator("#empty-state-msg").inner_text() == "Try clearing the search or enabling more filters."
        page.click(".filter-chip.uncovered")
        page.click(".filter-chip.partial")

        search.fill("/api/books/{bookId}")
        wait_for_search(page)
        assert [p for _, p in visible_paths(page)] == [
            "/api/books/{bookId}",
            "/api/books/{bookId}",
            "/api/books/{bookId}",
            "/api/books/{bookId}/reviews",
            "/api/books/{bookId}/reviews",
        ]

        search.fill("no such operation")
        wait_for_search(page)
        assert visible_paths(page) == []
        assert page.locator("#empty-state").is_visible()

        # Clearing applies at once and gives the input the focus back.
        page.click(".clear-btn")
        assert len(visible_paths(page)) == 9
        assert not page.locator("#empty-state").is_visible()
        assert not page.locator(".clear-btn").is_visible()
        assert page.evaluate("document.activeElement.id") == "search-input"


def test_expand_all_opens_and_closes_every_row(browser, bookshelf):
    _, report = bookshelf
    shown = "cs => cs.map(c => getComputedStyle(c).display !== 'none')"
    with opened(browser, report) as page:
        assert page.eval_on_selector_all(".accordion-content", shown) == [False] * 9
        page.click("#toggle-all")
        assert page.locator("#toggle-text").inner_text() == "Collapse all"
        assert page.locator("#toggle-icon").evaluate("i => i.classList.contains('rotated')")
        assert page.eval_on_selector_all(".accordion > input[type=checkbox]", "cs => cs.map(c => c.checked)") == [True] * 9
        assert page.eval_on_selector_all(".accordion-content", shown) == [True] * 9
        assert page.locator(".sv-row").first.is_visible()
        page.click("#toggle-all")
        assert page.locator("#toggle-text").inner_text() == "Expand all"
        assert not page.locator("#toggle-icon").evaluate("i => i.classList.contains('rotated')")
        assert page.eval_on_selector_all(".accordion-content", shown) == [False] * 9
        # One row opens on its own, without script, from its label.
        page.locator(".accordion-header").nth(1).click()
        assert page.eval_on_selector_all(".accordion-content", shown) == [False, True] + [False] * 7


# The lines of every schema viewer with the JSON Pointer of each line in its
# schema, read back from the printed text: a viewer of a component
# ("ic" header or a listed component) starts at that component.
READ_SCHEMA_LINES = """(container) => {
  const out = [];
  const locations = {'Path Parameters': 'path', 'Query Parameters': 'query', 'Headers': 'header',
                     'Cookies': 'cookie', 'Form Parameters': 'form_data', 'Body': 'body'};
  const escape = key => key.replace(/~/g, '~0').replace(/\\//g, '~1');
  function readLines(table, prefix, where) {
    const stack = [];
    for (const row of table.querySelectorAll(':scope > .sc > .sv-row')) {
      let text = row.querySelector('.cl').textContent.trim();
      let key = null;
      if (text.startsWith('"')) {
        let end = 1;
        while (text[end] !== '"') end += text[end] === '\\\\' ? 2 : 1;
        key = JSON.parse(text.slice(0, end + 1));
        text = text.slice(end + 1).replace(/^:\\s*/, '');
      }
      let pointer;
      const closing = text.startsWith('}') || text.startsWith(']');
      if (closing) {
        pointer = stack.pop().pointer;
      } else {
        const top = stack[stack.length - 1];
        pointer = !top ? prefix : top.array ? top.pointer + '/' + (top.index++) : top.pointer + '/' + escape(key);
        if (text === '{' || text === '[') stack.push({pointer, array: text === '[', index: 0});
      }
      const cells = row.querySelectorAll('.cell');
      out.push(Object.assign({}, where, {
        pointer, closing, text: row.querySelector('.cl').textContent,
        rowClass: row.className.replace('sv-row', '').trim(),
        valid: cells[0].className.replace(/cell v ?/, ''), validText: cells[0].textContent,
        invalid: cells[1].className.replace(/cell i ?/, ''), invalidText: cells[1].textContent}));
    }
  }
  for (const row of document.querySelectorAll('.accordion')) {
    const where = {method: row.querySelector('.method').textContent,
                   path: row.querySelector('.operation').getAttribute('data-search')};
    let location = null;
    let item = null;
    for (const part of row.querySelector('.op-detail').children) {
      if (part.classList.contains('op-section')) {
        location = locations[part.firstElementChild.textContent];
      } else if (part.classList.contains('op-item')) {
        item = Object.assign({}, where, {location, parameter: part.querySelector('.op-item-name').textContent,
                                         meta: part.querySelector('.op-item-meta').textContent});
      } else if (item && location) {
        const own = part.matches('.ic') ? part : part.querySelector(':scope > .ic');
        if (part.matches('.sv')) readLines(part, '', item);
        if (own) readLines(own.querySelector(':scope > .sv'), container + '/' + own.querySelector('.ic-n').textContent, item);
        if (part.matches('.with-components-schema')) readLines(part.querySelector(':scope > .sv'), '', item);
        for (const c of part.querySelectorAll('.ref-component'))
          readLines(c.querySelector('.ref-component-content > .sv'),
                    container + '/' + c.querySelector('.ref-component-name').textContent, item);
        item = null;
      }
    }
  }
  return out;
}"""


def expected_cells(satisfiability, valid, invalid):
    """The valid and the invalid cell of a keyword's line, as class and text."""
    def cell(count, applicable):
        if not applicable:
            return ("na", "n/a")
        return ("hit", str(count)) if count > 0 else ("miss", "0")

    return cell(valid, satisfiability != "Negative"), cell(invalid, satisfiability != "Positive")


def test_schema_cells_show_the_recorded_outcomes(browser, bookshelf):
    coverage, report = bookshelf
    with opened(browser, report) as page:
        page.click("#toggle-all")
        lines = page.evaluate(READ_SCHEMA_LINES, "/components/schemas")
        assert len(lines) > 100
        by_pointer = {}
        for line in lines:
            if line["closing"]:
                continue
            key = (line["method"], line["path"], line["location"], line["parameter"], line["pointer"])
            assert key not in by_pointer, key
            by_pointer[key] = line

        # Every keyword without full coverage stands on its line with the
        # cells its counts and satisfiability give.
        uncovered = coverage.uncovered_keywords()
        assert len(uncovered) > 20
        for k in uncovered:
            line = by_pointer[(k["method"], k["path"], k["location"], k["parameter"], k["schema_path"])]
            valid = 0 if k["state"] in ("miss", "needs_valid") else 1
            invalid = 0 if k["state"] in ("miss", "needs_invalid") else 1
            (v_class, v_text), (i_class, i_text) = expected_cells(k["satisfiability"], valid, invalid)
            assert (line["valid"], line["invalid"]) == (v_class, i_class), (k, line)
            if v_class != "hit":
                assert line["validText"] == v_text
            if i_class != "hit":
                assert line["invalidText"] == i_text
            assert line["rowClass"] in ("l-n", "l-p"), line

        # The keyword rows of each operation's report agree as well, counts
        # included, and the figure beside each parameter of a called
        # operation matches the parameter's report.
        for row in coverage.operation_reports():
            for parameter in row.get("parameters", []):
                where = (row["method"], row["path"], parameter["location"], parameter.get("name", parameter.get("media_type")))
                for keyword in parameter.get("keywords", []):
                    line = by_pointer[where + (keyword["schema_path"],)]
                    for side in ("valid", "invalid"):
                        if side in keyword and line[side] != "na":
                            assert line[side + "Text"] == str(keyword[side]), (keyword, line)
                mine = [line for line in lines if (line["method"], line["path"], line["location"], line["parameter"]) == where]
                assert mine, where
                figure = parameter["coverage"]
                if row["hits"] == 0:
                    assert mine[0]["meta"] == "no coverage data"
                elif figure["total"] == 0:
                    assert mine[0]["meta"] == "no keywords"
                else:
                    covered, total = (int(n) for n in mine[0]["meta"].split(" / "))
                    assert total == figure["total"], where
                    assert figure["covered"] <= covered <= figure["covered"] + figure["partial"], where

        # Tooltips are made on the first hover.
        cell = page.locator(".sv-row .cell.v.miss").first
        assert cell.get_attribute("data-tip") is None
        cell.hover()
        assert cell.get_attribute("data-tip") == "Valid never tested"
        na = page.locator(".sv-row .cell.i.na").first
        na.hover()
        assert na.get_attribute("data-tip") == "Invalid not applicable for this keyword"


def card(page, title):
    body = page.locator(".mc", has=page.locator(".mc-title", has_text=title))
    return {
        "big": body.locator(".big").inner_text().replace("\n", ""),
        "sub": body.locator(".sub").inner_text(),
        "pct": body.get_attribute("style"),
    }


def cells_for(seen, total, noun, empty):
    """The big figure and the small line of a card for seen of total."""
    if total == 0:
        return "—", "not declared"
    if seen == 0:
        return "0%", empty
    if seen == total:
        return "100%", f"{seen} of {total} {noun}"
    tenths = int(seen * 100 / total * 10)
    return f"{tenths // 10}.{tenths % 10}%", f"{seen} of {total} {noun}"


def test_page_counts_match_the_statistic(browser, bookshelf):
    coverage, report = bookshelf
    numbers = coverage.statistic()
    reports = {(r["method"], r["path"]): r for r in coverage.operation_reports()}
    with opened(browser, report) as page:
        for title, dimension, noun, empty in (
            ("Operations", "operations", "called", "no operations called"),
            ("Responses", "responses", "received", "no responses recorded"),
        ):
            seen, total = numbers[dimension]["seen"], numbers[dimension]["total"]
            big, sub = cells_for(seen, total, noun, empty)
            shown = card(page, title)
            assert shown["big"] == big
            assert shown["sub"] == sub
            assert float(shown["pct"].removeprefix("--pct: ")) == seen * 100 / total
        assert numbers["operations"]["seen"] == 7 and numbers["operations"]["total"] == 9

        # Per row: the state and counts its operation's report implies, and
        # the responses it received.
        page.click("#toggle-all")
        received_total = 0
        for row in page.locator(".accordion").all():
            method = row.locator(".method").text_content()
            path = row.locator(".operation").get_attribute("data-search")
            r = reports[(method, path)]
            keywords = r["coverage"]["keywords"]
            if r["errors"]:
                state = "uncovered"
            elif r["hits"] == 0:
                state = "partial" if any(w["type"] == "shadowed" for w in r.get("warnings", [])) else "uncovered"
            elif keywords["total"] == 0 or keywords["covered"] == keywords["total"]:
                state = "covered"
            else:
                state = "partial" if keywords["covered"] > 0 else "uncovered"
            assert row.get_attribute("data-covered") == state, (method, path)
            stats = row.locator(".stat-stack .n").all_text_contents()
            assert stats == [str(len(r.get("parameters", []))), str(keywords["total"])], (method, path)
            responses = r.get("responses", [])
            received = sum(1 for x in responses if x["hits"] > 0)
            received_total += received
            heading = "Responses" if r["hits"] > 0 else "Expected Responses"
            meta = row.locator(".op-section", has=page.locator(f"span:text-is('{heading}')")).locator(".op-section-meta b")
            assert meta.text_content() == f"{received} of {len(responses)}", (method, path)
            for response in responses if r["hits"] > 0 else []:
                code_row = row.locator(".op-resp-row:not(.undocumented)", has=page.locator(f".code:text-is('{response['status']}')"))
                assert code_row.locator(".hits").text_content() == str(response["hits"])
        assert received_total == numbers["responses"]["seen"]


def test_the_demo_writes_coverage_html(browser, tmp_path):
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(EXAMPLES / "tests")],
        capture_output=True,
        text=True,
        timeout=300,
        cwd=tmp_path,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    report = tmp_path / "coverage.html"
    assert f"Reports written to {tmp_path}: coverage.html, coverage.json, coverage.md" in run.stdout
    assert f"Open the HTML report: {report.as_uri()}" in run.stdout
    summary = json.loads((tmp_path / "coverage.json").read_text())["summary"]
    with opened(browser, report) as page:
        assert page.title() == "Bookshelf API"
        operations = summary["operations"]
        assert card(page, "Operations")["sub"] == f"{operations['covered']} of {operations['total']} called"
        responses = summary["responses"]
        assert card(page, "Responses")["sub"] == f"{responses['covered']} of {responses['total']} received"
        assert page.locator(".accordion").count() == operations["total"]

    # The screenshot script takes its picture of the same page.
    picture = tmp_path / "coverage.png"
    shot = subprocess.run(
        [sys.executable, str(ROOT / "scripts" / "screenshot_report.py"), "--html", str(report), "--open", "2", "-o", str(picture)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert shot.returncode == 0, shot.stdout + shot.stderr
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


# --- texts that try to break out of the markup ----------------------------------

PAYLOAD = "<script>alert(1)</script>\"'&\"><img src=x onerror=alert(2)>' onmouseover='alert(3)"
QUIET = "<b>&\"'<i> onfocus='alert(4)"  # no slash: it goes into paths, names and pointers too
# A literal path segment that requests can reach: the URL parser would
# percent-encode a space, "<" or a double quote.
CALLED = "/calls/&'onfocus='alert(5)/{id}"


# What a component name can hold and still be named by a "$ref": a
# reference is a URI, whose fragment has no room for "<", ">", '"' or a
# space (the validator refuses such a reference).
NAMEABLE = "&'onfocus='alert(6)"


def hostile_document():
    component = "Pet" + NAMEABLE
    owner = "Owner" + NAMEABLE
    responses = {"200": {"description": PAYLOAD}, "default": {"description": PAYLOAD}}
    return {
        "openapi": "3.0.3",
        "info": {"title": PAYLOAD, "version": "1"},
        "paths": {
            "/pets/" + QUIET + "/{id}": {
                "get": {
                    "tags": [PAYLOAD],
                    "parameters": [
                        {"name": "id", "in": "path", "required": True, "schema": {"type": "string"}},
                        {"name": QUIET, "in": "query", "schema": {"type": "string", "example": PAYLOAD}},
                    ],
                    "responses": responses,
                }
            },
            CALLED: {
                "post": {
                    "tags": [PAYLOAD],
                    "parameters": [
                        {"name": "id", "in": "path", "required": True, "schema": {"type": "string"}},
                        {"name": QUIET, "in": "query", "schema": {"type": "string", "example": PAYLOAD, "enum": [PAYLOAD]}},
                        {"name": "X-" + QUIET.replace(" ", ""), "in": "header", "schema": {"type": "string"}},
                    ],
                    "requestBody": {
                        "content": {
                            "application/json": {"schema": {"$ref": "#/components/schemas/" + component}},
                            "text/plain; x=\"" + QUIET.replace('"', "") + "\"": {"schema": {"type": "string"}},
                        }
                    },
                    "responses": {"200": {"description": PAYLOAD}},
                }
            },
        },
        "components": {
            "schemas": {
                component: {
                    "type": "object",
                    "description": PAYLOAD,
                    "properties": {
                        PAYLOAD: {"type": "string", "default": PAYLOAD},
                        "owner": {"$ref": "#/components/schemas/" + owner},
                    },
                },
                owner: {"type": "object", "required": ["name"], "properties": {"name": {"type": "string", "example": PAYLOAD}}},
            }
        },
    }


def test_hostile_description_stays_inert(browser, tmp_path):
    coverage = CoverageMap.from_dict(hostile_document())
    uncalled = "/pets/" + QUIET + "/{id}"
    coverage.record_error("GET", uncalled, PAYLOAD + "\nsecond line")
    url = "http://api.test" + CALLED.replace("{id}", "7") + "?" + quote(QUIET, safe="") + "=" + quote(PAYLOAD, safe="")
    request = SimpleNamespace(
        method="POST", url=url, headers={"Content-Type": "application/json"}, body=json.dumps({PAYLOAD: PAYLOAD}).encode()
    )
    response = SimpleNamespace(status_code=418, elapsed=0.25, body=b"{}", headers={"Content-Type": "application/json"})
    coverage.record(request, response)
    assert coverage.operation_report("POST", CALLED)["hits"] == 1

    report = tmp_path / "hostile.html"
    coverage.save_report(output_file=str(report), title=PAYLOAD, show_suggestions=True)
    with opened(browser, report, permissions=["clipboard-read", "clipboard-write"]) as page:
        page.click("#toggle-all")
        page.evaluate("document.querySelectorAll('details').forEach(d => d.open = true)")
        # Hover and focus everything, where a smuggled handler would fire.
        for element in page.locator(".accordion :is(span, a, summary, b, pre)").all()[:600]:
            element.dispatch_event("mouseover")
            element.dispatch_event("focus")
        page.wait_for_timeout(100)  # a handler that fired would show as a dialog: an error of the page

        found = page.evaluate(
            """() => ({
                 scripts: document.scripts.length,
                 images: document.images.length,
                 strays: document.querySelectorAll('i, b:not(.op-section-meta b, .op-examples-group-head b, #empty-state-title)').length,
                 handlers: [...document.querySelectorAll('*')].flatMap(e => [...e.attributes].map(a => a.name))
                             .filter(n => n.startsWith('on')),
                 title: document.title,
                 logotype: document.querySelector('.logotype').textContent,
                 groups: [...document.querySelectorAll('.group-name')].map(g => g.textContent),
                 anchor: document.querySelector('.anchor').getAttribute('aria-label'),
                 paths: [...document.querySelectorAll('.operation')].map(o => [o.getAttribute('data-search'), o.title, o.textContent]),
                 errors: [...document.querySelector('.op-errors').childNodes]
                           .map(n => n.nodeName === 'BR' ? '\\n' : n.textContent).join(''),
                 descriptions: [...document.querySelectorAll('.op-resp-row .desc')].map(d => [d.textContent, d.title]),
                 undocumented: [...document.querySelectorAll('.op-resp-row.undocumented .code')].map(c => c.textContent),
                 items: [...document.querySelectorAll('.op-item-name')].map(n => n.textContent),
                 examples: [...document.querySelectorAll('.op-example .value')].map(v => [v.textContent, v.title]),
                 links: [...document.querySelectorAll('.ref-link')].map(a => [a.getAttribute('href'), a.textContent]),
                 components: [...document.querySelectorAll('.ref-component')].map(c => c.id),
                 schemaText: [...document.querySelectorAll('.cl')].map(c => c.textContent).join('\\n'),
               })"""
        )
        assert found["scripts"] == 1
        assert found["images"] == 0
        assert found["strays"] == 0
        assert found["handlers"] == []
        assert found["title"] == found["logotype"] == PAYLOAD
        assert found["groups"] == [PAYLOAD]
        assert found["anchor"] == "Link to " + PAYLOAD
        assert found["paths"] == [[CALLED, CALLED, CALLED], [uncalled, uncalled, uncalled]]
        assert found["errors"] == PAYLOAD + "\nsecond line"
        # The called operation's response and its undocumented 418 (a code
        # without a reason phrase), then the other's expected response.
        assert found["descriptions"] == [[PAYLOAD, PAYLOAD], ["", ""], [PAYLOAD, PAYLOAD]]
        assert found["undocumented"] == ["418"]
        header = "X-" + QUIET.replace(" ", "")
        body = "text/plain; x=\"" + QUIET.replace('"', "") + "\""
        assert {QUIET, header, "application/json", body} <= set(found["items"])
        # The query example and the body's default and example, as JSON in text and title.
        assert found["examples"] == [[json.dumps(PAYLOAD), json.dumps(PAYLOAD)]] * 3
        assert json.dumps(PAYLOAD)[1:-1] in found["schemaText"]
        # The link to the second component reaches it, and a click opens it
        # with everything around it.
        owner = "Owner" + NAMEABLE
        assert found["links"] == [["#" + found["components"][0], json.dumps("#/components/schemas/" + owner)[1:-1]]]
        assert found["components"][0].endswith("-ref-" + owner)
        page.evaluate("document.querySelectorAll('details.ref-component, details.ref-components-section').forEach(d => d.open = false)")
        page.locator(".ref-link").first.click()
        target = page.locator(".ref-component").first
        assert target.evaluate("d => d.open && d.closest('.ref-components-section').open")
        assert page.evaluate("decodeURIComponent(location.hash.slice(1))") == found["components"][0]

        # The suggestions: a long one opens and closes, and a copy button
        # puts its whole value on the clipboard.
        container = page.locator(".suggestion-value-container", has=page.locator(".suggestion-expand")).first
        expand = container.locator(".suggestion-expand")
        assert not container.locator(".suggestion-value-full").is_visible()
        expand.click()
        assert expand.text_content() == "Show less"
        assert container.locator(".suggestion-value-full").is_visible()
        assert not container.locator(".suggestion-value-wrapper").is_visible()
        expand.click()
        assert expand.text_content() == "Show more"
        assert not container.locator(".suggestion-value-full").is_visible()
        copy = container.locator(".suggestion-copy")
        copy.click()
        page.wait_for_function("b => b.classList.contains('copied')", arg=copy.element_handle())
        assert page.evaluate("navigator.clipboard.readText()") == copy.get_attribute("data-value")
        assert json.loads(copy.get_attribute("data-value"))["user"]["role"] == "administrator"

        # The search finds rows by their hostile paths.
        page.locator("#search-input").fill(QUIET.upper())
        wait_for_search(page)
        assert visible_paths(page) == [("GET", uncalled)]
        page.locator("#search-input").fill("&'ONFOCUS")
        wait_for_search(page)
        assert visible_paths(page) == [("POST", CALLED)]


# --- a large description ------------------------------------------------------------

# Times, in the page, from the last keystroke of a query to the rows being
# filtered and to the next frame drawn after that.
MEASURE_SEARCH = """() => {
  const t = window.__search = {generation: 0};
  document.getElementById('search-input').addEventListener('input', () => {
    t.generation += 1;
    t.keystroke = performance.now();
    t.filtered = t.painted = undefined;
  }, true);
  const observer = new MutationObserver(() => {
    if (t.filtered !== undefined) return;
    const generation = t.generation;
    t.filtered = performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      if (generation === t.generation) t.painted = performance.now();
    }, 0));
  });
  for (const row of document.querySelectorAll('.accordion'))
    observer.observe(row, {attributes: true, attributeFilter: ['data-search-hide']});
}"""


@pytest.mark.skipif(not OPENAI.exists(), reason=f"{OPENAI} is not there")
def test_search_on_a_large_page_is_fast(browser, tmp_path):
    with pytest.warns(CoverageWarning):  # the description's known build issues
        coverage = CoverageMap.from_path(str(OPENAI))
    report = tmp_path / "openai.html"
    coverage.save_html_report(output_file=str(report))
    total = coverage.statistic()["operations"]["total"]
    assert total == 288
    with opened(browser, report) as page:
        assert page.locator(".accordion").count() == total
        assert page.evaluate("document.querySelectorAll('.sv-row').length") > 60000
        rows = all_rows(page)
        page.evaluate(MEASURE_SEARCH)
        timings = []
        for query in ("files", "fine_tuning/jobs", "assistants", "zzz-nothing"):
            # The best of three: a pause of a loaded machine is no slowness
            # of the page, which shows in every one.
            samples = []
            for _ in range(3):
                search = page.locator("#search-input")
                search.fill("")
                wait_for_search(page)
                search.press_sequentially(query)
                page.wait_for_function(
                    "q => document.getElementById('search-input').value === q && window.__search.painted !== undefined",
                    arg=query,
                    timeout=10000,
                )
                t = page.evaluate("window.__search")
                samples.append((t["filtered"] - t["keystroke"], t["painted"] - t["keystroke"]))
            timings.append((query, min(f for f, _ in samples), min(p for _, p in samples)))
            # Deprecated rows stay hidden while their chip is off.
            expected = [(r["method"], r["path"]) for r in rows if query in r["path"].lower() and not r["deprecated"]]
            assert visible_paths(page) == expected
            assert (len(expected) == 0) == page.locator("#empty-state").is_visible()
        print("search on 288 operations, ms from the last keystroke (filtered, drawn):", timings)
        for query, filtered, painted in timings:
            assert 150 <= filtered < SEARCH_BUDGET_MS, (query, filtered)  # the 150 ms debounce included
        assert statistics.median(painted for _, _, painted in timings) < SEARCH_BUDGET_MS, timings
