"""Default answers of the service for the reports paths (see service.py):
log and ticket uploads, the log whitelist and report, support tickets, the
product series and the retention offer ("recovery"). The paths come after
the tenant and a base name (/TENANT/BASE/v1/...), so any base name works.

The support tickets show in `world.py reported` (ticket_lines). An upload
answers with what arrived, so that tests read it back from the journal: "data" holds "file_name", "url", "size" (bytes of the part
"file") and "sha256" (its hex digest). The decoded files are also kept per
tenant in UPLOADS.
"""

import email.parser
import email.policy
import hashlib
import json
import threading

import world_server

UPLOAD_PATHS = ("/v1/product/downloader/upload-log-file", "/v1/crm/ticket/file/upload")
TICKET_PATH = "/v1/support/tickets"
JSON_PATHS = ("/v1/product/logs/whitelist", "/v1/product/logs/report", TICKET_PATH,
              "/v1/product/series")
RECOVERY_PATH = "/v1/product/downloader/recovery"

# tenant -> [(file name, bytes)], the latest KEPT_UPLOADS in the order received.
UPLOADS = {}
KEPT_UPLOADS = 64
_uploads_lock = threading.Lock()


def _json(h, value):
    world_server.send(h, 200, json.dumps(value, separators=(",", ":")),
                      [("Content-Type", "application/json"), ("Connection", "close")])
    h.close_connection = True


def _file_part(h, body):
    """(file name, bytes) of the form part named "file", or None."""
    content_type = h.headers.get("Content-Type") or ""
    if not content_type.startswith("multipart/form-data"):
        return None
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return None
    for part in message.iter_parts():
        if part.get_param("name", header="content-disposition") == "file":
            return part.get_filename() or "", part.get_payload(decode=True) or b""
    return None


def _upload(role, h, tenant, body):
    if not role._authorised(h, tenant):
        return _json(h, {"code": 401, "msg": "unauthorized", "data": None})
    found = _file_part(h, body)
    if found is None:
        return _json(h, {"code": 400, "msg": "no file", "data": None})
    name, data = found
    with _uploads_lock:
        kept = UPLOADS.setdefault(tenant, [])
        kept.append((name, data))
        del kept[:-KEPT_UPLOADS]
    _json(h, {"code": 0, "msg": "success",
              "data": {"file_name": name, "url": "https://files.invalid/" + name,
                       "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}})


def _json_post(role, h, tenant, body):
    if not role._authorised(h, tenant):
        return _json(h, {"code": 401, "msg": "unauthorized", "data": None})
    try:
        json.loads(body)
    except ValueError:
        return _json(h, {"code": 400, "msg": "bad json", "data": None})
    _json(h, {"code": 0, "msg": "success", "data": None})


def _apply(role, h, tenant, body):
    if not role._authorised(h, tenant):
        return _json(h, {"code": 401, "msg": "unauthorized", "data": None})
    try:
        request = json.loads(body)
    except ValueError:
        request = None
    if not isinstance(request, dict) or not isinstance(request.get("email"), str):
        return _json(h, {"code": 400, "msg": "no email", "data": None})
    _json(h, {"code": 0, "msg": "success", "data": None})


def ticket_lines(journal):
    """One line per support ticket in a journal (a list of its entries): its
    title, contact, attachments and the first line of its contents."""
    lines = []
    for entry in journal:
        if entry.get("method") != "POST" or not entry.get("path", "").endswith(TICKET_PATH):
            continue
        try:
            ticket = json.loads(entry.get("body") or "")
        except ValueError:
            ticket = None
        if not isinstance(ticket, dict):
            lines.append("ticket: not a JSON object")
            continue
        kind = ticket.get("contact_type", "-")
        contents = str(ticket.get("contents", "")).splitlines() or [""]
        lines.append("ticket: title=%s %s=%s attachments=%d contents=%s" % (
            ticket.get("title", "-"), kind, ticket.get(kind, "-"),
            len(ticket.get("attachment") or []), contents[0]))
    return lines


def answer(role, h, tenant, path, query, body):
    if h.command == "POST" and path.endswith(UPLOAD_PATHS):
        _upload(role, h, tenant, body)
        return True
    if h.command == "POST" and path.endswith(JSON_PATHS):
        _json_post(role, h, tenant, body)
        return True
    if h.command == "GET" and path.endswith(RECOVERY_PATH):
        if not role._authorised(h, tenant):
            _json(h, {"code": 401, "msg": "unauthorized", "data": None})
        else:
            _json(h, {"code": 0, "msg": "success", "data": None})
        return True
    _, found, rest = path.rpartition(RECOVERY_PATH + "/")
    if h.command == "POST" and found and rest.endswith("/apply") and rest[:-6].isdigit():
        _apply(role, h, tenant, body)
        return True
    return False
