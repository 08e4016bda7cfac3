"""The Bookshelf suite: the Flask test client for most of the API, a
requests session against the served application for the rest."""


def test_list_books(client):
    response = client.get("/api/books?limit=2")
    assert response.status_code == 200
    assert [b["title"] for b in response.get_json()] == ["The Left Hand of Darkness", "Invisible Cities"]


def test_list_books_by_author(client):
    response = client.get("/api/books", query_string={"author": "Italo Calvino"})
    assert [b["id"] for b in response.get_json()] == [2]


def test_create_book(client):
    response = client.post("/api/books", json={"title": "Kindred", "author": "Octavia E. Butler", "year": 1979})
    assert response.status_code == 201
    assert response.get_json()["id"] == 4


def test_create_book_without_author(client):
    response = client.post("/api/books", json={"title": "Anonymous"})
    assert response.status_code == 422
    assert response.get_json() == {"message": "author is required"}


def test_create_book_with_a_year_out_of_range(client):
    # Checks the API's own validation; for Varnitel it is the invalid value
    # that covers the year's "maximum", which valid books alone never could.
    # The unknown member below is refused by "additionalProperties": false,
    # a schema of its own that the schema viewer counts on its line.
    response = client.post("/api/books", json={"title": "Later", "author": "Someone", "year": 2500})
    assert response.status_code == 422
    response = client.post("/api/books", json={"title": "Odd", "author": "Someone", "isbn": "0"})
    assert response.status_code == 422


def test_get_book(client):
    assert client.get("/api/books/3").get_json()["title"] == "The Dispossessed"


def test_get_missing_book(client):
    assert client.get("/api/books/99").status_code == 404


def test_update_book(client):
    response = client.put("/api/books/2", json={"title": "Le città invisibili", "author": "Italo Calvino"})
    assert response.status_code == 200
    assert client.get("/api/books/2").get_json()["title"] == "Le città invisibili"


def test_reviews(client):
    assert client.post("/api/books/1/reviews", json={"rating": 5, "text": "Cold and warm."}).status_code == 201
    assert client.post("/api/books/1/reviews", json={"rating": 9}).status_code == 422
    assert [r["rating"] for r in client.get("/api/books/1/reviews").get_json()] == [5]


def test_health_over_http(session, live_server):
    assert session.get(f"{live_server}/api/health").json() == {"status": "ok"}


def test_books_over_http(session, live_server):
    books = session.get(f"{live_server}/api/books", params={"limit": 1}).json()
    assert len(books) == 1
    book = session.get(f"{live_server}/api/books/{books[0]['id']}").json()
    assert book["author"] == "Ursula K. Le Guin"
