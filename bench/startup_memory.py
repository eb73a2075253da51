#!/usr/bin/env python3
"""Cold start and memory: Quillon against Chromium's app mode, same page, same run.

For each program, N times (alternating the two):
  * spawn it with a brand-new HOME / XDG dirs / profile (cold start),
  * time from spawn until a screenshot of the Xvfb root window shows a large
    block of the test page's colour (first paint),
  * wait a moment, then sum Pss (from /proc/PID/smaps_rollup) over the whole
    process tree,
  * terminate the tree (SIGTERM, then SIGKILL) and wait for it to go away.

Then print the medians and the Quillon/Chromium ratios.

Only the Python standard library is used, plus these commands: Xvfb and
xauth (Debian packages xvfb, xauth), chromium, and xwd (x11-apps) only with
--grab xwd. Run it by hand (see bench/README.md); it is not part of CI.
"""

import argparse
import http.server
import os
import secrets
import shlex
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The page is one flat colour that nothing else on screen uses.
PAGE_RGB = (0x3A, 0x7B, 0xD5)
PAGE_HTML = (
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\"><title>bench</title>\n"
    "<style>html,body{margin:0;height:100%%;background:#%02x%02x%02x}</style>\n"
    "</head><body></body></html>\n" % PAGE_RGB
).encode()

SCREEN = (1280, 1024, 24)
# Each spawned tree gets this variable (with a per-run value) so helpers that
# got re-parented away from the tree are still found, measured and killed.
MARKER = "QUILLON_BENCH_RUN"

# Chromium is measured twice. As it starts by default, with only what the
# measurement needs (its sandbox cannot run as root; the window is placed
# as Quillon's): that is what a user's app window costs. And with the
# background services that an app window does not need turned off, so that
# the comparison does not flatter Quillon.
CHROMIUM_FLAGS = [
    "--no-sandbox",
    "--window-size=960,640",
    "--window-position=0,45",
]
CHROMIUM_SERVICES_OFF = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
]


class BenchError(Exception):
    """Something did not start, paint or stop: abort with this message."""


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------
# The test page


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?", 1)[0] in ("/", "/index.html"):
            body, status, ctype = PAGE_HTML, 200, "text/html; charset=utf-8"
        else:
            body, status, ctype = b"", 404, "text/plain"
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_page_server():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


# --------------------------------------------------------------------------
# Xvfb


def free_display(first):
    for n in range(first, 400):
        if os.path.exists("/tmp/.X%d-lock" % n):
            continue
        if os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        return n
    raise BenchError("no free X display number between :%d and :399" % first)


class XvfbLost(BenchError):
    """Xvfb quit at start, most likely because its display got taken."""


