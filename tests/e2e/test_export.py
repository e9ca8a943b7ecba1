"""Export end to end: a game calls export() on its project, which lies beside
the executable; the six packages are read back independently (the zip
archives with Python's zipfile, data.pmk with the package reader of
test_package), and an exported package starts in the engine like one made by
the packer. An export killed at each step of putting a package in place is
put right by the next one; a previous package the engine cannot list, look at
or change fails its export and stays whole; package names that name no file
are refused. Every zip entry unpacks with a mode no other user can write through, and an
export either packs or copies the main script its game starts from where the
exported engine looks for it, or is refused."""
import os
import re
import shutil
import struct
import subprocess
import zipfile
import zlib

from harness import EngineTest, INFO, WARN, ERR, main
from test_package import read_package

MAIN = """if EXE_ARGS[1] == "export" then
  export("all")
else
  log("exported: " .. file("notes.txt") .. " / " .. file("gfx/sub/b.png"))
end
stop()
"""
A_PNG = b"\x89PNG\x00\x00\xffa"
NOTES = b"notes"

# Written with "\r\n" line ends, as a Windows editor saves it.
INFO_FILE = """> title: My Game
> dev: me
> package: game
> icon: icon.png
include : lua : main.lua
include : png : gfx/a.png
include : txt : notes.txt
   copy : png : gfx/sub/b
   copy : wav : sfx/c.wav
   make : dir : saves
 ignore : png : icon.png
""".replace("\n", "\r\n")

COPIES = ["gfx/", "sfx/", "gfx/sub/", "gfx/sub/b.png", "sfx/c.wav", "saves/"]
M = "game.app/Contents/MacOS/"
MANIFESTS = {
    "game_windows": ["game.exe", "data.pmk", *COPIES, "SDL2.dll", "discord_game_sdk.dll", "steam_api.dll"],
    "game_mac": ["game.app/", "game.app/Contents/", "game.app/Contents/MacOS/", "game.app/Contents/Resources/",
                 M + "game", M + "data.pmk", *[M + c for c in COPIES], M + "libSDL2-2.0.0.dylib",
                 M + "libfreetype.6.dylib", M + "libsteam_api.dylib", "game.app/Contents/info.plist",
                 "game.app/Contents/Resources/game.icns"],
    "game_linux": ["game.png", "game", "data.pmk", *COPIES, "libSDL2-2.0.so.0", "libsteam_api.so"],
}
STEAM_LIBRARY = {"game_windows": "steam_api.dll", "game_mac": M + "libsteam_api.dylib",
                 "game_linux": "libsteam_api.so"}
EXECUTABLE = {"game_windows": None, "game_mac": M + "game", "game_linux": "game"}
for _name in list(MANIFESTS):
    MANIFESTS[_name + "_steamless"] = [n for n in MANIFESTS[_name] if n != STEAM_LIBRARY[_name]]
    EXECUTABLE[_name + "_steamless"] = EXECUTABLE[_name]


def png(w, h, rgba):
    rows = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_project(root):
    files = {"main.lua": MAIN, "gfx/a.png": A_PNG, "notes.txt": NOTES, "gfx/sub/b.png": b"bbb",
             "sfx/c.wav": b"RIFF", "icon.png": png(2, 1, [10, 20, 30, 255, 10, 40, 30, 128]),
             "main_export_info": INFO_FILE}
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
    os.makedirs(os.path.join(root, "saves"))


def folder_items(folder):
    """Every item under folder as a zip would name it (folders with '/')."""
    items = set()
    for here, dirs, files in os.walk(folder):
        rel = os.path.relpath(here, folder)
        prefix = "" if rel == "." else rel + "/"
        items.update(prefix + d + "/" for d in dirs)
        items.update(prefix + f for f in files)
    return items


