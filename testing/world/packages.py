"""The demo product's packages (world.py --packages DIR) and the runtime
document that offers them.

The CDN serves the files PACKAGES of DIR at /packages/NAME, and answers the
static runtime document at /packages/xml/ANY.xml; the service answers the
same document to its tenant "products" at /products/rest/v2/downloader/runtime/.

The static document's name, APP_CHANNEL.xml, may ask for more than the
product and its dependent: CHANNEL is words joined by "-" (configure-installer
--with-runtime/--with-companion writes them). "runtime" offers the
prerequisite runtime (netfx_minver 4.5 and netfxlite_url, on the CDN's HTTPS
port), "runtimeX_Y" the
same with minimum X.Y; "companion" adds the companion to the bound products
as a ForkInstall dependent.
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
RUNTIME = {"file": "runtime-setup", "id": "9876", "minver": "4.5"}
COMPANION = {"file": "lumo-setup", "name": "Halvern Lumo Center", "exe": "LumoCenter",
             "id": "10819"}
PACKAGES = (MAIN["file"], BOUND["file"], RUNTIME["file"], COMPANION["file"])
SERVICE_TENANT = "products"
KEY_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def offers(name):
    """What the document named `name` offers beyond the product and its
    dependent: (runtime minimum version or None, companion or not)."""
    stem = name[:-4] if name.endswith(".xml") else name
    channel = stem.split("_", 1)[1] if "_" in stem else ""
    minver, companion = None, False
    for word in channel.split("-"):
        if word == "companion":
            companion = True
        elif word.startswith("runtime"):
            minver = word[len("runtime"):].replace("_", ".") or RUNTIME["minver"]
    return minver, companion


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
    def _bind_keys(p, product=BOUND):
        return {"ProductID": product["id"], "ProductName": product["name"],
                "ProductExe": product["exe"], "Url_Down": p["url"], "Url_Downx64": p["url"],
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

    def _extras(self, name, address, base, runtime, items):
        """Adds what the document's name asks for (see offers). The runtime
        package comes without a digest, so its address is the CDN's HTTPS
        one: only a verified connection vouches for it."""
        minver, companion = offers(name)
        https = (self.cdn_port or {}).get("https")
        secure = "https://%s:%d/packages/" % (address, https) if https else base
        extra = self._offer(RUNTIME, secure) if minver else None
        if runtime is not None and extra is not None:
            runtime["netfx_minver"] = minver
            runtime["netfxlite_url"] = extra["url"]
        extra = self._offer(COMPANION, base) if companion else None
        if extra is not None:
            items.append(dict(self._bind_keys(extra, COMPANION), ForkInstall="1"))

    def document(self, scheme, address, name=""):
        """The runtime document named `name` as bytes, its package addresses
        on the CDN at `address`; None when no CDN port is known."""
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
        items = [] if bind is None else [bind]
        self._extras(name, address, base, runtime, items)
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<hvrp>", "  <downloader>"]
        if runtime is not None:
            lines.append("    <runtime>")
            lines += ["      <%s>%s</%s>" % (k, escape(v), k) for k, v in runtime.items()]
            lines.append("    </runtime>")
        lines.append("    <bind>")
        for item in items:
            lines.append("      <item>")
            lines += ["        <%s>%s</%s>" % (k, escape(v), k) for k, v in item.items()]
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