class Xvfb:
    def __init__(self, workdir, timeout):
        self.authfile = os.path.join(workdir, "Xauthority")
        self.cookie = secrets.token_bytes(16)
        number = 90
        for attempt in range(5):
            number = free_display(number)
            try:
                self._start(number, timeout)
                return
            except XvfbLost:
                if attempt == 4:
                    raise
                number += 1

    def _start(self, number, timeout):
        self.number = number
        self.display = ":%d" % number
        open(self.authfile, "wb").close()
        subprocess.run(
            ["xauth", "-q", "-f", self.authfile, "add", self.display, ".",
             self.cookie.hex()],
            check=True)
        w, h, depth = SCREEN
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", "%dx%dx%d" % (w, h, depth),
             "-auth", self.authfile, "-nolisten", "tcp", "-noreset", "-br",
             "-displayfd", str(wfd)],
            pass_fds=(wfd,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        # Xvfb writes the display number to that pipe once it accepts clients.
        try:
            ready = b""
            deadline = time.monotonic() + timeout
            os.set_blocking(rfd, False)
            while not ready.endswith(b"\n"):
                if self.proc.poll() is not None:
                    raise XvfbLost("Xvfb %s exited at start (code %s)"
                                   % (self.display, self.proc.returncode))
                if time.monotonic() > deadline:
                    raise BenchError("Xvfb %s not ready after %ds"
                                     % (self.display, timeout))
                try:
                    chunk = os.read(rfd, 64)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    time.sleep(0.02)
                    continue
                ready += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(rfd)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# --------------------------------------------------------------------------
# Screenshots of the root window, and counting the page colour in them.
#
# Two ways to grab, giving the same pixels:
#  - "x11" (default): a GetImage request straight on the X socket, from this
#    process. No process to spawn and no file format to write, so a poll
#    takes roughly a third of the time xwd needs.
#  - "xwd": run `xwd -root -silent` and read the XWD it writes.
# Both handle only ZPixmap TrueColor at 24 or 32 bits per pixel with 8-bit
# channels, which is what Xvfb gives at depth 24.


class Image:
    def __init__(self, pixels, width, height, stride, bpp, masks, msb_first):
        self.pixels, self.width, self.height = pixels, width, height
        self.stride, self.bpp, self.masks = stride, bpp, masks
        self.msb_first = msb_first


def channel_index(mask, bpp_bytes, msb_first):
    shift = (mask & -mask).bit_length() - 1
    if shift < 0 or mask >> shift != 0xFF or shift % 8:
        raise BenchError("unsupported colour channel mask %#x" % mask)
    i = shift // 8
    return bpp_bytes - 1 - i if msb_first else i


class ColourCounter:
    """Counts the pixels of one colour (within a small tolerance)."""

    def __init__(self, rgb, tolerance=3):
        self.tables = [
            bytes(1 if abs(v - c) <= tolerance else 0 for v in range(256))
            for c in rgb
        ]

    def count(self, img):
        if img.bpp not in (24, 32):
            raise BenchError("unsupported bits per pixel: %d" % img.bpp)
        step = img.bpp // 8
        pixels = img.pixels
        if len(pixels) < img.stride * img.height:
            raise BenchError("short image: %d bytes for %dx%d"
                             % (len(pixels), img.width, img.height))
        row = img.width * step
        if img.stride != row:  # drop row padding
            pixels = b"".join(pixels[r * img.stride:r * img.stride + row]
                              for r in range(img.height))
        elif len(pixels) != row * img.height:
            pixels = pixels[:row * img.height]
        bits = -1
        for mask, table in zip(img.masks, self.tables):
            i = channel_index(mask, step, img.msb_first)
            # one 0/1 byte per pixel; AND the three channels as big integers
            bits &= int.from_bytes(pixels[i::step].translate(table), "little")
        return bits.bit_count()


XWD_FIELDS = (
    "header_size file_version pixmap_format pixmap_depth pixmap_width "
    "pixmap_height xoffset byte_order bitmap_unit bitmap_bit_order "
    "bitmap_pad bits_per_pixel bytes_per_line visual_class red_mask "
    "green_mask blue_mask bits_per_rgb colormap_entries ncolors "
    "window_width window_height window_x window_y window_bdrwidth"
).split()


class XwdGrabber:
    """Runs xwd and reads its output: a header of big-endian 32-bit words
    (header_size bytes, window name included), ncolors 12-byte colormap
    entries, then the pixels."""

    def __init__(self, display, env):
        self.argv = ["xwd", "-root", "-silent", "-display", display]
        self.env = env

    def grab(self):
        data = subprocess.run(self.argv, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=self.env,
                              check=False).stdout
        if len(data) < 100:
            raise BenchError("xwd gave no image (%d bytes)" % len(data))
        h = dict(zip(XWD_FIELDS, struct.unpack(">25I", data[:100])))
        if h["file_version"] != 7 or h["pixmap_format"] != 2:
            raise BenchError("unexpected XWD (version %d, format %d)"
                             % (h["file_version"], h["pixmap_format"]))
        start = h["header_size"] + 12 * h["ncolors"]
        return Image(data[start:], h["pixmap_width"],
                     h["pixmap_height"], h["bytes_per_line"],
                     h["bits_per_pixel"],
                     (h["red_mask"], h["green_mask"], h["blue_mask"]),
                     h["byte_order"] == 1)

    def close(self):
        pass


def pad4(n):
    return (4 - n % 4) % 4


class X11Grabber:
    """A minimal X client: connection setup, then GetImage of the root window
    (ZPixmap, all planes) for every grab."""

    def __init__(self, display_number, cookie):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % display_number)
        name = b"MIT-MAGIC-COOKIE-1"
        self.sock.sendall(
            struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(cookie))
            + name + b"\0" * pad4(len(name)) + cookie
            + b"\0" * pad4(len(cookie)))
        head = self._read(8)
        extra = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise BenchError("X connection refused: %s"
                             % bytes(extra[:head[1]]).decode("latin-1"))
        (vendor_len, nscreens, nformats, image_order) = struct.unpack_from(
            "<16xH2xBBB", extra, 0)
        if nscreens < 1:
            raise BenchError("X server has no screen")
        off = 32 + vendor_len + pad4(vendor_len)
        bpp_of_depth = {}
        for _ in range(nformats):
            depth, bpp = struct.unpack_from("<BB", extra, off)
            bpp_of_depth[depth] = bpp
            off += 8
        (self.root, self.width, self.height, root_visual, root_depth,
         ndepths) = struct.unpack_from("<I16xHH8xI2xBB", extra, off)
        off += 40
        masks = None
        for _ in range(ndepths):
            nvisuals = struct.unpack_from("<2xH", extra, off)[0]
            off += 8
            for _ in range(nvisuals):
                vid, r, g, b = struct.unpack_from("<I4xIII", extra, off)
                if vid == root_visual:
                    masks = (r, g, b)
                off += 24
        if masks is None:
            raise BenchError("root visual not found in X setup")
        self.bpp = bpp_of_depth.get(root_depth, 0)
        self.masks = masks
        self.msb_first = image_order == 1
        self.request = struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, 0, 0,
                                   self.width, self.height, 0xFFFFFFFF)
        self.buf = None

    def _read(self, n, into=None):
        buf = into if into is not None else bytearray(n)
        view = memoryview(buf)
        got = 0
        while got < n:
            k = self.sock.recv_into(view[got:n])
            if not k:
                raise BenchError("X server closed the connection")
            got += k
        return buf

    def grab(self):
        self.sock.sendall(self.request)
        head = self._read(32)
        if head[0] != 1:
            raise BenchError("GetImage failed (X error %d)" % head[1])
        n = struct.unpack_from("<I", head, 4)[0] * 4
        if self.buf is None or len(self.buf) != n:
            self.buf = bytearray(n)
        self._read(n, self.buf)
        stride = len(self.buf) // self.height
        return Image(self.buf, self.width, self.height, stride, self.bpp,
                     self.masks, self.msb_first)

    def close(self):
        self.sock.close()


# --------------------------------------------------------------------------
# Process trees