class Export(EngineTest):
    def export_project(self):
        r = self.run_game({"main.lua": MAIN}, args=("export",), before=write_project)
        self.assertEqual(r.status, 0, r.stderr[-2000:])
        self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
        self.assertIn(INFO + "Done exporting!", r.loglines)
        return r, os.path.join(r.pref, "game_exports")

    def test_six_packages_read_back(self):
        r, exports = self.export_project()
        self.assertSubsequence([INFO + "Exporting " + w for w in ("win", "win_sl", "mac", "mac_sl", "linux",
                                                                  "linux_sl")], r.loglines)
        self.assertIn(INFO + "Done writing '%s/game_linux/data.pmk'." % exports, r.loglines)
        self.assertEqual(sorted(os.listdir(exports)), sorted(list(MANIFESTS) + [n + ".zip" for n in MANIFESTS]))

        packages = set()
        for name, manifest in MANIFESTS.items():
            with self.subTest(name), zipfile.ZipFile(os.path.join(exports, name + ".zip")) as z:
                infos = z.infolist()
                self.assertEqual([i.filename for i in infos], manifest)
                folder = os.path.join(exports, name)
                self.assertEqual(folder_items(folder), set(manifest))
                runnable = []
                for i in infos:
                    mode = i.external_attr >> 16
                    if i.filename.endswith("/"):
                        self.assertTrue(i.is_dir())
                        self.assertEqual(i.file_size, 0)
                        continue
                    self.assertEqual(i.compress_type, zipfile.ZIP_DEFLATED, i.filename)
                    with open(os.path.join(folder, i.filename), "rb") as f:
                        self.assertEqual(z.read(i), f.read(), i.filename)
                    if mode == 0o100755:
                        runnable.append((i.filename, i.create_system))
                    # The folder's copy runs exactly when the zip's entry does.
                    folder_mode = os.stat(os.path.join(folder, i.filename)).st_mode
                    self.assertEqual(bool(folder_mode & 0o111), bool(mode & 0o111), i.filename)
                    self.assertEqual(folder_mode & 0o111 == 0o111, bool(mode & 0o111), i.filename)
                exe = EXECUTABLE[name]
                self.assertEqual(runnable, [(exe, 3)] if exe else [])
                home = M if name.startswith("game_mac") else ""
                packages.add(z.read(home + "data.pmk"))
                self.assertEqual(z.read(home + "gfx/sub/b.png"), b"bbb")
                for template in ("game.exe", M + "game", "game", "SDL2.dll", "libSDL2-2.0.so.0"):
                    if template in manifest:
                        self.assertEqual(z.read(template), b"", template)
        self.assertEqual(len(packages), 1)  # one data.pmk for every target

        title, dev, main_name, files = read_package(packages.pop())
        self.assertEqual((title, dev, main_name), (b"My Game", b"me", b"main.lua"))
        self.assertEqual(files, [(b"main.lua", MAIN.encode()), (b"gfx/a.png", A_PNG), (b"notes.txt", NOTES)])

        # A steamless package differs from its twin by the Steam library only
        # (and the executable's template, both empty here).
        for name in ("game_windows", "game_mac", "game_linux"):
            with zipfile.ZipFile(os.path.join(exports, name + ".zip")) as a, \
                    zipfile.ZipFile(os.path.join(exports, name + "_steamless.zip")) as b:
                for n in b.namelist():
                    self.assertEqual(a.read(n), b.read(n), n)

    def test_exported_package_runs(self):
        r, exports = self.export_project()
        linux = os.path.join(exports, "game_linux")

        def beside(root):
            for item in ("gfx", "sfx", "saves"):
                shutil.copytree(os.path.join(linux, item), os.path.join(root, item))

        with open(os.path.join(linux, "data.pmk"), "rb") as f:
            package = f.read()
        run = self.run_game(package=package, before=beside)
        self.assertEqual(run.status, 0, run.stderr[-2000:])
        self.assertTrue(run.logpath.endswith(os.path.join("me", "My Game", "log.txt")), run.logpath)
        self.assertIn(INFO + "My Game :: by me", run.loglines)
        self.assertIn(INFO + "exported: notes / bbb", run.loglines)
        self.assertEqual([l for l in run.loglines if l.startswith(ERR)], [])

    def test_zip_entries_unpack_with_safe_modes(self):
        # Every entry carries its mode with the Unix host byte: executables and
        # folders 0755, every other file 0644. unzip applies them whatever the
        # umask, so none unpacks writable by other users.
        r, exports = self.export_project()
        zipinfo, unzip = shutil.which("zipinfo"), shutil.which("unzip")
        self.assertTrue(zipinfo and unzip, "zipinfo and unzip are missing: scripts/setup.sh --tests installs them")
        for name, manifest in MANIFESTS.items():
            want = {n: 0o040755 if n.endswith("/") else 0o100755 if n == EXECUTABLE[name] else 0o100644
                    for n in manifest}
            path = os.path.join(exports, name + ".zip")
            with self.subTest(name), zipfile.ZipFile(path) as z:
                self.assertIsNone(z.testzip())
                self.assertEqual({i.filename: (i.create_system, i.external_attr) for i in z.infolist()},
                                 {n: (3, mode << 16) for n, mode in want.items()})
                # Info-ZIP's own reading, between header and totals: "-rwxr-xr-x  3.0 unx ... name"
                lines = subprocess.run([zipinfo, "-s", path], stdout=subprocess.PIPE, text=True,
                                       check=True).stdout.splitlines()[2:-1]
                listed = {f[8]: (f[0], f[2]) for f in (l.split(None, 8) for l in lines)}
                self.assertEqual(listed, {n: (("d" if m & 0o040000 else "-") +
                                              ("rwxr-xr-x" if m & 0o111 else "rw-r--r--"), "unx")
                                          for n, m in want.items()})
                if EXECUTABLE[name]:  # unpacked under an umask that masks nothing
                    out = os.path.join(self._tmp, "unpacked_" + name)
                    subprocess.run([unzip, "-q", path, "-d", out], check=True, umask=0)
                    self.assertEqual({n: os.lstat(os.path.join(out, n)).st_mode for n in manifest}, want)


# A small project for the cases below; `notes` tells the exports apart.
SMALL_INFO = "> package: game\ninclude : lua : main.lua\ninclude : txt : notes.txt\n"
LINUX = ["game", "data.pmk", "libSDL2-2.0.so.0", "libsteam_api.so"]
HIDDEN = {".itch.toml": b"itch", ".notes/mine.txt": b"mine"}  # a player's, in the package folder


def small_project(notes, extra=""):
    """`extra` adds lines to the export info, and a file ".itch.toml" to copy."""
    def write(root):
        with open(os.path.join(root, "main.lua"), "w") as f:
            f.write("stop()\n")
        with open(os.path.join(root, "main_export_info"), "w") as f:
            f.write(SMALL_INFO + extra)
        with open(os.path.join(root, "notes.txt"), "w") as f:
            f.write(notes)
        with open(os.path.join(root, ".itch.toml"), "wb") as f:
            f.write(b"the build's")
    return write


def pref_of(root):
    return os.path.join(root, "share", "pimlo", "test")  # the packed title and developer


def notes_of(data):
    return dict(read_package(data)[3])[b"notes.txt"]


