"""Default answers of the service for the analytics paths (see service.py).

  /sa, /sa2 (any base before them)    POST, form body data_list=...&gzip=1:
                                      200 when data_list is the percent-
                                      encoded base64 of a gzip JSON array
                                      of objects, 400 otherwise
  /api/v1/prodweb/trk                 GET: {"code":0,"data":"<id>"}
"""

import base64
import binascii
import json
import urllib.parse
import zlib

import world_server

COLLECTOR_PATHS = ("/sa", "/sa2")
TRACKING_PATH = "/api/v1/prodweb/trk"
TRACKING_ID = "world-tracking-id"


def _send_json(h, status, value):
    world_server.send(h, status, json.dumps(value, separators=(",", ":")),
                      [("Content-Type", "application/json"), ("Connection", "close")])
    h.close_connection = True


def decode_batch(body):
    """The records of a collector request body; ValueError when it is not a
    batch of the analytics client."""
    if isinstance(body, bytes):
        body = body.decode("ascii")
    form = urllib.parse.parse_qs(body, keep_blank_values=True, strict_parsing=True)
    if form.get("gzip") != ["1"] or len(form.get("data_list", [])) != 1:
        raise ValueError("not a gzip batch form")
    try:
        packed = base64.b64decode(form["data_list"][0], validate=True)
        text = zlib.decompress(packed, 16 + zlib.MAX_WBITS)
    except (binascii.Error, zlib.error) as error:
        raise ValueError(str(error)) from error
    records = json.loads(text)
    if not isinstance(records, list) or not all(isinstance(r, dict) for r in records):
        raise ValueError("not a JSON array of objects")
    return records


def _compact(value):
    if isinstance(value, (dict, list)):
        return json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


# Sent with every event; event_lines leaves them out unless asked.
SUPER_PROPERTIES = frozenset((
    "$lib", "$lib_version", "tid", "ostype", "osbit", "os_version", "oslang", "oszone",
    "downloader_ver", "scene_code", "exe_name", "clipboard_param", "track_id", "downloader_lang",
    "downloader_url", "package_size", "auto_install", "pid", "pver", "psource", "pbrand", "plang",
    "pname"))


def event_lines(journal, with_super=False):
    """One line per analytics event of a tenant's journal, in order:
    "event  key=value ..." with the event's own properties (and the super
    properties too with `with_super`)."""
    lines = []
    for entry in journal:
        if entry.get("method") != "POST" or not entry.get("path", "").endswith(COLLECTOR_PATHS):
            continue
        try:
            records = decode_batch(entry.get("body", ""))
        except (ValueError, UnicodeError):
            continue
        for record in records:
            properties = record.get("properties") or {}
            if not with_super:
                properties = {k: v for k, v in properties.items() if k not in SUPER_PROPERTIES}
            pairs = " ".join("%s=%s" % (k, _compact(v)) for k, v in sorted(properties.items()))
            lines.append(("%s  %s" % (record.get("event", "?"), pairs)).rstrip())
    return lines


def answer(role, h, tenant, path, query, body):
    if h.command == "POST" and path.endswith(COLLECTOR_PATHS):
        try:
            decode_batch(body)
        except (ValueError, UnicodeError):
            _send_json(h, 400, {"code": 400, "msg": "bad batch"})
            return True
        _send_json(h, 200, {"code": 0})
        return True
    if h.command == "GET" and path.endswith(TRACKING_PATH):
        _send_json(h, 200, {"code": 0, "msg": "success", "data": TRACKING_ID})
        return True
    return False