def read_stat(pid):
    """(ppid, state) of a process, or None if it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            s = f.read()
    except OSError:
        return None
    rest = s[s.rindex(b")") + 2:].split()  # the name may hold spaces
    return int(rest[1]), rest[0].decode()


def all_pids():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]


def has_marker(pid, marker):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return marker in f.read().split(b"\0")
    except OSError:
        return False


def process_tree(root, marker):
    """Live pids of root and its descendants (by ppid), plus any process
    carrying this run's marker variable (helpers re-parented to init)."""
    children = {}
    states = {}
    for pid in all_pids():
        st = read_stat(pid)
        if st is None:
            continue
        children.setdefault(st[0], []).append(pid)
        states[pid] = st[1]
    tree = set()
    todo = [root] if root in states else []
    while todo:
        pid = todo.pop()
        if pid in tree:
            continue
        tree.add(pid)
        todo.extend(children.get(pid, ()))
    for pid in states:
        if pid not in tree and pid != os.getpid() and has_marker(pid, marker):
            tree.add(pid)
            for kid in children.get(pid, ()):
                tree.add(kid)
    return {p for p in tree if states.get(p, "Z") not in ("Z", "X")}


def memory_kib(pid):
    """(Pss, anon) of a process in KiB, from smaps_rollup. anon is the Pss of
    its anonymous and shmem pages: what the program allocated itself. Unlike
    the file-backed part of Pss, it does not shrink when unrelated processes
    map the same libraries."""
    pss = anon = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Pss_Anon:", "Pss_Shmem:")):
                    anon += int(line.split()[1])
    except OSError:
        pass
    return pss, anon


PAGE = os.sysconf("SC_PAGE_SIZE")


