"""The Bookshelf API of openapi.yaml as a Flask application.

    python3 examples/bookshelf.py      # serves it on http://127.0.0.1:8000/api
"""

import itertools

from flask import Flask, jsonify, request

SEED = [
    {"title": "The Left Hand of Darkness", "author": "Ursula K. Le Guin", "year": 1969, "tags": ["sf"]},
    {"title": "Invisible Cities", "author": "Italo Calvino", "year": 1972, "tags": []},
    {"title": "The Dispossessed", "author": "Ursula K. Le Guin", "year": 1974, "tags": ["sf", "utopia"]},
]


def _invalid_book(body):
    if not isinstance(body, dict):
        return "the body must be an object"
    for field in ("title", "author"):
        if not isinstance(body.get(field), str) or not body[field]:
            return f"{field} is required"
    unknown = set(body) - {"title", "author", "year", "tags"}
    if unknown:
        return f"unknown fields: {', '.join(sorted(unknown))}"
    if "year" in body and not (isinstance(body["year"], int) and 1450 <= body["year"] <= 2100):
        return "year must be an integer from 1450 to 2100"
    return None


def create_app():
    app = Flask("bookshelf")
    books = {}
    reviews = {}
    ids = itertools.count(1)
    review_ids = itertools.count(1)
    for book in SEED:
        book_id = next(ids)
        books[book_id] = {"id": book_id, **book}
        reviews[book_id] = []

    def not_found():
        return jsonify(message="no such book"), 404

    @app.get("/api/books")
    def list_books():
        limit = request.args.get("limit", 20, type=int)
        author = request.args.get("author")
        found = [b for b in books.values() if author is None or b["author"] == author]
        return jsonify(found[:limit])

    @app.post("/api/books")
    def create_book():
        body = request.get_json(silent=True)
        problem = _invalid_book(body)
        if problem:
            return jsonify(message=problem), 422
        book_id = next(ids)
        books[book_id] = {"id": book_id, **body}
        reviews[book_id] = []
        return jsonify(books[book_id]), 201

    @app.get("/api/books/<int:book_id>")
    def get_book(book_id):
        return jsonify(books[book_id]) if book_id in books else not_found()

    @app.put("/api/books/<int:book_id>")
    def update_book(book_id):
        if book_id not in books:
            return not_found()
        body = request.get_json(silent=True)
        problem = _invalid_book(body)
        if problem:
            return jsonify(message=problem), 422
        books[book_id] = {"id": book_id, **body}
        return jsonify(books[book_id])

    @app.delete("/api/books/<int:book_id>")
    def delete_book(book_id):
        if books.pop(book_id, None) is None:
            return not_found()
        reviews.pop(book_id, None)
        return "", 204

    @app.get("/api/books/<int:book_id>/reviews")
    def list_reviews(book_id):
        return jsonify(reviews[book_id]) if book_id in books else not_found()

    @app.post("/api/books/<int:book_id>/reviews")
    def add_review(book_id):
        if book_id not in books:
            return not_found()
        body = request.get_json(silent=True) or {}
        rating = body.get("rating")
        if not isinstance(rating, int) or not 1 <= rating <= 5:
            return jsonify(message="rating must be an integer from 1 to 5"), 422
        review = {"id": next(review_ids), **body}
        reviews[book_id].append(review)
        return jsonify(review), 201

    @app.get("/api/authors")
    def list_authors():
        return jsonify(sorted({b["author"] for b in books.values()}))

    @app.get("/api/health")
    def health():
        return jsonify(status="ok")

    return app


if __name__ == "__main__":
    create_app().run(host="127.0.0.1", port=8000)
