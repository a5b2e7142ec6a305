"""The Debian package: the tool that marks the program, the package's files and
metadata, and the program unpacked from it, run next to the build tree's one.

The package is made beforehand (ctest's e2e_package_build, into
ORVELIN_DEB_DIR); here it is only unpacked, with ``dpkg-deb``, into a scratch root.
"""

import configparser
import hashlib
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path
from xml.etree import ElementTree

from harness import X_DISPLAY, AppTestCase, files_under, html_page, needs, run_tool

HERE = Path(__file__).resolve().parent
MARKER_TOOL = HERE.parent.parent.parent / "packaging" / "write_bundle_marker.py"
MARKER_PREFIX = b"__BRIDGE_BUNDLE_TYPE_VAR_"

PACKAGE = "orvelin"
# The application identifier of the build (ctest passes it): it names the
# launcher entry and the AppStream metadata.
IDENTIFIER = os.environ.get("ORVELIN_IDENTIFIER", "io.qel.orvelin")
PROGRAM = f"usr/bin/{PACKAGE}"
DESKTOP_FILE = f"usr/share/applications/{IDENTIFIER}.desktop"
METAINFO_FILE = f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml"
# What Debian policy asks of every package besides its own files.
DOCUMENTATION_FILES = (f"usr/share/doc/{PACKAGE}/copyright", f"usr/share/doc/{PACKAGE}/changelog.gz",
                       f"usr/share/man/man1/{PACKAGE}.1.gz")
ICON_SIZES = (32, 128, 256)
ICON_FILES = {size: f"usr/share/icons/hicolor/{size}x{size}/apps/{PACKAGE}.png" for size in ICON_SIZES}
# Libraries the program links that dpkg-shlibdeps must turn into dependencies.
REQUIRED_DEPENDENCIES = ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libstdc++6", "libc6")
# The largest difference per channel allowed between a large icon, averaged down to
# 32 pixels, and the window icon: both estimate how much of each pixel is covered,
# with different sample grids, so edge pixels may differ a little.
ICON_TOLERANCE = 12


