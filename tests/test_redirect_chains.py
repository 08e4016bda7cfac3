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


urlpatterns = [path(hop[1:], django_hop, {"at": hop}) for hop in REDIRECTS]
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