class Replacing(EngineTest):
    """A previous Linux package (notes "one") holding a player's hidden
    entries is replaced by a new one (notes "two")."""

    def previous(self):
        """The export folder of a first export, with the player's entries."""
        r = self.run_game({"main.lua": 'export("linux")\nstop()'}, before=small_project("one"))
        self.assertIn(INFO + "Done exporting!", r.loglines)
        exports = os.path.join(r.pref, "game_exports")
        for name, data in HIDDEN.items():
            os.makedirs(os.path.dirname(os.path.join(exports, "game_linux", name)), exist_ok=True)
            with open(os.path.join(exports, "game_linux", name), "wb") as f:
                f.write(data)
        return exports

    def export(self, exports, notes, words='"linux"', wrap=(), then=None, extra="", env=None, files=None):
        """Exports with a copy of `exports` in the preference folder, which
        then(copy) may change first; `files` ({name: bytes}) go into the
        project beside the ones `extra` may copy."""
        def before(root):
            small_project(notes, extra)(root)
            for name, data in (files or {}).items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "wb") as f:
                    f.write(data)
            shutil.copytree(exports, os.path.join(pref_of(root), "game_exports"), symlinks=True)
            if then:
                then(os.path.join(pref_of(root), "game_exports"))
        return self.run_game({"main.lua": "export(%s)\nstop()" % words}, before=before, wrap=wrap, env=env)

    def assertWhole(self, exports, notes, hidden=HIDDEN):
        """The Linux package in place is the export of `notes`, folder and zip
        alike, with the player's entries in it and no other hidden one."""
        folder = os.path.join(exports, "game_linux")
        folders = {n[:i + 1] for n in hidden for i, c in enumerate(n) if c == "/"}
        self.assertEqual(folder_items(folder), set(LINUX) | set(hidden) | folders)
        for name, data in hidden.items():
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        with open(os.path.join(folder, "data.pmk"), "rb") as f:
            package = f.read()
        self.assertEqual(notes_of(package), notes)
        with zipfile.ZipFile(folder + ".zip") as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), LINUX)
            self.assertEqual(z.read("data.pmk"), package)
            self.assertEqual(z.getinfo("game").external_attr >> 16, 0o100755)

    def assertHeld(self, exports, hidden):
        """Each of the player's entries is in the Linux package folder or in
        the previous one stepped aside, once, with its bytes."""
        for name, data in hidden.items():
            here = [os.path.join(exports, folder, name) for folder in ("game_linux", ".game_linux.part.old")]
            here = [path for path in here if os.path.isfile(path)]
            self.assertEqual(len(here), 1, name)
            with open(here[0], "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_an_export_killed_while_replacing_is_put_right(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        previous = self.previous()
        back = INFO + "Recovered '%s' from an interrupted export: its previous export is back in place."
        complete = INFO + "Recovered '%s' from an interrupted export: its new export is now complete."
        dropped = INFO + "Discarded the unfinished export of '%s' that an interrupted export left."
        removed = INFO + "Removed the previous export of '%s', found stepped aside beside the new one."

        def at_rename(n):
            return ("strace", "-f", "-o", os.devnull, "-e", "trace=rename",
                    "-e", "inject=rename:signal=KILL:when=%d" % n)

        # Killed at the first write into the build's own hidden item: strace
        # follows that one file, whose path only the run's folder gives.
        item = "share/pimlo/test/game_exports/.game_linux.part/.itch.toml"
        at_item_write = ("sh", "-c", 'exec strace -f -o /dev/null -P "$PWD/%s" -e inject=write:signal=KILL:when=1 '
                                     '"$0" "$@"' % item)
        # The renames of the second export, in order: its zip's temporary file
        # to the zip's hidden name, the previous folder aside, the new one in
        # its place, the two hidden entries, the zip. Killed at rename n, what
        # the next export finds in place once it has started (it exports
        # Windows only, so the Linux package is as it put it right). The last
        # two copy a hidden item of their own, ".itch.toml", that the previous
        # package lacks: killed while it is built, no trace of it is left.
        # Killed at the removal of an item of the previous folder, once the
        # new package and its zip are in place, that folder is found beside
        # the new one.
        with_item = "   copy : fil : .itch.toml\n"
        at_removal = self.traced("unlink:signal=KILL:when=1", "share/pimlo/test/game_exports/.game_linux.part.old/"
                                                              "data.pmk")
        cases = [(1, "one", dropped, ""), (2, "one", dropped, ""), (3, "one", back, ""), (4, "two", complete, ""),
                 (5, "two", complete, ""), (6, "two", complete, ""), ("removal", "two", removed, ""),
                 (1, "one", dropped, with_item), ("item write", "one", dropped, with_item)]
        for kill, notes, line, extra in cases:
            with self.subTest(kill=kill, item=bool(extra)):
                exports = os.path.join(self._tmp, "case")
                shutil.rmtree(exports, ignore_errors=True)
                shutil.copytree(previous, exports)
                hidden = HIDDEN
                if extra:
                    os.remove(os.path.join(exports, "game_linux", ".itch.toml"))
                    hidden = {n: d for n, d in HIDDEN.items() if n != ".itch.toml"}
                r = self.export(exports, "two", extra=extra,
                                wrap={"item write": at_item_write, "removal": at_removal}.get(kill) or at_rename(kill))
                self.assertEqual(r.status, -9)
                self.assertNotIn(INFO + "Done exporting!", r.loglines)
                if kill == "item write":  # killed with the item made and empty
                    self.assertEqual(os.path.getsize(os.path.join(r.root, item)), 0)
                shutil.rmtree(exports)
                shutil.copytree(os.path.join(r.pref, "game_exports"), exports, symlinks=True)
                r = self.export(exports, "three", words='"win"')
                self.assertEqual(r.status, 0)
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
                self.assertIn(INFO + "Done exporting!", r.loglines)
                found = os.path.join(r.pref, "game_exports")
                recovered = [l for l in r.loglines if "interrupted" in l or "export of" in l]
                self.assertEqual(recovered, [line % os.path.join(found, "game_linux")])
                self.assertLess(r.loglines.index(recovered[0]), r.loglines.index(INFO + "Exporting win"))
                self.assertWhole(found, notes.encode(), hidden)
                self.assertEqual(sorted(os.listdir(found)),
                                 ["game_linux", "game_linux.zip", "game_windows", "game_windows.zip"])

    def traced(self, inject, path=None):
        """A wrap that runs the engine under strace, killing it as `inject`
        says at one of its renames, or, with `path` (in the run's folder), at
        one of the system calls on that file (a rename's source only)."""
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        if path is None:
            return ("strace", "-f", "-o", os.devnull, "-e", "trace=rename", "-e", "inject=" + inject)
        return ("sh", "-c", 'exec strace -f -o /dev/null -P "$PWD/%s" -e inject=%s "$0" "$@"' % (path, inject))

    @staticmethod
    def failing(inject, path=None):
        """The environment under which pimlo-test's calls fail as `inject`
        says (strace's words: "rename:error=EIO:when=6+"), only those on
        `path` (in the run's folder) when it is given. No tracer: the leak
        checker stays on."""
        env = {"PIMLO_TEST_FAULT": inject}
        if path is not None:
            env["PIMLO_TEST_FAULT_PATH"] = path
        return env

    def test_a_failed_swap_says_what_stands(self):
        previous = self.previous()
        # The second export's renames are those of the kill table above: the
        # 6th, the zip's, fails (EIO). Those of its undo follow: 7 and 8 put
        # the two hidden entries back, 9 the new folder back to its hidden
        # name, 10 the previous folder back. When all of them work the
        # previous package is kept; when one fails, what stands is said, and
        # left as it is also when the word comes again; the next export (of
        # Windows only) makes the Linux folder and zip one build's.
        write = WARN + re.escape("Could not write '{F}.zip': Input/output error.")
        stands = WARN + re.escape("Could not undo putting the new export of '{F}' in place ('{F}/.") + "[a-z.]+" + \
            re.escape("': Input/output error): the new export stands there, its zip as '{P}.zip', and the next "
                      "export completes it.")
        aside = WARN + re.escape("Could not put the previous export of '{F}' back in place ('{P}.old': Input/output "
                                 "error): it stands as '{P}.old', and the next export puts it back.")
        kept = WARN + re.escape("linux export failed; its previous export is kept.")
        failed = WARN + re.escape("linux export failed.")
        summary = WARN + re.escape("Export failed: the lines above say what stands of the packages that could not "
                                   "be written.")
        complete = INFO + "Recovered '{F}' from an interrupted export: its new export is now complete."
        back = INFO + "Recovered '{F}' from an interrupted export: its previous export is back in place."
        cases = [("6", '"linux"', [write, kept, summary], None, "one"),
                 ("6+", '"linux"', [write, stands, failed, summary], complete, "two"),
                 ("6+", '"linux", "linux"', [write, stands, failed, failed, summary], complete, "two"),
                 ("6..10+4", '"linux"', [write, aside, failed, summary], back, "one")]
        for when, words, warnings, recovered, notes in cases:
            with self.subTest(when=when, words=words):
                r = self.export(previous, "two", words=words, env=self.failing("rename:error=EIO:when=" + when))
                self.assertEqual(r.status, 0)
                tried = os.path.join(r.pref, "game_exports")
                names = {"F": re.escape(os.path.join(tried, "game_linux")),
                         "P": re.escape(os.path.join(tried, ".game_linux.part"))}
                said = [l for l in r.loglines if l.startswith((WARN, ERR))]
                self.assertEqual(len(said), len(warnings), said)
                for line, pattern in zip(said, warnings):
                    self.assertRegex(line, "^" + pattern.replace(re.escape("{F}"), names["F"])
                                     .replace(re.escape("{P}"), names["P"]) + "$")
                self.assertNotIn(INFO + "Done exporting!", r.loglines)

                r = self.export(tried, "three", words='"win"')
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
                self.assertIn(INFO + "Done exporting!", r.loglines)
                found = os.path.join(r.pref, "game_exports")
                self.assertEqual([l for l in r.loglines if "interrupted" in l],
                                 [recovered.format(F=os.path.join(found, "game_linux"))] if recovered else [])
                self.assertWhole(found, notes.encode())  # folder and zip of one build
                self.assertEqual(sorted(os.listdir(found)),
                                 ["game_linux", "game_linux.zip", "game_windows", "game_windows.zip"])

    def test_long_names_kept_after_a_kill(self):
        # A build item of 250 bytes in the hidden folder the previous package
        # holds, which the player's copy of it also holds. Its kept name cut
        # to fit in 255 bytes, at the start of a character.
        name = "\u00e9" * 125
        kept = "\u00e9" * 119 + ".previous-export"
        previous = os.path.join(self._tmp, "long")
        shutil.copytree(self.previous(), previous)
        with open(os.path.join(previous, "game_linux", ".notes", name), "w") as f:
            f.write("the player's")

        def export(exports, notes, words, wrap=()):
            def before(root):
                small_project(notes, "   copy : fil : .notes/%s\n" % name)(root)
                os.makedirs(os.path.join(root, ".notes"))
                with open(os.path.join(root, ".notes", name), "w") as f:
                    f.write(notes)
                shutil.copytree(exports, os.path.join(pref_of(root), "game_exports"), symlinks=True)
            r = self.run_game({"main.lua": "export(%s)\nstop()" % words}, before=before, wrap=wrap)
            return r, os.path.join(r.pref, "game_exports")

        # Killed once the new folder took the package's name (rename 4, the
        # first entry carried), then again by the recovery of that, at the
        # rename of the previous item to its kept name: the line saying so
        # is already in the log.
        r, exports = export(previous, "two", '"linux"', self.traced("rename:signal=KILL:when=4"))
        self.assertEqual(r.status, -9)
        previous_item = "share/pimlo/test/game_exports/.game_linux.part.old/.notes/" + name
        r, exports = export(exports, "three", '"win"', self.traced("rename:signal=KILL:when=1", previous_item))
        self.assertEqual(r.status, -9)

        def keeping(folder):
            return (INFO + "Keeping the previous export's '.notes/%s' as '%s/.notes/%s' beside '%s/.notes/%s'." %
                    (name, folder, kept, folder, name))
        self.assertEqual(r.loglines[-1], keeping(os.path.join(exports, "game_linux")))

        # The next export of the target completes it, keeping both.
        r, exports = export(exports, "three", '"linux"')
        folder = os.path.join(exports, "game_linux")
        self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
        self.assertSubsequence([keeping(folder), INFO + "Recovered '%s' from an interrupted export: its new export "
                                "is now complete." % folder, INFO + "Done exporting!"], r.loglines)
        for item, data in ((name, "three"), (kept, "the player's"), ("mine.txt", "mine")):
            with open(os.path.join(folder, ".notes", item)) as f:
                self.assertEqual(f.read(), data, item)
        with open(os.path.join(folder, "data.pmk"), "rb") as f:
            package = f.read()
        self.assertEqual(notes_of(package), b"three")
        with zipfile.ZipFile(folder + ".zip") as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.read("data.pmk"), package)
            self.assertEqual(z.read(".notes/" + name), b"three")
        self.assertEqual(sorted(os.listdir(exports)), ["game_linux", "game_linux.zip"])

    def test_a_removal_that_fails_is_said(self):
        # An unfinished build beside the previous package, one of whose items
        # cannot be removed (EIO): recovery says so, and does not say it
        # discarded it, and no build is written over what stayed. Once it can
        # be removed, the next export discards it and writes the package.
        exports = os.path.join(self._tmp, "unfinished")
        shutil.copytree(self.previous(), exports)
        os.makedirs(os.path.join(exports, ".game_linux.part"))
        with open(os.path.join(exports, ".game_linux.part", "stale"), "w") as f:
            f.write("stale")
        stale = "share/pimlo/test/game_exports/.game_linux.part/stale"
        r = self.export(exports, "two", env=self.failing("unlink,unlinkat:error=EIO", stale))
        self.assertEqual(r.status, 0)
        tried = os.path.join(r.pref, "game_exports")
        self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [
            WARN + "Could not remove '%s', left by an unfinished export: Input/output error." %
            os.path.join(r.root, stale),
            WARN + "linux export failed; its previous export is kept.",
            WARN + "Export failed: the lines above say what stands of the packages that could not be written."])
        self.assertFalse([l for l in r.loglines if l.startswith(INFO + "Discarded")])
        self.assertWhole(tried, b"one")

        r = self.export(tried, "three")
        found = os.path.join(r.pref, "game_exports")
        self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
        self.assertIn(INFO + "Discarded the unfinished export of '%s' that an interrupted export left." %
                      os.path.join(found, "game_linux"), r.loglines)
        self.assertWhole(found, b"three")
        self.assertEqual(sorted(os.listdir(found)), ["game_linux", "game_linux.zip"])

    def test_kept_names_are_free_in_both_folders(self):
        # The player's files .cfg<n> and .cfg<n>.previous-export meet a folder
        # .cfg<n> of the new build. Whichever of the two is carried first, the
        # file .cfg<n> is kept under a name that neither folder holds, and
        # the player's own .cfg<n>.previous-export is never taken for a file
        # of the build: eight names, made in both orders, so that the listing
        # gives both orders. The same in recovery's completing step; and a
        # keep whose rename fails says that it did not happen.
        names = [".cfg%d" % n for n in range(8)]
        extra = "".join("   copy : fil : %s/a\n" % n for n in names)
        build = {n + "/a": b"the build's" for n in names}
        mine = {}
        for n in names:
            mine[n] = n.encode()
            mine[n + ".previous-export"] = b"own " + n.encode()
        old = "share/pimlo/test/game_exports/.game_linux.part.old/"
        kept = WARN + "Could not keep the previous export's '.cfg3' as '{F}/.cfg3.previous-export-2': " \
                      "Input/output error."
        cases = [("swap", None, None, [], True),
                 ("recovery", "rename:error=EIO:when=4+", None, [], True),
                 ("keep fails", "rename:error=EIO", old + ".cfg3",
                  [kept, WARN + "linux export failed; its previous export is kept.",
                   WARN + "Export failed: the lines above say what stands of the packages that could not be "
                          "written."], False)]
        previous = self.previous()
        for case, fault, path, warnings, placed in cases:
            with self.subTest(case):
                exports = os.path.join(self._tmp, "cfg")
                shutil.rmtree(exports, ignore_errors=True)
                shutil.copytree(previous, exports)
                for i, n in enumerate(names):
                    pair = [n, n + ".previous-export"]
                    for name in pair if i % 2 else reversed(pair):
                        with open(os.path.join(exports, "game_linux", name), "wb") as f:
                            f.write(mine[name])
                r = self.export(exports, "two", extra=extra, files=build,
                                env=self.failing(fault, path) if fault else None)
                if case == "recovery":  # left with both folders, completed by the next export
                    r = self.export(os.path.join(r.pref, "game_exports"), "three", words='"win"')
                folder = os.path.join(r.pref, "game_exports", "game_linux")
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))],
                                 [w.format(F=folder) for w in warnings])
                if placed:
                    self.assertEqual(sorted(l for l in r.loglines if "Keeping" in l), sorted(
                        INFO + "Keeping the previous export's '%s' as '%s/%s.previous-export-2' beside '%s/%s'." %
                        (n, folder, n, folder, n) for n in names))
                    want = {n + "/a": b"the build's" for n in names}
                    want.update({n + ".previous-export": b"own " + n.encode() for n in names})
                    want.update({n + ".previous-export-2": n.encode() for n in names})
                else:
                    want = dict(mine)
                want.update(HIDDEN)
                found = {}
                for item in folder_items(folder):
                    if item.startswith(".") and not item.endswith("/"):
                        with open(os.path.join(folder, item), "rb") as f:
                            found[item] = f.read()
                self.assertEqual(found, want)

    def test_a_folder_that_cannot_be_listed(self):
        # A listing that fails (EMFILE, at the first or second opendir of a
        # folder) is a failed step: nothing is carried from it, nothing
        # removed after it. The swap is undone and keeps the previous
        # package; a previous folder the swap could not list to remove stays
        # for the next export, which says what it found; recovery stops
        # until it can list the folder. The player's entries are in the
        # package folder or the previous one at every moment, and once the
        # next export is done, in the package. An export folder that cannot
        # be listed stops each target's recovery before anything moves (one
        # line each), and the target keeps its previous export whole.
        exports_at = "share/pimlo/test/game_exports"
        old = exports_at + "/.game_linux.part.old"
        emfile = ": Too many open files."
        failed = "Export failed: the lines above say what stands of the packages that could not be written."
        cases = [
            # (fault of an export before, lines to the build, folder and its listing that fail, warnings,
            #  line of the next export, notes then in place)
            (None, "", old, ":when=1", ["Could not list '{F}' to put the new export in place" + emfile,
                                        "linux export failed; its previous export is kept.", failed], None, "one"),
            (None, "   copy : fil : .notes/b.txt\n", old + "/.notes", ":when=1",
             ["Could not list '{F}/.notes' to put the new export in place" + emfile,
              "linux export failed; its previous export is kept.", failed], None, "one"),
            (None, "", old, ":when=2", ["Could not list '{P}.old' to remove the previous export" + emfile],
             INFO + "Removed the previous export of '{F}', found stepped aside beside the new one.", "two"),
            ("rename:error=EIO:when=4+", "", old, ":when=1",
             ["Could not list '{P}.old' to recover an interrupted export" + emfile, "linux export failed.", failed],
             INFO + "Recovered '{F}' from an interrupted export: its new export is now complete.", "two"),
            (None, "", exports_at, "", ["Could not list '{E}' to remove an unfinished export" + emfile] * 6 +
             ["linux export failed; its previous export is kept.", failed], None, "one"),
        ]
        previous = self.previous()
        for before, extra, path, when, warnings, line, notes in cases:
            with self.subTest(folder=os.path.basename(path), when=when, before=before):
                exports = previous
                if before:
                    r = self.export(exports, "two", env=self.failing(before))
                    self.assertNotIn(INFO + "Done exporting!", r.loglines)
                    exports = os.path.join(r.pref, "game_exports")
                r = self.export(exports, "two", extra=extra, files={".notes/b.txt": b"the build's"},
                                env=self.failing("opendir:error=EMFILE" + when, path))
                tried = os.path.join(r.pref, "game_exports")
                names = {"F": os.path.join(tried, "game_linux"), "P": os.path.join(tried, ".game_linux.part"),
                         "E": tried}
                self.assertEqual(r.status, 0)
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))],
                                 [WARN + w.format(**names) for w in warnings])
                self.assertEqual(INFO + "Done exporting!" in r.loglines, len(warnings) == 1)
                self.assertHeld(tried, HIDDEN)

                r = self.export(tried, "three", words='"win"')
                found = os.path.join(r.pref, "game_exports")
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
                self.assertEqual([l for l in r.loglines if "export of" in l or "interrupted" in l],
                                 [line.format(F=os.path.join(found, "game_linux"))] if line else [])
                self.assertWhole(found, notes.encode())
                self.assertEqual(sorted(os.listdir(found)),
                                 ["game_linux", "game_linux.zip", "game_windows", "game_windows.zip"])

    def test_a_look_that_fails_is_never_not_there(self):
        # One look at what stands at a path (lstat) that fails with EIO, at
        # each place where the swap or its recovery asks: it never reads as
        # "nothing there". A step it fails is undone and keeps the previous
        # package; recovery stops, naming the path; no removal follows. At
        # every moment each of the player's entries is in the package folder
        # or the previous one, with its bytes, and a target said to be done
        # has its folder and zip of one build; the next export puts it right.
        player = dict(HIDDEN, **{".save": b"save", ".mods/deep/m.lua": b"mod"})
        at = "share/pimlo/test/game_exports/"
        F, P = at + "game_linux", at + ".game_linux.part"
        O, PZ = P + ".old", P + ".zip"
        eio = ": Input/output error."
        put, recovering = " to put the new export in place" + eio, " to recover an interrupted export" + eio
        kept = "linux export failed; its previous export is kept."
        summary = "Export failed: the lines above say what stands of the packages that could not be written."
        complete = "Recovered '{F}' from an interrupted export: its new export is now complete."
        removed = "Removed the previous export of '{F}', found stepped aside beside the new one."
        discarded = "Discarded the unfinished export of '{F}' that an interrupted export left."
        cases = [
            # (state, lines to the build, the path and which of its looks fail, warnings, lines of the next
            #  export, notes then in place). The look at an entry of the package folder is its second:
            # the first is the check before anything moves. The previous folder is looked at by
            # recovery, then to remove a stray one, then to remove it.
            ("placed", "", O + "/.save", ":when=1", ["Could not look at '{F}/.save'" + put, kept, summary],
             [], "one"),
            ("placed", "", O + "/.mods", ":when=1", ["Could not look at '{F}/.mods'" + put, kept, summary],
             [], "one"),
            ("placed", "   copy : fil : .itch.toml\n", F + "/.itch.toml", ":when=2",
             ["Could not look at '{F}/.itch.toml'" + put, kept, summary], [], "one"),
            ("placed", "", O, ":when=3", ["Could not look at '{P}.old' to remove the previous export" + eio],
             [removed], "two"),
            ("cut short", "", O, ":when=1", ["Could not look at '{P}.old'" + recovering, "linux export failed.",
                                            summary], [complete], "two"),
            ("cut short", "", PZ, "", ["Could not look at '{P}.zip'" + recovering, "linux export failed.",
                                       summary], [complete], "two"),
            ("cut short", "", F, ":when=1", ["Could not look at '{F}'" + recovering, "linux export failed.",
                                            summary], [complete], "two"),
            ("cut short", "", O + "/.save", ":when=1", ["Could not look at '{P}.old/.save'" + recovering,
                                                       "linux export failed.", summary], [complete], "two"),
            ("unfinished", "", P, ":when=1", ["Could not look at '{P}'" + recovering, "linux export failed.",
                                             summary], [discarded], "one"),
            ("unfinished, stepped aside", "", P, ":when=1", ["Could not look at '{P}'" + recovering,
                                                            "linux export failed.", summary],
             [removed, discarded], "one"),
        ]

        # The states: a package with the player's entries in place; an
        # export of it cut short after the new package took its place, the
        # previous one stepped aside with every entry of the player's; the
        # package with a whole build beside it not yet in place, and also
        # with a previous build stepped aside (what a kill leaves after an
        # export whose removal of it failed).
        placed = os.path.join(self._tmp, "placed")
        shutil.copytree(self.previous(), placed)
        for name, data in player.items():
            os.makedirs(os.path.dirname(os.path.join(placed, "game_linux", name)), exist_ok=True)
            with open(os.path.join(placed, "game_linux", name), "wb") as f:
                f.write(data)
        r = self.export(placed, "two", env=self.failing("rename:error=EIO:when=4+"))
        states = {"placed": placed, "cut short": os.path.join(r.pref, "game_exports")}
        r = self.export(placed, "two")
        build = os.path.join(r.pref, "game_exports", "game_linux")

        def builds_only(top):
            return lambda folder, names: [n for n in names if n.startswith(".")] if folder == top else []
        for state, stepped in (("unfinished", False), ("unfinished, stepped aside", True)):
            states[state] = os.path.join(self._tmp, state)
            shutil.copytree(placed, states[state])
            shutil.copytree(build, os.path.join(states[state], ".game_linux.part"), ignore=builds_only(build))
            shutil.copyfile(build + ".zip", os.path.join(states[state], ".game_linux.part.zip"))
            if stepped:
                previous = os.path.join(placed, "game_linux")
                shutil.copytree(previous, os.path.join(states[state], ".game_linux.part.old"),
                                ignore=builds_only(previous))

        for state, extra, path, when, warnings, lines, notes in cases:
            with self.subTest(state=state, path=path[len(at):], when=when):
                r = self.export(states[state], "two", extra=extra, env=self.failing("lstat:error=EIO" + when, path))
                tried = os.path.join(r.pref, "game_exports")
                names = {"F": os.path.join(tried, "game_linux"), "P": os.path.join(tried, ".game_linux.part")}
                self.assertEqual(r.status, 0)
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))],
                                 [WARN + w.format(**names) for w in warnings])
                self.assertEqual([l for l in r.loglines if l.startswith(INFO) and
                                  ("export of" in l or "interrupted" in l)], [])
                self.assertHeld(tried, player)
                if INFO + "linux export done." in r.loglines:
                    with zipfile.ZipFile(names["F"] + ".zip") as z:
                        for item in z.infolist():
                            if not item.is_dir():
                                with open(os.path.join(names["F"], item.filename), "rb") as f:
                                    self.assertEqual(f.read(), z.read(item), item.filename)

                r = self.export(tried, "three", words='"win"')
                found = os.path.join(r.pref, "game_exports")
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [])
                self.assertEqual([l for l in r.loglines if "export of" in l or "interrupted" in l],
                                 [INFO + l.format(F=os.path.join(found, "game_linux")) for l in lines])
                self.assertWhole(found, notes.encode(), player)
                self.assertEqual(sorted(os.listdir(found)),
                                 ["game_linux", "game_linux.zip", "game_windows", "game_windows.zip"])

    def test_a_first_export_that_fails_keeps_nothing(self):
        # No package stood before: the failure says so, and leaves nothing.
        r = self.run_game({"main.lua": 'export("linux")\nstop()'}, before=small_project("one"),
                          env=self.failing("rename:error=EIO:when=2"))
        exports = os.path.join(r.pref, "game_exports")
        self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [
            WARN + "Could not write '%s': Input/output error." % os.path.join(exports, "game_linux"),
            WARN + "linux export failed; there is no previous export to keep.",
            WARN + "Export failed: the lines above say what stands of the packages that could not be written."])
        self.assertEqual(os.listdir(exports), [])

    def protect(self):
        """How to make a folder the engine cannot change, and to undo it. The
        engine runs as the tests do: a folder of mode 0555 stops any user but
        root, and an immutable one stops root too."""
        if os.geteuid() != 0:
            return (lambda path: os.chmod(path, 0o555)), (lambda path: os.chmod(path, 0o755))
        probe = os.path.join(self._tmp, "probe")
        os.mkdir(probe)
        p = subprocess.run(["chattr", "+i", probe], stderr=subprocess.PIPE, text=True) if shutil.which("chattr") \
            else None
        if not p or p.returncode != 0:
            self.skipTest("running as root, and chattr +i is not available here (%s): no folder can be made that "
                          "root cannot change" % (p.stderr.strip() if p else "no chattr"))
        subprocess.run(["chattr", "-i", probe], check=True)
        return ((lambda path: subprocess.run(["chattr", "+i", path], check=True)),
                (lambda path: subprocess.run(["chattr", "-i", path], check=True)))

    def test_a_previous_export_that_cannot_be_changed(self):
        protect, unprotect = self.protect()
        previous = self.previous()
        for inner in ("", "/.notes"):
            with self.subTest(folder="game_linux" + inner):
                protected = []

                def then(exports):
                    protected.append(os.path.join(exports, "game_linux") + inner)
                    protect(protected[0])

                try:
                    r = self.export(previous, "two", then=then)
                    tried = os.path.join(r.pref, "game_exports")
                    self.assertEqual(r.status, 0)
                    self.assertEqual([l for l in r.loglines if l.startswith(ERR)], [])
                    warnings = [l for l in r.loglines if l.startswith(WARN)]
                    self.assertEqual(len(warnings), 3, warnings)
                    self.assertTrue(warnings[0].startswith(
                        WARN + "Could not change '%s' to put the new export in place: " % protected[0]), warnings[0])
                    self.assertEqual(warnings[1:], [
                        WARN + "linux export failed; its previous export is kept.",
                        WARN + "Export failed: the lines above say what stands of the packages that could not be "
                               "written."])
                    self.assertNotIn(INFO + "Done exporting!", r.loglines)
                    self.assertWhole(tried, b"one")
                    self.assertEqual(sorted(os.listdir(tried)), ["game_linux", "game_linux.zip"])
                finally:
                    for path in protected:
                        unprotect(path)
                # Once it can be changed, the next export replaces it.
                r = self.export(tried, "three")
                self.assertIn(INFO + "Done exporting!", r.loglines)
                self.assertWhole(os.path.join(r.pref, "game_exports"), b"three")


