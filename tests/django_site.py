"""Django and Django REST framework set up once per test process, with
minimal settings: each test module routes to its own views through
`routes(module_name)`."""

import asyncio
import inspect

import django
import pytest
from django.conf import settings
from django.test.utils import override_settings

if not settings.configured:
    settings.configure(
        ALLOWED_HOSTS=["testserver"],
        SECRET_KEY="varnitel-tests",
        MIDDLEWARE=[],
        INSTALLED_APPS=[],
        DATABASES={},
        # No user model without the auth application: views run anonymous.
        REST_FRAMEWORK={
            "DEFAULT_AUTHENTICATION_CLASSES": [],
            "DEFAULT_PERMISSION_CLASSES": [],
            "UNAUTHENTICATED_USER": None,
            "DEFAULT_RENDERER_CLASSES": ["rest_framework.renderers.JSONRenderer"],
        },
    )
    django.setup()


def routes(urlconf):
    """An autouse fixture that routes requests to the module `urlconf`."""

    @pytest.fixture(autouse=True)
    def fixture():
        with override_settings(ROOT_URLCONF=urlconf):
            yield

    return fixture


def send(client, method, *args, **kwargs):
    """Calls a client's method, awaiting it for an asynchronous client."""
    result = getattr(client, method)(*args, **kwargs)
    if not inspect.isawaitable(result):
        return result

    async def wait():
        return await result

    return asyncio.run(wait())
