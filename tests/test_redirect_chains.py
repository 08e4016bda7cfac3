"""The same redirect chains followed by every tracked client: requests and
httpx against the loopback server, the Flask and Django test clients
against applications that answer each hop alike. Each hop counts once, at
its own operation, whichever client followed it."""

import asyncio

import flask
import httpx
import pytest
import requests
from django_site import routes, send  # configures Django: first

from django.http import HttpResponse, HttpResponseRedirect
from django.test import Client
from django.urls import path
from rest_framework.test import APIClient

from conftest import REDIRECTS, RedirectChain, coverage_counts
from varnitel import CoverageMap


def django_hop(request, at):
    status, headers, body = RedirectChain().answer(at)
    if "Location" in headers:  # Django follows only its redirect responses
        return HttpResponseRedirect(headers["Location"], body, status=status)
    return HttpResponse(body, status=status, headers=headers)


# Two paths that redirect to each other: the clients raise on the loop.
LOOP = {"/ping": "/pong", "/pong": "/ping"}
answered = []  # the paths the applications answered, in order


def django_loop(request, at):
    answered.append(at)
    return HttpResponseRedirect(LOOP[at])


urlpatterns = [path(hop[1:], django_hop, {"at": hop}) for hop in REDIRECTS]
urlpatterns += [path(at[1:], django_loop, {"at": at}) for at in LOOP]
use_routes = routes(__name__)


def flask_app():
    app = flask.Flask("chains")

    def hop():
        status, headers, body = RedirectChain().answer(flask.request.path)
        return flask.Response(body, status=status, headers=headers)

    for at in REDIRECTS:
        app.add_url_rule(at, at, hop)
    return app


def follow_with_requests(coverage, server, start):
    with requests.Session() as session:
        return coverage.requests.track_session(session).get(server + start).status_code


def follow_with_httpx(coverage, server, start):
    with httpx.Client(follow_redirects=True) as client:
        return coverage.httpx.track_client(client).get(server + start).status_code


def follow_with_httpx_async(coverage, server, start):
    async def follow():
        async with httpx.AsyncClient(follow_redirects=True) as client:
            return (await coverage.httpx.track_client(client).get(server + start)).status_code

    return asyncio.run(follow())


def follow_with_flask(coverage, server, start):
    client = coverage.flask.track_client(flask_app().test_client())
    return client.get(start, follow_redirects=True).status_code


def following_with_django(make):
    def follow(coverage, server, start):
        return send(coverage.django.track_client(make()), "get", start, follow=True).status_code

    return follow


# Django's AsyncClient cannot follow a 307 (it looks for a WSGI key in its
# ASGI request, untracked too); its redirects are counted in
# test_django_integration.py.
CLIENTS = {
    "requests": follow_with_requests,
    "httpx": follow_with_httpx,
    "httpx AsyncClient": follow_with_httpx_async,
    "Flask": follow_with_flask,
    "Django Client": following_with_django(Client),
    "DRF APIClient": following_with_django(APIClient),
}


@pytest.mark.parametrize("client", CLIENTS)
def test_every_client_counts_the_chain_as_record_does(redirect_chain, server, client):
    tracked = CoverageMap.from_dict(redirect_chain.description())
    for start in redirect_chain.starts:
        assert CLIENTS[client](tracked, server, start) == 200
    reference = CoverageMap.from_dict(redirect_chain.description())
    redirect_chain.record_directly(reference)
    assert coverage_counts(tracked) == coverage_counts(reference)


def flask_loop(coverage):
    app = flask.Flask("loop")

    def hop():
        answered.append(flask.request.path)
        return flask.redirect(LOOP[flask.request.path])

    for at in LOOP:
        app.add_url_rule(at, at, hop)
    return coverage.flask.track_client(app.test_client()).get("/ping", follow_redirects=True)


LOOPING = {
    "Flask": flask_loop,
    "Django Client": lambda coverage: send(coverage.django.track_client(Client()), "get", "/ping", follow=True),
}


@pytest.mark.parametrize("client", LOOPING)
def test_a_redirect_loop_counts_every_answer_the_application_gave(client):
    # The client raises on the answer that closes the loop: that answer
    # was given all the same, and counts.
    operation = {"get": {"responses": {"302": {"description": "On"}}}}
    description = {"openapi": "3.0.3", "info": {"title": "Loop", "version": "1"},
                   "paths": {at: operation for at in LOOP}}
    coverage = CoverageMap.from_dict(description)
    answered.clear()
    with pytest.raises(Exception, match="(?i)loop"):
        LOOPING[client](coverage)
    hits = {report["path"]: report["hits"] for report in coverage.operation_reports()}
    assert len(answered) > 2
    assert hits == {at: answered.count(at) for at in LOOP}