class PackageNames(EngineTest):
    def test_names_that_name_no_file_are_refused(self):
        # Refused as a missing name is: an error report that ends the call,
        # before anything is written.
        cases = [("a\0b", "Can't export to package name 'a?b': it holds a zero byte."),
                 ("p" * 221, "Can't export to package name '%s': it is longer than a file name can be." % ("p" * 221)),
                 ("../up", "Can't export to package name '../up': it would reach outside the export folder.")]
        for name, line in cases:
            with self.subTest(name=name[:8]):
                def project(root):
                    with open(os.path.join(root, "main_export_info"), "wb") as f:
                        f.write(b"> package: " + name.encode() + b"\ninclude : lua : main.lua\n")
                r = self.run_game({"main.lua": 'export("linux")\nlog("after")\nstop()'}, before=project)
                self.assertEqual(r.status, 0)
                self.assertEqual([l for l in r.loglines if l.startswith((WARN, ERR))], [ERR + line])
                self.assertEqual(len(r.boxes), 1)
                self.assertNotIn(INFO + "after", r.loglines)
                self.assertEqual(sorted(os.listdir(r.pref)), ["crash_log_000.txt", "log.txt"])



GAME = """if EXE_ARGS[1] == "export" then
  export("linux")
else
  log("the game started")
end
stop()
"""


