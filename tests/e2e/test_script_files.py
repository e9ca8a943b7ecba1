"""Files from a script, end to end: save data holding zero bytes written and
read back whole (plain and enc files, disk and package), the warnings of
missing files, the copy on first use, cd and ls from the preference folder,
and the forms chosen by the number of arguments."""
import os
import zlib

from harness import EngineTest, INFO, WARN, ERR, main

MAIN = '[string "main.lua"]'

# Save data as a game would hold it: zero bytes anywhere, high bytes too.
SAVE = b"AB\x00CD\x00\x00\xffE"


def errs(r):
    return [l for l in r.loglines if l.startswith(ERR)]


def enc_image(data):
    """An enc file: the content length as 4 big-endian bytes, then zlib."""
    return len(data).to_bytes(4, "big") + zlib.compress(data, 1)


class SaveData(EngineTest):
    def test_zero_bytes_survive_files_and_enc_files(self):
        r = self.run_game({"main.lua": r"""
local data = "AB\0CD\0\0" .. chr(255) .. "E"
file("save.dat", data)
local back = file("save.dat")
log("file " .. #back .. " " .. tostr(back == data))
encfile("save.enc", data)
back = encfile("save.enc")
log("enc " .. #back .. " " .. tostr(back == data))
-- Package entries come back whole as well.
back = file("blob.bin")
log("pkg " .. #back .. " " .. tostr(back == data))
back = encfile("blob.enc")
log("pkgenc " .. #back .. " " .. tostr(back == data))
-- A content that begins with a zero byte is a content, not nothing.
file("z.dat", "\0")
log("zero " .. type(file("z.dat")) .. " " .. #file("z.dat"))
stop()
""", "blob.bin": SAVE, "blob.enc": enc_image(SAVE)})
        self.assertEqual(errs(r), [])
        for line in ("file 9 true", "enc 9 true", "pkg 9 true", "pkgenc 9 true", "zero string 1"):
            self.assertIn(INFO + line, r.loglines)
        self.assertIn(INFO + "Successfully wrote 'save.dat'.", r.loglines)
        self.assertIn(INFO + "Successfully wrote 'save.enc'.", r.loglines)
        with open(r.pref_file("save.dat"), "rb") as f:
            self.assertEqual(f.read(), SAVE)
        with open(r.pref_file("save.enc"), "rb") as f:
            image = f.read()
        self.assertEqual(image[:6], b"\x00\x00\x00\x09\x78\x01")
        self.assertEqual(zlib.decompress(image[4:]), SAVE)

    def test_forms_by_argument_count(self):
        r = self.run_game({"main.lua": """
file("empty.txt", nil)             -- an explicit nil writes an empty file
log("empty " .. type(file("empty.txt")) .. " " .. tostr(isfile("empty.txt")))
encfile("empty.enc", nil)
log("emptyenc " .. type(encfile("empty.enc")))
file("n.txt", 12.5)                -- a number is written as its text
log("num " .. file("n.txt"))
log("pref " .. tostr(pref_path() == pref_path()) .. " " .. pref_path())
log("folders " .. tostr(isfolder("")) .. tostr(isfile("")) .. tostr(isfolder("n.txt")) .. tostr(isfile("n.txt")))
mkdir("a/b/c")
log("mkdir " .. tostr(isfolder("a/b/c")))
local p = namefind("shot_", ".png")
log("find " .. p)
file(p, "x")
log("find " .. namefind("shot_", ".png"))
log("find " .. namefind("n", "", nil))
log("find " .. namefind("n", ".txt", 1))
rm("n.txt")
log("rm " .. tostr(isfile("n.txt")))
log("ls " .. #ls("nosuch") .. " " .. #ls("a/b/c", true))
local l = ls("a", true)
local names = {}
for v in all(l) do names[v] = true end
log("lsa " .. tostr(names["."] and names[".."] and names["b"]) .. " " .. #l)
log("desktop " .. desktop_path())
stop()
"""})
        self.assertEqual(errs(r), [])
        pref = r.pref
        got = [l[len(INFO):] for l in r.loglines if l.startswith(INFO)]
        for line in ("empty nil true", "emptyenc nil", "num 12.5", "pref true " + pref,
                     "folders truefalsefalsetrue", "mkdir true", "find %sshot_000.png" % pref,
                     "find %sshot_001.png" % pref, "find %sn0" % pref, "find %sn0.txt" % pref, "rm false",
                     "ls 0 2", "lsa true 3", "desktop "):
            self.assertIn(line, got)
        # The empty enc file is its length (zero) and the stream of nothing.
        with open(r.pref_file("empty.enc"), "rb") as f:
            image = f.read()
        self.assertEqual(image[:4], b"\x00\x00\x00\x00")
        self.assertEqual(zlib.decompress(image[4:]), b"")
        self.assertEqual(os.path.getsize(r.pref_file("empty.txt")), 0)
        self.assertIn(INFO + "Removed file 'n.txt'.", r.loglines)
        self.assertIn(INFO + "Directory 'nosuch' not found from ", r.loglines)


