"""The demo product's packages (world.py --packages DIR) and the runtime
document that offers them.

The CDN serves the files PACKAGES of DIR at /packages/NAME, and answers the
static runtime document at /packages/xml/ANY.xml; the service answers the
same document to its tenant "products" at /products/rest/v2/downloader/runtime/.
The document is built when asked, from the files as they are then: the
version is the VERSION entry of a package's appended zip archive, the MD5
(upper-case hex) and size are the file's. Its package addresses lead to the
CDN on the world address (and scheme) the request came to.

Control path (on the CDN):
  /__world/runtime          POST {"KEY": VALUE, ..., "bind": {"KEY": VALUE}}:
                            keys of the runtime element, and of the bound
                            product's item, answered instead of the computed
                            ones; a null VALUE leaves the key out, "bind": null
                            leaves the whole bound product out (the 64-bit
                            keys, md5_64 say, are keys of their own).
                            Overrides accumulate until cleared. GET: the
                            overrides.
  /__world/runtime/clear    POST: every override goes
"""

import hashlib
import os
import re
import threading
import zipfile
from xml.sax.saxutils import escape

MAIN = {"file": "vantorix-setup", "name": "Vantorix", "exe": "Vantorix", "id": "5793"}
BOUND = {"file": "velmora-setup", "name": "Velmora", "exe": "Velmora", "id": "6021"}
PACKAGES = (MAIN["file"], BOUND["file"])
SERVICE_TENANT = "products"
KEY_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def package_version(path):
    """The VERSION entry of the zip archive appended to `path`; empty when
    there is none."""
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.read("VERSION").decode("utf-8", "replace").strip()
    except (OSError, KeyError, zipfile.BadZipFile):
        return ""


class Packages:
    def __init__(self, folder):
        self.folder = folder
        self.cdn_port = None  # scheme -> the CDN's port, set once it listens
        self._lock = threading.Lock()
        self._runtime = {}
        self._bind = {}
        self._no_bind = False
        self._facts = {}  # path -> ((size, mtime_ns, inode), facts)

    def path(self, name):
        """The file of package `name`, or None when it is not served."""
        if not self.folder or name not in PACKAGES:
            return None
        path = os.path.join(self.folder, name)
        return path if os.path.isfile(path) else None

    def _file_facts(self, path):
        """MD5, size and version of a package, computed again whenever the
        file changed."""
        st = os.stat(path)
        key = (st.st_size, st.st_mtime_ns, st.st_ino)
        with self._lock:
            cached = self._facts.get(path)
        if cached and cached[0] == key:
            return cached[1]
        digest = hashlib.md5()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        facts = {"md5": digest.hexdigest().upper(), "filesize": str(st.st_size),
                 "version": package_version(path)}
        with self._lock:
            self._facts[path] = (key, facts)
        return facts

    def _offer(self, package, base):
        """The facts of a package with its address under `base`; None when
        it is not served."""
        path = self.path(package["file"])
        if path is None:
            return None
        return dict(self._file_facts(path), url=base + package["file"])

    @staticmethod
    def _runtime_keys(p):
        return {"name": MAIN["name"], "version": p["version"], "process_name": MAIN["exe"],
                "download_url": p["url"], "md5": p["md5"], "history_md5_32": "",
                "download_url_x64": p["url"], "md5_64": p["md5"], "history_md5_64": "",
                "filesize": p["filesize"]}

    @staticmethod
    def _bind_keys(p):
        return {"ProductID": BOUND["id"], "ProductName": BOUND["name"],
                "ProductExe": BOUND["exe"], "Url_Down": p["url"], "Url_Downx64": p["url"],
                "md5": p["md5"], "md5_64": p["md5"], "filesize": p["filesize"],
                "ForceInstall": "true"}

    @staticmethod
    def _apply(keys, overrides):
        for key, value in overrides.items():
            if value is None:
                keys.pop(key, None)
            else:
                keys[key] = str(value)
        return keys

    def document(self, scheme, address):
        """The runtime document as bytes, its package addresses on the CDN at
        `address`; None when no CDN port is known."""
        port = (self.cdn_port or {}).get(scheme)
        if not port:
            return None
        base = "%s://%s:%d/packages/" % (scheme, address, port)
        main, bound = self._offer(MAIN, base), self._offer(BOUND, base)
        runtime = None if main is None else self._runtime_keys(main)
        bind = None if bound is None else self._bind_keys(bound)
        with self._lock:
            if runtime is not None:
                runtime = self._apply(runtime, self._runtime)
            if bind is not None:
                bind = None if self._no_bind else self._apply(bind, self._bind)
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<hvrp>", "  <downloader>"]
        if runtime is not None:
            lines.append("    <runtime>")
            lines += ["      <%s>%s</%s>" % (k, escape(v), k) for k, v in runtime.items()]
            lines.append("    </runtime>")
        lines.append("    <bind>")
        if bind is not None:
            lines.append("      <item>")
            lines += ["        <%s>%s</%s>" % (k, escape(v), k) for k, v in bind.items()]
            lines.append("      </item>")
        lines += ["    </bind>", "  </downloader>", "</hvrp>", ""]
        return "\n".join(lines).encode("utf-8")

    def override(self, changes):
        """Merges a POST /__world/runtime body into the overrides."""
        if not isinstance(changes, dict):
            raise ValueError("runtime overrides are a JSON object")
        for key in list(changes) + list(changes.get("bind") or {}):
            if not KEY_RE.match(key):
                raise ValueError("not an element name: " + key)
        with self._lock:
            for key, value in changes.items():
                if key != "bind":
                    self._runtime[key] = value
                elif value is None:
                    self._no_bind = True
                elif isinstance(value, dict):
                    self._bind.update(value)
                else:
                    raise ValueError("'bind' is an object or null")

    def overrides(self):
        with self._lock:
            answer = dict(self._runtime)
            answer["bind"] = None if self._no_bind else dict(self._bind)
            return answer

    def clear(self):
        with self._lock:
            self._runtime.clear()
            self._bind.clear()
            self._no_bind = False