class MainScript(EngineTest):
    """An export never reports done for a game that cannot start: it packs
    the main script under a name the exported game asks its package for, or
    copies it to where the exported game reads it from disk, or it is refused
    before any package is written."""

    def export(self, main, info, beside):
        """Exports the game that starts from `main` (packed under that name),
        with `info` as its export info file (None: there is none)."""
        def project(root):
            if info is not None:
                stem = os.path.splitext(os.path.basename(main))[0]
                with open(os.path.join(root, stem + "_export_info"), "w") as f:
                    f.write("> package: game\n" + info)
            for name, data in beside.items():
                with open(os.path.join(root, name), "w") as f:
                    f.write(data)
        return self.run_game({main: GAME}, main=main, args=("export",), before=project)

    def run_exported(self, linux):
        """Runs the Linux package as a player would, once the engine has been
        copied over its executable (which keeps its mode)."""
        def unpack(root):
            shutil.copytree(linux, root, dirs_exist_ok=True)
            shutil.copyfile(os.path.join(root, "pimlo"), os.path.join(root, "game"))
        return self.run_game(before=unpack, wrap=("sh", "-c", 'exec "${0%/*}/game" "$@"'))

    def test_each_exported_package_runs_or_is_refused(self):
        def refused(main):
            return ERR + "Can't export. The game starts from its main script '%s', and " % main
        cases = [
            # (main script, export info lines or None, files beside the executable, refusal or None)
            ("main.lua", "include : lua : main\n", {"main.lua": GAME}, None),
            ("main", "include : lua : main\n", {"main.lua": GAME}, None),
            ("main", "include : lua : main.lua\n", {"main.lua": GAME}, None),
            # Run from beside the executable, where the engine reads the main
            # script by its name with ".lua" added when it lacks it (case counts).
            ("main.lua", "   copy : lua : main\n", {"main.lua": GAME}, None),
            ("main.lua", "   copy : lua : ./main.lua\n", {"main.lua": GAME}, None),
            ("game", "   copy : lua : game\n", {"game.lua": GAME}, None),
            ("game.LUA", "   copy : lua : game.LUA\n", {"game.LUA.lua": GAME}, None),
            ("game", "   copy : fil : game\n", {"game": GAME},
             refused("game") + "the line 'copy : fil : game' in 'game_export_info' copies it beside the engine "
             "as 'game', but the engine reads it from there only as 'game.lua'."),
            ("game.LUA", "   copy : fil : game.LUA\n", {"game.LUA": GAME},
             refused("game.LUA") + "the line 'copy : fil : game.LUA' in 'game_export_info' copies it beside the "
             "engine as 'game.LUA', but the engine reads it from there only as 'game.LUA.lua'."),
            ("main.lua", "include : lua : ./main.lua\n", {"main.lua": GAME},
             refused("main.lua") + "the line 'include : lua : ./main.lua' in 'main_export_info' packs it as "
             "'./main.lua', but the engine asks the package for it only as 'main.lua'."),
            ("main", "include : fil : ./main\n", {"main": GAME},
             refused("main") + "the line 'include : fil : ./main' in 'main_export_info' packs it as "
             "'./main', but the engine asks the package for it only as 'main' or 'main.lua'."),
            ("main.lua", "include : txt : notes.txt\n", {"main.lua": GAME, "notes.txt": "n"},
             refused("main.lua") + "no line of 'main_export_info' includes it (include : lua : main.lua)."),
            ("main.lua", "include : lua : main\n", {},
             refused("main.lua") + "the file of the line 'include : lua : main' in 'main_export_info' is missing."),
            ("main.lua", "include : lua : main.lua\n", {"main.lua": ""},
             refused("main.lua") + "the file of the line 'include : lua : main.lua' in 'main_export_info' is empty."),
            ("main.lua", "   copy : lua : main\n", {"main.lua": ""},
             refused("main.lua") + "the file of the line 'copy : lua : main' in 'main_export_info' is empty."),
            ("main.lua", None, {},
             refused("main.lua") + "with no 'main_export_info' it is packed from beside the engine, "
             "where it is missing."),
        ]
        for main_name, info, beside, refusal in cases:
            with self.subTest(main=main_name, info=info, beside=sorted(beside)):
                r = self.export(main_name, info, beside)
                self.assertEqual(r.status, 0, r.stderr[-2000:])
                problems = [l for l in r.loglines if l.startswith((WARN, ERR))]
                if info is None:
                    self.assertEqual(problems[:1], [WARN + "Could not open file '%s/main_export_info': "
                                                    "No such file or directory." % os.path.realpath(r.root)])
                    del problems[:1]
                if refusal:
                    self.assertEqual(problems, [refusal])
                    self.assertNotIn(INFO + "Done exporting!", r.loglines)
                    self.assertEqual(sorted(os.listdir(r.pref)), ["crash_log_000.txt", "log.txt"])
                    continue
                self.assertEqual(problems, [])
                self.assertIn(INFO + "Done exporting!", r.loglines)
                run = self.run_exported(os.path.join(r.pref, "game_exports", "game_linux"))
                self.assertEqual(run.status, 0, run.stderr[-2000:])
                self.assertIn(INFO + "the game started", run.loglines)
                self.assertEqual([l for l in run.loglines if l.startswith((WARN, ERR))], [])


if __name__ == "__main__":
    main()
