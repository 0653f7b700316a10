"""Default answers of the service for the reports paths (see service.py)."""


def answer(role, h, tenant, path, query, body):
    return False
