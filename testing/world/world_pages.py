"""Default answers of the service for the web pages the installer shows
(see service.py), from the folder pages/ beside this file:

  GET /TENANT/pages/NAME.html   the page (banner.html, license.html,
                                whats-new.html)
  GET /TENANT/pages/event?kind=K&text=T
                                what a page reports (the banner's
                                HVAppInvoke call, the bridge's replies):
                                204, and the request is in the tenant's
                                journal like every other.
"""

import os
import re

import world_server

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
PAGE_NAME = re.compile(r"^[a-z][a-z0-9_-]*\.html$")
EVENT_PATH = "/pages/event"


def answer(role, h, tenant, path, query, body):
    if h.command not in ("GET", "HEAD") or not path.startswith("/pages/"):
        return False
    headers = [("Connection", "close"), ("Cache-Control", "no-store")]
    if path == EVENT_PATH:
        h.close_connection = True
        world_server.send(h, 204, b"", headers)
        return True
    name = path[len("/pages/"):]
    if not PAGE_NAME.match(name) or not os.path.isfile(os.path.join(PAGES, name)):
        return False
    with open(os.path.join(PAGES, name), "rb") as f:
        page = f.read()
    h.close_connection = True
    world_server.send(h, 200, page, [("Content-Type", "text/html; charset=utf-8")] + headers)
    return True
