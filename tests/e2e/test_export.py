"""Export end to end: a game calls export() on its project, which lies beside
the executable; the six packages are read back independently (the zip
archives with Python's zipfile, data.pmk with the package reader of
test_package), and an exported package starts in the engine like one made by
the packer."""
import os
import shutil
import struct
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
                    if mode == 0o100777:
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


if __name__ == "__main__":
    main()