def present_pages(pid):
    """Physical frame numbers of the pages pid has mapped and present, one
    entry per mapping (a page mapped twice counts twice). Read from
    /proc/PID/pagemap, which gives frame numbers to root only; only areas
    that smaps shows with some Rss are read (the engines reserve terabytes
    of address space they never touch)."""
    frames = []
    try:
        areas = []
        with open("/proc/%d/smaps" % pid) as f:
            start = end = None
            for line in f:
                if "-" in line.split(None, 1)[0] and not line[0].isupper():
                    a, b = line.split(None, 1)[0].split("-")
                    start, end = int(a, 16), int(b, 16)
                elif line.startswith("Rss:") and int(line.split()[1]):
                    areas.append((start, end))
        with open("/proc/%d/pagemap" % pid, "rb") as pm:
            for start, end in areas:
                pm.seek(start // PAGE * 8)
                data = pm.read((end - start) // PAGE * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    # bit 63: present; bits 0-54: frame number
                    if entry >> 63 and entry & ((1 << 55) - 1):
                        frames.append(entry & ((1 << 55) - 1))
    except OSError:
        return None
    return frames


def tree_uss_kib(pids):
    """USS of the whole tree: the pages that processes of the tree map and
    no other process does (what would be freed if the tree went away). A
    page is the tree's alone when the kernel's count of its mappings
    (/proc/kpagecount) equals the number of mappings found in the tree.
    Unlike per-process USS, a library page mapped by two processes of the
    tree counts once, and unlike Pss, it does not depend on other programs
    except that a page they also map is not counted at all. None where
    pagemap gives no frame numbers (not root)."""
    counts = {}
    for pid in pids:
        frames = present_pages(pid)
        if frames is None:
            return None
        for pfn in frames:
            counts[pfn] = counts.get(pfn, 0) + 1
    if not counts or max(counts) == 0:
        return None
    alone = 0
    try:
        with open("/proc/kpagecount", "rb") as kc:
            for pfn, mine in counts.items():
                kc.seek(pfn * 8)
                raw = kc.read(8)
                if len(raw) == 8 and struct.unpack("<Q", raw)[0] <= mine:
                    alone += 1
    except OSError:
        return None
    return alone * PAGE // 1024


def cpu_ticks(pids):
    """utime + stime (all threads, in clock ticks) of each live pid."""
    ticks = {}
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid, "rb") as f:
                s = f.read()
        except OSError:
            continue
        rest = s[s.rindex(b")") + 2:].split()
        ticks[pid] = int(rest[11]) + int(rest[12])
    return ticks


def process_role(pid, parents):
    """What a process of an engine tree is, from its command line: the
    browser (no --type), a zygote, a renderer, the GPU process, a utility
    process... Renderers forked by a zygote keep the zygote's command line,
    so a zygote's child is a renderer."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().rstrip(b"\0").split(b"\0")
    except OSError:
        return "?"
    if len(args) == 1:  # a title set by the process itself: one string
        args = args[0].split(b" ")
    role = "browser"
    for a in args:
        if a.startswith(b"--type="):
            role = a[7:].decode(errors="replace")
        elif a == b"--no-zygote-sandbox":
            role = "zygote (unsandboxed)" if role == "zygote" else role
        elif a.startswith(b"--utility-sub-type="):
            role += " " + a[19:].decode(errors="replace").split(".")[-1]
    parent = parents.get(pid)
    if role.startswith("zygote") and parent in parents and \
            parents_role_is_zygote(parent):
        return "renderer (zygote child)"
    return role


def parents_role_is_zygote(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"--type=zygote" in f.read()
    except OSError:
        return False


def breakdown(pids):
    """(role, pid, Pss, private (USS), Rss, anon) in KiB per process."""
    parents = {}
    for pid in pids:
        st = read_stat(pid)
        if st:
            parents[pid] = st[0]
    rows = []
    for pid in sorted(pids):
        fields = {}
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2 and parts[0].endswith(":"):
                        fields[parts[0][:-1]] = int(parts[1])
        except OSError:
            continue
        rows.append((process_role(pid, parents), pid, fields.get("Pss", 0),
                     fields.get("Private_Clean", 0)
                     + fields.get("Private_Dirty", 0),
                     fields.get("Rss", 0),
                     fields.get("Pss_Anon", 0) + fields.get("Pss_Shmem", 0)))
    return rows


ENGINE_FILES = ("libQt6WebEngineCore.so", "QtWebEngineProcess",
                "/usr/lib/chromium/chromium")


def processes_mapping(names, exclude):
    """"PID comm" of the processes outside `exclude` whose memory maps name
    one of `names` (file paths or parts of them)."""
    found = []
    for pid in all_pids():
        if pid in exclude or pid == os.getpid():
            continue
        try:
            with open("/proc/%d/maps" % pid) as f:
                maps = f.read()
            with open("/proc/%d/comm" % pid) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if any(name in maps for name in names):
            found.append("%d %s" % (pid, comm))
    return found


def engine_processes(exclude):
    """Processes outside `exclude` that run a web engine (Qt WebEngine or
    Chromium): they share the engine's pages with the measured tree and
    make its Pss read low."""
    return processes_mapping(ENGINE_FILES, exclude)


def wait_for_quiet(args, what):
    """Waits up to --wait-quiet seconds for other web-engine processes to
    end. Then refuses to measure (BenchError), or with --allow-sharing
    warns and goes on. Returns the processes still there."""
    deadline = time.monotonic() + args.wait_quiet
    said = False
    while True:
        others = engine_processes({args.setup_pid})
        if not others:
            return []
        if time.monotonic() > deadline:
            break
        if not said:
            log("waiting up to %.0f s for other web-engine processes to end "
                "before %s: %s" % (args.wait_quiet, what,
                                   ", ".join(others[:5])))
            said = True
        time.sleep(1.0)
    if not args.allow_sharing:
        raise BenchError(
            "other web-engine processes are running (%s). They share the "
            "engine's pages with the program measured, so its Pss would "
            "read low. Stop them, pass --wait-quiet SECONDS, or "
            "--allow-sharing to measure anyway (then compare USS, not Pss)."
            % ", ".join(others[:8]))
    log("!!! WARNING: measuring %s while other web-engine processes run "
        "(%s): Pss reads LOW" % (what, ", ".join(others[:5])))
    return others


def big_mapped_files(pids, min_bytes=16 << 20):
    """Files of at least min_bytes mapped by any of pids (the engine
    libraries, the browser binary...)."""
    paths = set()
    for pid in pids:
        try:
            with open("/proc/%d/maps" % pid) as f:
                for line in f:
                    fields = line.split(None, 5)
                    if len(fields) == 6 and fields[5].startswith("/"):
                        paths.add(fields[5].rstrip("\n"))
        except OSError:
            pass
    big = set()
    for path in paths:
        try:
            if os.stat(path).st_size >= min_bytes:
                big.add(path)
        except OSError:
            pass
    return big


def sharing_processes(pids, setup_pid):
    """Processes outside `pids` that map one of the big files `pids` map.
    Pages they share count only partly in our Pss, so a run measured while
    such processes exist reads low. Our own X server (setup_pid) maps some
    of the same files (the GL libraries) in every run alike: it and the
    files it maps are left out."""
    paths = big_mapped_files(pids) - big_mapped_files([setup_pid])
    if not paths:
        return []
    return processes_mapping(paths, set(pids) | {setup_pid})


def sweep(session):
    """Last-resort cleanup: stop every process carrying this session's
    marker, whatever state the run it belongs to was left in (e.g. an
    interrupt that came between spawning a program and tracking it)."""
    prefix = ("%s=%s-" % (MARKER, session)).encode()

    def marked():
        found = []
        for pid in all_pids():
            if pid == os.getpid():
                continue
            try:
                with open("/proc/%d/environ" % pid, "rb") as f:
                    env = f.read().split(b"\0")
            except OSError:
                continue
            st = read_stat(pid)
            if st and st[1] not in ("Z", "X") and any(
                    e.startswith(prefix) for e in env):
                found.append(pid)
        return found

    for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0)):
        pids = marked()
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while marked() and time.monotonic() < deadline:
            time.sleep(0.05)
    left = marked()
    if left:
        log("startup_memory: could not stop: %s" % left)


def kill_tree(proc, marker, grace):
    """Stop a spawned program and everything it started.

    SIGTERM goes to the spawned process first, so it can close its helper
    processes itself; whatever is still there after `grace` seconds gets
    SIGTERM, then SIGKILL. Returns True if the first SIGTERM was enough.
    """
    def alive():
        proc.poll()
        # once the root is reaped its pid may be reused: go by marker only
        root = proc.pid if proc.returncode is None else -1
        return process_tree(root, marker)

    def wait_gone(seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = alive()
            if not left and proc.returncode is not None:
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)

    def send(pids, sig):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass

    if proc.poll() is None:
        send([proc.pid], signal.SIGTERM)
    if wait_gone(grace):
        return True
    send(alive(), signal.SIGTERM)
    if wait_gone(2.0):
        return False
    send(alive(), signal.SIGKILL)
    if wait_gone(5.0):
        return False
    raise BenchError("could not stop the process tree of pid %d (left: %s)"
                     % (proc.pid, sorted(alive())))


# --------------------------------------------------------------------------
# One run


def tail(path, lines=15):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return "(no log)"
    return "\n".join("    " + l for l in text.splitlines()[-lines:]) \
        or "    (empty log)"


def new_rundir(name, workdir, run_no):
    rundir = tempfile.mkdtemp(prefix="%s-%d-" % (name.lower(), run_no),
                              dir=workdir)
    for sub in ("home/.config", "home/.local/share", "home/.cache", "tmp"):
        os.makedirs(os.path.join(rundir, sub))
    os.makedirs(os.path.join(rundir, "runtime"), mode=0o700)
    return rundir


def run_once(name, argv, base_env, grabber, counter, args, run_no, rundir,
             idle=0.0):
    """Start argv with the HOME, XDG dirs and profile in rundir (a new
    rundir: a cold start; the rundir of an earlier run: a warm start), time
    first paint, measure memory and, for `idle` seconds, CPU; stop it."""
    others = wait_for_quiet(args, "starting %s" % name)
    home = os.path.join(rundir, "home")
    env = dict(base_env)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(rundir, "runtime"),
        "TMPDIR": os.path.join(rundir, "tmp"),
    })
    marker_value = "%s-%d" % (args.session, run_no)
    env[MARKER] = marker_value
    marker = ("%s=%s" % (MARKER, marker_value)).encode()
    argv = [a.replace("{profile}", os.path.join(rundir, "profile"))
            for a in argv]
    logpath = os.path.join(rundir, "output-%d.log" % run_no)

    # Start from a screen with none of the page colour on it.
    deadline = time.monotonic() + args.timeout
    while counter.count(grabber.grab()) >= args.min_pixels:
        if time.monotonic() > deadline:
            raise BenchError("the page colour is still on screen before "
                             "starting %s; is something left running?" % name)
        time.sleep(0.1)

    polls = []
    with open(logpath, "wb") as logf:
        t0 = time.monotonic()
        proc = subprocess.Popen(argv, env=env, cwd=rundir,
                                stdin=subprocess.DEVNULL, stdout=logf,
                                stderr=subprocess.STDOUT)
    try:
        painted = None
        while True:
            ts = time.monotonic()
            n = counter.count(grabber.grab())
            te = time.monotonic()
            polls.append(te - ts)
            if n >= args.min_pixels:
                painted = te - t0
                break
            if proc.poll() is not None:
                raise BenchError(
                    "%s exited with code %s before painting the page.\n"
                    "  command: %s\n  last output:\n%s"
                    % (name, proc.returncode, shlex.join(argv), tail(logpath)))
            if te - t0 > args.timeout:
                raise BenchError(
                    "%s did not paint the page within %ds (largest colour "
                    "count seen: %d pixels, need %d).\n  command: %s\n"
                    "  last output:\n%s"
                    % (name, args.timeout, n, args.min_pixels,
                       shlex.join(argv), tail(logpath)))
            time.sleep(args.interval)

        time.sleep(args.settle)
        if proc.poll() is not None:
            raise BenchError("%s exited (code %s) while settling after paint."
                             "\n  last output:\n%s"
                             % (name, proc.returncode, tail(logpath)))
        pids = process_tree(proc.pid, marker)
        mem = [memory_kib(p) for p in pids]
        pss = sum(m[0] for m in mem)
        anon = sum(m[1] for m in mem)
        uss = tree_uss_kib(pids)
        rows = breakdown(pids)
        sharers = sharing_processes(pids, args.setup_pid)
        cpu = None
        if idle > 0:
            # CPU of the whole tree while nobody touches it; processes
            # that start meanwhile count with all their time.
            before = cpu_ticks(process_tree(proc.pid, marker))
            time.sleep(idle)
            after = cpu_ticks(process_tree(proc.pid, marker))
            ticks = sum(t - before.get(p, 0) for p, t in after.items())
            cpu = ticks / os.sysconf("SC_CLK_TCK")
    except BaseException:
        try:
            kill_tree(proc, marker, args.kill_grace)
        except BenchError as e:
            log("while cleaning up: %s" % e)
        raise
    clean = kill_tree(proc, marker, args.kill_grace)
    return {
        "paint_ms": painted * 1000.0,
        "pss_mib": pss / 1024.0,
        "uss_mib": None if uss is None else uss / 1024.0,
        "anon_mib": anon / 1024.0,
        "idle_cpu_s": cpu,
        "breakdown": rows,
        "sharers": sorted(set(sharers) | set(others)),
        "procs": len(pids),
        "poll_ms": statistics.median(polls) * 1000.0,
        "polls": len(polls),
        "sigterm_ok": clean,
        "load": os.getloadavg()[0],
    }


# --------------------------------------------------------------------------
# A server for the update check that accepts connections and never answers


class SilentServer:
    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.sock.bind(("127.0.0.1", port))
        except OSError as e:
            raise BenchError("cannot listen on 127.0.0.1:%d for the silent "
                             "update server (%s); pass --silent-port" % (port, e))
        self.sock.listen(16)
        self.held = []
        self.accepted = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted += 1
            self.held.append(conn)  # open, silent, until drop()

    def drop(self):
        held, self.held = self.held, []
        for conn in held:
            conn.close()

    def close(self):
        self.drop()
        self.sock.close()


def build_silent_update(args):
    """A Quillon whose update server is the silent one: the same sources
    built with QUILLON_UPDATE_ORIGIN pointing at it. Returns the executable,
    and whether the build has an update check at all (the origin is in the
    executable)."""
    root = os.path.abspath(args.silent_source) if args.silent_source else \
        os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(
            __file__)), ".."))
    build = args.silent_build or os.path.join(root, "build", "bench-silent-update")
    origin = "https://127.0.0.1:%d" % args.silent_port
    log("building the silent-update-server variant in %s (origin %s)"
        % (build, origin))
    for cmd in (["cmake", "-S", root, "-B", build,
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DQUILLON_BUILD_TESTS=OFF",
                 "-DQUILLON_UPDATE_ORIGIN=" + origin],
                ["cmake", "--build", build, "--target", "Quillon",
                 "-j%d" % args.jobs]):
        done = subprocess.run(cmd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode:
            raise BenchError("%s failed:\n%s" % (shlex.join(cmd),
                             done.stdout.decode(errors="replace")[-3000:]))
    exe = os.path.join(build, "Quillon")
    with open(exe, "rb") as f:
        data = f.read()
    has_check = (origin.encode() in data
                 or origin.encode("utf-16-le") in data)
    return exe, has_check


def install_copy(exe, bindir, hostport):
    """The executable under the name of the address it opens, with the
    files shipped beside it (pictures, help page)."""
    os.makedirs(bindir)
    target = os.path.join(bindir, hostport)
    shutil.copy2(exe, target)
    src = os.path.dirname(exe)
    for f in os.listdir(src):
        if f.endswith((".png", ".html")):
            shutil.copy2(os.path.join(src, f), bindir)
    return target


# --------------------------------------------------------------------------


def parse_args():
    p = argparse.ArgumentParser(
        description="Compare cold and warm start-to-first-paint time, memory "
        "(Pss and USS of the process tree) and idle CPU of Quillon and "
        "Chromium's app mode on the same local page.")
    p.add_argument("--quillon", default=os.path.normpath(os.path.join(
                       os.path.dirname(os.path.abspath(__file__)), "..",
                       "build", "Quillon")),
                   help="Quillon executable (default: %(default)s)")
    p.add_argument("--chromium", default="/usr/bin/chromium",
                   help="Chromium command (default: %(default)s)")
    p.add_argument("--runs", type=int, default=11,
                   help="measured cold starts per program (default: "
                   "%(default)s)")
    p.add_argument("--warmup", type=int, default=1,
                   help="unmeasured runs per program first, to fill the "
                   "page cache (default: %(default)s)")
    p.add_argument("--no-warm", dest="warm", action="store_false",
                   help="skip the warm start (a second start on the profile "
                   "the cold start left) after each cold start")
    p.add_argument("--idle", type=float, default=10.0,
                   help="seconds over which the CPU time of the idle tree is "
                   "measured after each cold start; 0 skips it (default: "
                   "%(default)s)")
    p.add_argument("--silent-update", action="store_true",
                   help="also run Quillon built against an update server that "
                   "accepts connections and never answers (builds it with "
                   "cmake first)")
    p.add_argument("--silent-port", type=int, default=47913,
                   help="port of that server on 127.0.0.1, fixed at build "
                   "time (default: %(default)s)")
    p.add_argument("--silent-build",
                   help="build folder for that variant (default: "
                   "build/bench-silent-update)")
    p.add_argument("--silent-source",
                   help="source tree to build that variant from (default: "
                   "the one this script is in)")
    p.add_argument("--jobs", type=int, default=4,
                   help="parallel jobs for that build (default: %(default)s)")
    p.add_argument("--wait-quiet", type=float, default=0.0,
                   help="before each run, wait up to this many seconds for "
                   "other web-engine processes to end (default: %(default)s)")
    p.add_argument("--allow-sharing", action="store_true",
                   help="measure even while other web-engine processes run "
                   "(their shared pages make Pss read low; warns loudly)")
    p.add_argument("--timeout", type=float, default=30,
                   help="seconds allowed to reach first paint "
                   "(default: %(default)s)")
    p.add_argument("--settle", type=float, default=2.0,
                   help="seconds to wait after first paint before reading "
                   "memory (default: %(default)s)")
    p.add_argument("--min-pixels", type=int, default=20000,
                   help="pixels of the page colour that count as painted "
                   "(default: %(default)s)")
    p.add_argument("--only", choices=("quillon", "chromium"),
                   help="measure one program only")
    p.add_argument("--grab", choices=("x11", "xwd"), default="x11",
                   help="how to take screenshots: GetImage from this process "
                   "(faster, default) or by running xwd")
    p.add_argument("--interval", type=float, default=0.01,
                   help="pause between screenshots in seconds, so the polling "
                   "leaves the X server mostly idle (default: %(default)s)")
    p.add_argument("--baseline", metavar="PATH",
                   help="another Quillon executable (say, of an earlier "
                   "commit) to run in turn with the others as \"Quillon "
                   "baseline\", for before-and-after figures")
    p.add_argument("--variant", action="append", default=[],
                   metavar="LABEL:VAR=VALUE[,VAR=VALUE...]",
                   help="also run Quillon with these environment variables "
                   "set, in turn with the others (to try an engine setting "
                   "before building it in); may be repeated")
    p.add_argument("--keep-temp", action="store_true",
                   help="keep the temporary folder (profiles and logs)")
    p.add_argument("--kill-grace", type=float, default=5.0,
                   help=argparse.SUPPRESS)
    # Replace the Quillon command line (a shell-quoted template; {url},
    # {hostport}, {profile} are filled in). Lets the plumbing be tried
    # with another browser standing in for Quillon.
    p.add_argument("--quillon-cmd", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.runs < 1:
        p.error("--runs must be at least 1")
    if args.silent_update and (args.quillon_cmd or args.only == "chromium"):
        p.error("--silent-update builds and runs Quillon itself")
    return args


def check_tools(args, want):
    tools = ["Xvfb", "xauth"] + (["xwd"] if args.grab == "xwd" else [])
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise BenchError("missing command(s): %s (apt-get install xvfb xauth "
                         "x11-apps)" % ", ".join(missing))
    if "chromium" in want and not shutil.which(args.chromium):
        raise BenchError("%s not found (apt-get install chromium)"
                         % args.chromium)
    if "quillon" in want and not args.quillon_cmd:
        if not (os.path.isfile(args.quillon)
                and os.access(args.quillon, os.X_OK)):
            raise BenchError("Quillon executable not found at %s (build it, "
                             "or pass --quillon PATH)" % args.quillon)


def median(rs, key):
    values = [r[key] for r in rs if r[key] is not None]
    return statistics.median(values) if values else None


def fmt(value, spec):
    return "-" if value is None else spec % value


def report(results, polls_ms, args, url, silent_info):
    w, h, depth = SCREEN
    cols = (("paint_ms", "paint ms", "%.0f", True),
            ("pss_mib", "PSS MiB", "%.1f", True),
            ("uss_mib", "USS MiB", "%.1f", False),
            ("anon_mib", "anon MiB", "%.1f", False),
            ("procs", "procs", "%g", False),
            ("idle_cpu_s", "idle CPU s", "%.2f", False))
    head = ["variant", "runs"]
    for _, title, _, rng in cols:
        head += [title] + (["(min-max)"] if rng else [])
    rows = []
    for name, rs in results.items():
        if not rs:
            continue
        row = [name, str(len(rs))]
        for key, _, spec, rng in cols:
            row.append(fmt(median(rs, key), spec))
            if rng:
                vals = [r[key] for r in rs]
                row.append((spec + "-" + spec) % (min(vals), max(vals)))
        rows.append(row)

    def ratio_row(label, a, b, keys=None):
        if not results.get(a) or not results.get(b):
            return
        row = [label, ""]
        for key, _, _, rng in cols:
            x, y = median(results[a], key), median(results[b], key)
            if keys is not None and key not in keys or x is None or not y:
                row.append("")
            else:
                row.append("%.2f" % (x / y))
            if rng:
                row.append("")
        rows.append(row)

    ratio_row("Quillon/Chromium", "Quillon", "Chromium")
    ratio_row("Quillon/Chromium lean", "Quillon", "Chromium lean")
    ratio_row("warm Quillon/Chromium", "Quillon warm", "Chromium warm",
              {"paint_ms", "pss_mib", "uss_mib", "anon_mib"})
    ratio_row("warm Quillon/Chromium lean", "Quillon warm",
              "Chromium lean warm",
              {"paint_ms", "pss_mib", "uss_mib", "anon_mib"})
    ratio_row("baseline/Chromium", "Quillon baseline", "Chromium")
    ratio_row("Quillon/baseline", "Quillon", "Quillon baseline")
    ratio_row("silent-update/Quillon", "Quillon silent update", "Quillon",
              {"paint_ms", "pss_mib", "uss_mib"})
    ratio_row("silent-update/Chromium", "Quillon silent update", "Chromium",
              {"paint_ms"})
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]

    def line(r):
        return "  ".join(c.ljust(widths[0]) if i == 0 else c.rjust(widths[i])
                         for i, c in enumerate(r))

    loads = [r["load"] for rs in results.values() for r in rs]
    print()
    print("Page %s, Xvfb %dx%dx%d, %d measured cold start(s) each after %d "
          "warm-up, alternating, medians;" % (url, w, h, depth, args.runs,
                                             args.warmup))
    print("load average %.2f at start, %.2f-%.2f after the runs."
          % (args.load_at_start, min(loads), max(loads)))
    print(line(head))
    for r in rows:
        print(line(r))
    print()
    print("paint ms:   from spawn to the end of the first screenshot showing "
          ">= %d pixels of the page colour." % args.min_pixels)
    grab_ms = statistics.median(polls_ms)
    print("            A screenshot (%s grab + counting) took %.0f ms median, "
          "plus a %.0f ms pause between" % (args.grab, grab_ms,
                                            args.interval * 1000))
    print("            screenshots: a time can be late by up to %.0f ms."
          % (grab_ms + args.interval * 1000))
    print("PSS MiB:    sum of Pss over the process tree, %.1f s after first "
          "paint." % args.settle)
    print("USS MiB:    pages mapped by the tree and by no other process "
          "(each counted once).")
    print("anon MiB:   the anonymous and shared-memory part of the Pss.")
    print("idle CPU s: CPU time of the whole tree over %.0f s, starting "
          "after the memory reading." % args.idle)
    print("warm:       a second start on the profile the cold start left.")
    if silent_info is not None:
        exe, has_check, accepted = silent_info
        print("silent update: %s, update server 127.0.0.1:%d accepts and "
              "never answers; %d connection(s) came." % (exe, args.silent_port,
                                                         accepted))
        if not has_check:
            print()
            print("WARNING: that build has no update check (the origin is "
                  "not in the executable):")
            print("         the silent-update row measures a plain start.")

    for name, rs in results.items():
        if rs:
            print()
            print("Processes of %s (last run): role, pid, Pss, private "
                  "(USS), Rss, anon in MiB" % name)
            for role, pid, pss, priv, rss, anon in rs[-1]["breakdown"]:
                print("  %-28s %7d %7.1f %7.1f %7.1f %7.1f"
                      % (role, pid, pss / 1024, priv / 1024, rss / 1024,
                         anon / 1024))

    shared = {name: sum(1 for r in rs if r["sharers"])
              for name, rs in results.items()}
    if any(shared.values()):
        print()
        print("!" * 78)
        print("WARNING: other web-engine processes ran while measuring (%s):"
              % ", ".join("%s %d of %d runs" % (name, k, len(results[name]))
                          for name, k in shared.items() if k))
        print("         those PSS figures read LOW. Run on a quiet machine.")
        print("!" * 78)


def main():
    args = parse_args()
    args.session = secrets.token_hex(6)
    want = [args.only] if args.only else ["quillon", "chromium"]
    workdir = tempfile.mkdtemp(prefix="quillon-bench-")
    server = xvfb = grabber = silent = None
    silent_info = None
    try:
        check_tools(args, want)
        if args.silent_update:
            silent_exe, has_check = build_silent_update(args)
            silent = SilentServer(args.silent_port)
        server = start_page_server()
        port = server.server_address[1]
        hostport = "127.0.0.1:%d" % port
        url = "http://%s/" % hostport
        xvfb = Xvfb(workdir, args.timeout)
        args.setup_pid = xvfb.proc.pid
        wait_for_quiet(args, "the benchmark")
        args.load_at_start = os.getloadavg()[0]

        base_env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "SESSION_MANAGER")}
        base_env.update({"DISPLAY": xvfb.display,
                         "XAUTHORITY": xvfb.authfile,
                         "XDG_SESSION_TYPE": "x11",
                         "QTWEBENGINE_DISABLE_SANDBOX": "1"})
        counter = ColourCounter(PAGE_RGB)
        if args.grab == "xwd":
            grabber = XwdGrabber(xvfb.display, base_env)
        else:
            grabber = X11Grabber(xvfb.number, xvfb.cookie)
        # Try the screenshot path once before timing anything with it.
        counter.count(grabber.grab())

        programs = []  # (name, argv, takes a warm start)
        if "quillon" in want:
            if args.quillon_cmd:
                qargv = [a.replace("{url}", url).replace("{hostport}", hostport)
                         for a in shlex.split(args.quillon_cmd)]
            else:
                # The executable's file name is the address it opens.
                qargv = [install_copy(args.quillon,
                                      os.path.join(workdir, "bin"), hostport)]
            programs.append(("Quillon", qargv, True))
        if "chromium" in want:
            chromium = [args.chromium, "--app=" + url,
                        "--user-data-dir={profile}"] + CHROMIUM_FLAGS
            programs.append(("Chromium", chromium, True))
            programs.append(("Chromium lean",
                             chromium + CHROMIUM_SERVICES_OFF, True))
        if args.baseline:
            programs.append(("Quillon baseline", [install_copy(
                args.baseline, os.path.join(workdir, "bin-baseline"),
                hostport)], False))
        for spec in args.variant:
            label, _, assignments = spec.partition(":")
            extra = dict(a.split("=", 1) for a in assignments.split(",") if a)
            programs.append(("Quillon " + label, ["env"] + [
                "%s=%s" % kv for kv in extra.items()] + qargv, False))
        if silent:
            programs.append(("Quillon silent update", [install_copy(
                silent_exe, os.path.join(workdir, "bin-silent"), hostport)],
                False))

        log("page %s on Xvfb %s; temp folder %s" % (url, xvfb.display, workdir))
        results = {}
        for name, _, warm in programs:
            results[name] = []
            if warm and args.warm:
                results[name + " warm"] = []
        polls_ms = []
        n = 0

        def measure(label, name, argv, rundir, idle, warm_up):
            nonlocal n
            n += 1
            r = run_once(name, argv, base_env, grabber, counter, args, n,
                         rundir, idle)
            if silent:
                silent.drop()
            polls_ms.append(r["poll_ms"])
            log("%s %-22s paint %6.0f ms  PSS %6.1f  USS %6s  anon %6.1f MiB"
                "  %2d procs  idle CPU %s s  load %.2f%s"
                % ("warm-up" if warm_up else "run %-3d" % label, name,
                   r["paint_ms"], r["pss_mib"], fmt(r["uss_mib"], "%.1f"),
                   r["anon_mib"], r["procs"], fmt(r["idle_cpu_s"], "%.2f"),
                   r["load"], "" if r["sigterm_ok"] else "  [needed SIGKILL]"))
            if r["sharers"]:
                log("        !!! %d other web-engine process(es) ran, Pss "
                    "reads low: %s" % (len(r["sharers"]),
                                       ", ".join(r["sharers"][:5])))
            if not warm_up:
                results[name].append(r)
            time.sleep(0.5)

        for i in range(args.warmup + args.runs):
            warm_up = i < args.warmup
            for name, argv, warm in programs:
                rundir = new_rundir(name.replace(" ", "-"), workdir, n + 1)
                measure(i - args.warmup + 1, name, argv, rundir,
                        0.0 if warm_up else args.idle, warm_up)
                if warm and args.warm:
                    measure(i - args.warmup + 1, name + " warm", argv, rundir,
                            0.0, warm_up)
                if not args.keep_temp:
                    shutil.rmtree(rundir, ignore_errors=True)
        if silent:
            silent_info = (silent_exe, has_check, silent.accepted)
        report(results, polls_ms, args, url, silent_info)
        return 0
    except BenchError as e:
        print("startup_memory: FAILED: %s" % e, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("startup_memory: interrupted", file=sys.stderr)
        return 130
    finally:
        # no second interrupt in the middle of cleaning up
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        sweep(args.session)
        if grabber:
            grabber.close()
        if xvfb:
            xvfb.stop()
        if server:
            server.shutdown()
            server.server_close()
        if silent:
            silent.close()
        if args.keep_temp:
            log("kept %s" % workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    # Turn SIGTERM into a normal exit so the cleanup above still runs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
