"""Default answers of the service for the track paths (see service.py)."""


def answer(role, h, tenant, path, query, body):
    return False
