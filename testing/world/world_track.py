"""Default answers of the service for the track paths (see service.py).

POST /TENANT/rest/v2/downloader/track?client_sign=S takes one track record
(a JSON object) and answers {"code":0}; the request is in the tenant's
journal like every other.
"""

import json

import world_server

TRACK_PATH = "/rest/v2/downloader/track"
SUMMARY_MEMBERS = ("product_id", "closetype", "downstate", "installstate", "crash")


def answer(role, h, tenant, path, query, body):
    if path != TRACK_PATH or h.command != "POST":
        return False
    world_server.send(h, 200, json.dumps({"code": 0}, separators=(",", ":")),
                      [("Content-Type", "application/json"), ("Connection", "close")])
    h.close_connection = True
    return True


def track_lines(journal):
    """One line per track record in a journal (a list of its entries):
    product_id, closetype, downstate, installstate, crash and the number of
    members; a body that is not a JSON object is shown as such."""
    lines = []
    for entry in journal:
        if entry.get("path") != TRACK_PATH or entry.get("method") != "POST":
            continue
        try:
            record = json.loads(entry.get("body") or "")
        except ValueError:
            record = None
        if not isinstance(record, dict):
            lines.append("track: not a JSON object (%d bytes)" % len(entry.get("body") or ""))
            continue
        fields = ["%s=%s" % (name, record.get(name, "-")) for name in SUMMARY_MEMBERS]
        lines.append("track: %s members=%d" % (" ".join(fields), len(record)))
    return lines