class Failures(EngineTest):
    def test_missing_files_warn_and_give_nil(self):
        r = self.run_game({"main.lua": """
log(type(file("nosuch.txt")) .. " " .. type(encfile("sub/nosuch.enc")))
log(type(file()))  -- the current folder is no file
rm("gone.txt")
rm("")
stop()
"""})
        self.assertEqual(errs(r), [])
        pref = r.pref
        self.assertSubsequence([
            INFO + "Loading nosuch.txt",
            WARN + "Could not open file '%snosuch.txt': No such file or directory." % pref,
            INFO + "Loading sub/nosuch.enc",
            WARN + "Could not open file '%ssub/nosuch.enc': No such file or directory." % pref,
            INFO + "nil nil",
            WARN + "Could not open file '%s/': Is a directory." % r.root.rstrip("/"),
            INFO + "nil",
            WARN + "Couldn't remove file 'gone.txt': No such file or directory",
            WARN + "Couldn't remove file '': file wasn't found.",
        ], r.loglines)

    def test_error_reports_end_the_program(self):
        cases = [
            ('file("nofolder/x.txt", "data")',
             "Could not create file 'nofolder/x.txt': No such file or directory."),
            # Four bytes of length, then a stream that is not zlib data.
            ('file("bad.enc", "\\0\\0\\0\\5hello")\nencfile("bad.enc")',
             "Failed to decode '%sbad.enc' with error code -3"),
        ]
        for code, message in cases:
            with self.subTest(message):
                r = self.run_game({"main.lua": code + '\nlog("after")'})
                self.assertEqual(r.status, 0)
                self.assertNotIn(INFO + "after", r.loglines)
                self.assertEqual(errs(r), [ERR + (message % r.pref if "%s" in message else message)])
                self.assertEqual(len(r.boxes), 1)


class Folders(EngineTest):
    def test_copy_on_first_use_and_the_preference_folder_winning(self):
        def before(root):
            with open(os.path.join(root, "levels.txt"), "wb") as f:
                f.write(b"level\x00one")
            os.makedirs(os.path.join(root, "data"))
            with open(os.path.join(root, "data", "lvl2.txt"), "w") as f:
                f.write("exe two")
            with open(os.path.join(root, "other.txt"), "w") as f:
                f.write("exe version")
            pref = os.path.join(root, "share", "pimlo", "test")
            os.makedirs(pref)
            with open(os.path.join(pref, "other.txt"), "w") as f:
                f.write("pref version")

        r = self.run_game({"main.lua": """
log("before " .. tostr(isfile("levels.txt")))
local l = file("levels.txt")
log("read " .. #l .. " " .. tostr(l == "level\\0one") .. " " .. tostr(isfile("levels.txt")))
log("sub " .. file("data/lvl2.txt"))
log("other " .. file("other.txt"))
stop()
"""}, before=before)
        self.assertEqual(errs(r), [])
        for line in ("before false", "read 9 true true", "sub exe two", "other pref version"):
            self.assertIn(INFO + line, r.loglines)
        with open(r.pref_file("levels.txt"), "rb") as f:
            self.assertEqual(f.read(), b"level\x00one")
        with open(r.pref_file("data/lvl2.txt")) as f:
            self.assertEqual(f.read(), "exe two")
        # The files beside the executable stay as they were.
        with open(os.path.join(r.root, "other.txt")) as f:
            self.assertEqual(f.read(), "exe version")
        self.assertTrue(os.path.isfile(os.path.join(r.root, "levels.txt")))

    def test_cd_and_ls_from_the_preference_folder(self):
        r = self.run_game({"main.lua": """
log("start [" .. cd() .. "]")
local names = {}
for v in all(ls()) do names[v] = true end
log("exe " .. tostr(names["pimlo"] and names["data.pmk"] and names["."] and names[".."]))
mkdir("saves")
file("saves/slot1.dat", "1")
log("cd " .. cd("saves"))
log("cd " .. cd("nosuch"))
log("cd " .. cd(nil))
names = {}
for v in all(ls()) do names[v] = true end
log("here " .. tostr(names["slot1.dat"]))
-- Relative names still start at the preference folder, not the current one.
log("cd " .. cd("saves"))
log("cd " .. cd(pref_path() .. "saves/.."))
stop()
"""})
        self.assertEqual(errs(r), [])
        rel = os.path.relpath(r.pref, r.root) + "/"
        self.assertEqual(rel, "share/pimlo/test/")
        got = [l[len(INFO):] for l in r.loglines if l.startswith(INFO)]
        self.assertSubsequence([
            "start []", "exe true",
            "Moved to directory: %ssaves/" % rel, "cd %ssaves/" % rel,
            "Directory 'nosuch' not found from %ssaves/" % rel, "cd %ssaves/" % rel,
            "Directory '' not found from %ssaves/" % rel, "cd %ssaves/" % rel,
            "here true",
            "cd %ssaves/" % rel,
            "Moved to directory: %s" % rel, "cd %s" % rel,
        ], got)


if __name__ == "__main__":
    main()