def the_deb() -> Path:
    directory = os.environ.get("ORVELIN_DEB_DIR")
    if not directory:
        raise unittest.SkipTest("ORVELIN_DEB_DIR is not set (ctest's e2e_package_build sets it up)")
    debs = sorted(Path(directory).glob("*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one .deb in {directory}, found {[d.name for d in debs]}")
    return debs[0]


class Unpacked:
    """The package unpacked once for the whole module: files under ``root``,
    control files under ``control``."""
    deb: Path
    root: Path
    control: Path
    _scratch: tempfile.TemporaryDirectory = None

    @classmethod
    def get(cls) -> "Unpacked":
        if cls._scratch is None:
            cls.deb = the_deb()
            cls._scratch = tempfile.TemporaryDirectory(prefix="orvelin-deb-")
            scratch = Path(cls._scratch.name)
            cls.root, cls.control = scratch / "root", scratch / "control"
            run_tool(["dpkg-deb", "-x", str(cls.deb), str(cls.root)], timeout=60, check=True)
            run_tool(["dpkg-deb", "-e", str(cls.deb), str(cls.control)], timeout=60, check=True)
        return cls

    @classmethod
    def cleanup(cls) -> None:
        if cls._scratch is not None:
            cls._scratch.cleanup()
            cls._scratch = None


def tearDownModule():
    Unpacked.cleanup()


def control_fields(deb: Path) -> dict:
    """The package's control fields; continuation lines are joined with newlines."""
    text = run_tool(["dpkg-deb", "-f", str(deb)], timeout=30, check=True).stdout
    fields, key = {}, None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and key:
            fields[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def desktop_entry(path: Path) -> dict:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def read_png(path: Path) -> tuple[int, int, bytes]:
    """(width, height, RGBA bytes) of an 8-bit RGBA or RGB PNG without interlacing."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError(f"{path}: bad CRC in chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: unsupported PNG (depth {depth}, colour type {colour})")
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown row filter {kind}")
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def average_down(size: int, pixels: bytes, target: int) -> list[tuple[int, ...]]:
    """RGBA pixels of a ``size`` square averaged over blocks into a ``target`` square."""
    block = size // target
    result = []
    for row in range(target):
        for col in range(target):
            sums = [0, 0, 0, 0]
            for y in range(row * block, (row + 1) * block):
                for x in range(col * block, (col + 1) * block):
                    i = (y * size + x) * 4
                    for c in range(4):
                        sums[c] += pixels[i + c]
            result.append(tuple(round(s / (block * block)) for s in sums))
    return result


def rgba_tuples(pixels: bytes) -> list[tuple[int, ...]]:
    return [tuple(pixels[i:i + 4]) for i in range(0, len(pixels), 4)]


# --------------------------------------------------------------------------

class MarkerToolTest(unittest.TestCase):
    """The tool CPack runs on the staged program: writes three letters or nothing."""

    def run_tool_on(self, content: bytes, code: str) -> tuple[int, bytes, str]:
        with tempfile.TemporaryDirectory(prefix="orvelin-marker-") as scratch:
            program = Path(scratch) / "program"
            program.write_bytes(content)
            done = subprocess.run([sys.executable, str(MARKER_TOOL), str(program), code],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  timeout=30)
            return done.returncode, program.read_bytes(), done.stderr

    def test_writes_the_code_only_into_a_single_unwritten_marker(self):
        unwritten = MARKER_PREFIX + b"UNK"
        prefix_alone = b"\0const " + MARKER_PREFIX + b"\0"  # as the program's own lookup text
        # name -> (file content, code, exit status, content afterwards; None: unchanged)
        cases = {
            "one marker among binary data": (
                b"\x7fELF\0\x01" + prefix_alone + unwritten + b"\0\xff tail",
                "DEB", 0, b"\x7fELF\0\x01" + prefix_alone + MARKER_PREFIX + b"DEB\0\xff tail"),
            "marker at the very end": (b"x" + unwritten, "RPM", 0, b"x" + MARKER_PREFIX + b"RPM"),
            "no marker": (b"\x7fELF" + prefix_alone, "DEB", 1, None),
            "two markers": (unwritten + b"\0" + unwritten, "DEB", 1, None),
            "marked already": (MARKER_PREFIX + b"DEB\0", "DEB", 1, None),
            "empty file": (b"", "DEB", 1, None),
            "code in small letters": (unwritten, "deb", 2, None),
            "code too long": (unwritten, "DEBS", 2, None),
            "code too short": (unwritten, "DE", 2, None),
        }
        for name, (content, code, status, after) in cases.items():
            with self.subTest(name):
                got_status, got_content, stderr = self.run_tool_on(content, code)
                self.assertEqual(got_status, status, stderr)
                self.assertEqual(got_content, content if after is None else after)
                if status != 0:
                    self.assertNotEqual(stderr.strip(), "", "a failure must say why")


class PackageContentTest(unittest.TestCase):
    """What the .deb holds and says about itself."""

    @classmethod
    def setUpClass(cls):
        cls.unpacked = Unpacked.get()
        cls.root = cls.unpacked.root
        cls.fields = control_fields(cls.unpacked.deb)

    def test_files_and_their_modes(self):
        expected = {PROGRAM: 0o755, DESKTOP_FILE: 0o644, METAINFO_FILE: 0o644,
                    **{p: 0o644 for p in (*ICON_FILES.values(), *DOCUMENTATION_FILES)}}
        self.assertEqual(files_under(self.root), set(expected))
        for path, mode in expected.items():
            with self.subTest(path):
                self.assertEqual(stat.S_IMODE((self.root / path).stat().st_mode), mode)
        listing = run_tool(["dpkg-deb", "-c", str(self.unpacked.deb)], timeout=30, check=True).stdout
        owners = {line.split()[1] for line in listing.splitlines() if line.strip()}
        self.assertEqual(owners, {"root/root"}, "every file in the package belongs to root")

    def test_control_fields_come_from_the_package_information(self):
        arch = run_tool(["dpkg", "--print-architecture"], check=True).stdout.strip()
        for key, value in {"Package": PACKAGE, "Version": "0.34.24", "Architecture": arch}.items():
            with self.subTest(key):
                self.assertEqual(self.fields.get(key), value)
        # The authors, with an address to write to.
        self.assertRegex(self.fields["Maintainer"], r"^Qel <[^<>@\s]+@[^<>@\s]+\.[a-z]+>$")
        self.assertEqual(self.fields["Description"].splitlines()[0],
                         "desktop window for the Orvelin web application")
        self.assertGreater(len(self.fields["Description"].splitlines()), 1, "an extended description")
        self.assertEqual(self.unpacked.deb.name, f"{PACKAGE}_0.34.24_{arch}.deb")

    def test_dependencies_name_the_linked_libraries(self):
        depends = self.fields.get("Depends", "")
        names = {re.split(r"[\s(]", alternative.strip())[0]
                 for clause in depends.split(",") for alternative in clause.split("|")}
        for package in REQUIRED_DEPENDENCIES:
            with self.subTest(package):
                self.assertIn(package, names, f"Depends: {depends}")
        # Versions come from the libraries' symbols files, not left open.
        self.assertRegex(depends, r"libc6 \(>= [0-9.]+\)")

    def test_md5sums_cover_every_file_as_packaged(self):
        # The marker is written before the sums are taken: dpkg --verify would
        # otherwise report the program as modified on every installation.
        sums = {}
        for line in (self.unpacked.control / "md5sums").read_text().splitlines():
            digest, path = line.split(maxsplit=1)
            sums[path] = digest
        self.assertEqual(set(sums), files_under(self.root))
        for path, digest in sums.items():
            with self.subTest(path):
                self.assertEqual(hashlib.md5((self.root / path).read_bytes()).hexdigest(), digest)

    def test_marker_is_written_in_the_packaged_program_only(self):
        # program -> the marker code it must carry, once, and no other
        build_tree = os.environ.get("ORVELIN_BIN")
        cases = {"packaged": (self.root / PROGRAM, b"DEB")}
        if build_tree:
            cases["build tree"] = (Path(build_tree), b"UNK")
        for name, (program, code) in cases.items():
            with self.subTest(name):
                data = program.read_bytes()
                codes = re.findall(re.escape(MARKER_PREFIX) + rb"([A-Z]{3})", data)
                self.assertEqual(codes, [code])

    def test_desktop_file_is_valid_and_names_packaged_files(self):
        path = self.root / DESKTOP_FILE
        if shutil.which("desktop-file-validate"):
            done = run_tool(["desktop-file-validate", str(path)], timeout=30)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertNotIn("error", (done.stdout + done.stderr).lower(), done.stdout + done.stderr)
        entry = desktop_entry(path)
        for key, value in {"Type": "Application", "Name": "Orvelin",
                           "Comment": "Orvelin desktop wrapper", "Icon": PACKAGE,
                           "Terminal": "false", "StartupWMClass": IDENTIFIER,
                           # One window: a second launch brings it forward (the
                           # launcher offers no "new window"), with the launcher's
                           # startup notification handed to the running instance.
                           # The key of entry format 1.5 is unknown to this
                           # system's validator; desktops read this one as well.
                           "StartupNotify": "true", "X-GNOME-SingleWindow": "true"}.items():
            with self.subTest(key):
                self.assertEqual(entry.get(key), value)
        # Exec runs the packaged program (found on PATH in /usr/bin).
        command = entry["Exec"].split()[0]
        self.assertEqual(self.root / "usr/bin" / command, self.root / PROGRAM)
        self.assertTrue((self.root / "usr/bin" / command).is_file())

    def test_large_icons_are_the_small_one_drawn_larger(self):
        # The larger icons are the same picture drawn at their size (the 32 pixel
        # one is compared with the window's own icon below), so averaged down to
        # 32 pixels they come back to the small one.
        width, height, small = read_png(self.root / ICON_FILES[32])
        self.assertEqual((width, height), (32, 32))
        reference = rgba_tuples(small)
        for size in ICON_SIZES[1:]:
            with self.subTest(size=size):
                width, height, pixels = read_png(self.root / ICON_FILES[size])
                self.assertEqual((width, height), (size, size))
                reduced = average_down(size, pixels, 32)
                worst = max(abs(a - b) for got, want in zip(reduced, reference)
                            for a, b in zip(got, want))
                self.assertLessEqual(worst, ICON_TOLERANCE)


# --------------------------------------------------------------------------

# The page asks the program what it is; every call settles to {ok} or {err}.
IDENTITY_PAGE = html_page(script=r"""
addEventListener('load', async () => {
  const answers = {};
  for (const cmd of ['plugin:app|bundle_type', 'plugin:app|version', 'plugin:app|name']) {
    answers[cmd] = await window.__BRIDGE_INTERNALS__.invoke(cmd)
      .then(value => ({ ok: value }), error => ({ err: error }));
  }
  report({ answers });
});""")


def window_icons(app, window: int) -> dict[int, bytes]:
    """The window's own icons as {size: RGBA bytes} (square ones only)."""
    return {width: b"".join(bytes(((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24))
                            for v in argb)
            for (width, height), argb in app.display.window_icons(window).items()
            if width == height}


class PackagedProgramTest(AppTestCase):
    """The program unpacked from the package, next to the build tree's program."""

    @classmethod
    def setUpClass(cls):
        cls.unpacked = Unpacked.get()
        cls.fields = control_fields(cls.unpacked.deb)
        super().setUpClass()

    def test_bundle_type_is_deb_in_the_package_and_app_in_the_build_tree(self):
        # program -> the bundle type its page is told
        cases = {"packaged": (str(self.unpacked.root / PROGRAM), "deb"),
                 "build tree": (None, "app")}  # None: ORVELIN_BIN
        for name, (binary, bundle_type) in cases.items():
            with self.subTest(name):
                app, window, _ = self.launch_loaded(IDENTITY_PAGE, binary=binary)
                answers = self.wait_report("answers", what="the page's answers")["answers"]
                self.assertEqual(answers, {
                    "plugin:app|bundle_type": {"ok": bundle_type},
                    "plugin:app|version": {"ok": self.fields["Version"]},
                    "plugin:app|name": {"ok": "Orvelin"},
                })
                app.close(window)
                self.assert_clean_exit(app)

    # The class and the icon that an X window carries itself.
    @needs(X_DISPLAY)
    def test_window_matches_the_launcher_entry(self):
        # A desktop groups the window under the launcher by its class and shows
        # the launcher's icon for it: both must be the window's own. Software
        # centres find the launcher by the id of the AppStream metadata.
        entry = desktop_entry(self.unpacked.root / DESKTOP_FILE)
        metainfo = ElementTree.parse(self.unpacked.root / METAINFO_FILE).getroot()
        self.assertEqual(metainfo.findtext("id"), IDENTIFIER)
        self.assertEqual(metainfo.findtext("launchable[@type='desktop-id']"), f"{IDENTIFIER}.desktop")
        app, window, _ = self.launch_loaded(html_page(), binary=str(self.unpacked.root / PROGRAM))
        self.assertEqual(app.display.window_class(window), (IDENTIFIER, entry["StartupWMClass"]))
        icons = window_icons(app, window)
        self.assertIn(32, icons, f"window icon sizes: {sorted(icons)}")
        _, _, packaged = read_png(self.unpacked.root / ICON_FILES[32])
        self.assertEqual(icons[32], packaged)
        app.close(window)
        self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
