"""Memory chunks, byte access and banks from a script, end to end: a whole
chunk and bank session (made, written, read back, exported, reloaded from the
exported text and from a bank file), signed and unsigned reads, addresses
that must not wrap, and the deletions and resizes the engine refuses."""
from harness import EngineTest, INFO, WARN, ERR, main


def errs(r):
    return [l for l in r.loglines if l.startswith(ERR)]


def said(r):
    """What the program logged (information lines and warnings)."""
    return [l[len(INFO):] if l.startswith(INFO) else l for l in r.loglines if l.startswith((INFO, WARN))]


SESSION = r"""
local function say(...) local t = {...} local s = "" for i = 1, #t do s = s .. (i > 1 and " " or "") .. tostr(t[i]) end log(s) end
say("newchk", newchk(256, "buf"))
say("info", chkinfo())
wipe(7) say("wipe", peek(0), peek(255)) wipe() say("wipe", peek(100))
-- unsigned reads, and addresses near the top of the 32-bit range
poke4(0, -1) say("u", peek4(0), peek(0), peek2(2))
poke4(252, 0x01020304) poke4(253, 5) poke4(-3, 9) poke2(-1, 9) poke(-1, 9) poke4(-2, 9)
say("top", read(252, 4), peek4(252), peek4(253), peek(-1), peek2(-1), peek4(-2), peek4(-4))
-- values are unsigned integers keeping their low bits; "12" is read as 12
poke(10, 300) poke(11, -1) poke2(12, 258) poke("14", "12") poke(15, 2^32 + 5)
say("low", peek(10), peek(11), read(12, 2), peek(14), peek("14"), peek(15))
-- hex text
write(16, 1234) say("hex", read(16, 2))
write(16, "a0Ff") write(18, "F1", true) say("hex", read(16, 4), read(18, 2, true), read(18, 2, nil))
say("hex", #read(255, 100), "[" .. read(256, 1) .. "]", "[" .. read(0, 0) .. "]")
-- copies, fills, substitutions
write(20, "0102030405") memcpy(21, 20, 4) say("memcpy", read(20, 5))
memset(30, 4, 258) memset(254, 100, 9) memset(-1, 10, 1) say("memset", read(30, 4), read(252, 4))
write(40, "0102030101") memsbs(40, 5, {[1] = 2, [2] = 3}) say("memsbs", read(40, 5))
memsbs(40, 5, 2, 9) say("memsbs", read(40, 5))
memsbs(40, 5, {}) memsbs(40, 5, {["3"] = 7}) memsbs(40, 5, {[265] = 8}) say("memsbs", read(40, 5))
-- string keys read as numbers (a key that is no number is byte 0) without upsetting the walk
write(45, "0807070800") memsbs(45, 5, {["8"] = 1, ["7"] = "2", x = 3}) say("memsbs", read(45, 5))
-- between chunks
say("newchk", newchk(16, "src")) wipe(0) write(0, "AABBCCDD")
chunk("buf") say("chunk", chkinfo())
poke(62, 0x11) poke(63, 0xEE)
transfer(60, "src", 1, 2) transfer(62, "nosuch", 0, 2) transfer(63, "src", 15, 10) say("transfer", read(60, 4))
say("modchk", modchk(512)) say("info", chkinfo())
chunk("_pimlo_") say("chunk", (chkinfo())) chunk("nosuch") say("chunk", (chkinfo())) chunk("buf")

-- banks
say("newbnk", newbnk("m", 4, 3, 2))
say("info", chkinfo())
say("bank", bank(), bnksize())
bset(1, 0, 0x1234) say("cell", bget(1, 0, 1), bget(1, 0), read(2, 2))
bset(1, 0, 0xFF, 0) bset(4, 0, 7) say("cell", read(2, 2), bget(-1, 0), bget(4, 0))
local text = expbnk()
say("exp", text)
file("m.bnk", text)
say("newbnk", newbnk("big", 2, 1, 4, 100))
bset("big", 0, 0, -1) bset("big", 1, 0, 2147483647)
say("signed", bget("big", 0, 0), bget("big", 0, 0, 3), bget("big", 1, 0))
bset("big", 1, 0, 4294967294) say("signed", bget("big", 1, 0), read(100, 8))
bset("1", 1, 0, 6) bset(1, 0, 5) say("forms", bank(), bget(1, 0), bget("1", 1, 0))
delbnk("m")
say("file", newbnk("m2", "m.bnk"), expbnk("m2") == text, bank(), bget("m2", 1, 0))
say("text", newbnk("m3", text, 200), read(202, 2), bank())
say("text", newbnk("m4", 3, 2), bnksize())
say("text", newbnk("m5", "2:1:1:0A0B"), bget(0, 0), bget(1, 0))
say("pkg", newbnk("p", "lvl.bnk"), expbnk())
delbnk() say("del", "[" .. bank() .. "]", "[" .. expbnk() .. "]", bnksize())
bank("m2") bank("zz") say("sel", bank())
-- a bank made in one chunk and deleted while another is current
chunk("src") newbnk("s", 2, 2) chunk("buf")
delbnk("s") say("cross", (chkinfo()))
chunk("src") say("cross", chkinfo()) chunk("buf")
delchk("src") say("gone", (chkinfo()))
stop()
"""


class Session(EngineTest):
    def test_chunk_and_bank_session(self):
        r = self.run_game({"main.lua": SESSION, "lvl.bnk": "1:2:1:0506"})
        self.assertEqual(errs(r), [])
        pref = r.pref
        expected = [
            "Created new memory chunk 'buf'.", "newchk true",
            "info buf 256 0 256",
            "wipe 7 7", "wipe 0",
            "u 4294967295 255 65535",
            "top 04030201 16909060 0 0 0 0 0",
            "low 44 255 0201 12 12 5",
            "hex 1234",
            "hex A0FF0F01 F1 0F01",
            "hex 2 [] []",
            "memcpy 0101020304",
            "memset 02020202 04030909",
            "memsbs 0203030202",
            "memsbs 0903030909",
            "memsbs 0807070808",
            "memsbs 0102020103",
            "Created new memory chunk 'src'.", "newchk true",
            "chunk buf 256 0 256",
            "transfer BBCC1100",
            "modchk true", "info buf 512 0 512",
            "chunk _pimlo_",
            WARN + "Attempt to use inexistant chunk 'nosuch'.", "chunk _pimlo_",
            "Correctly requested 'm_bnk' 0x18 bytes at 0x00 in chunk 'buf'.", "newbnk true",
            "info buf 512 24 488",
            "bank m 4 3 2",
            "cell 18 4660 3412",
            "cell FF12 0 0",
            "exp 4:3:2:0000FF12" + "0" * 40,
            "Successfully wrote 'm.bnk'.",
            "Correctly requested 'big_bnk' 0x08 bytes at 0x64 in chunk 'buf'.", "newbnk true",
            "signed -1 255 2147483647",
            "signed -2 FFFFFFFFFEFFFFFF",
            "forms big 5 0",
            "Deleted bank 'm'.",
            "Correctly requested 'm2_bnk' 0x18 bytes at 0x00 in chunk 'buf'.",
            "file true true m2 4863",
            "Correctly requested 'm3_bnk' 0x18 bytes at 0xC8 in chunk 'buf'.",
            "text true FF12 m3",
            "text true 3 2 1",
            "text true 10 11",
            WARN + "Could not open file '%slvl.bnk': No such file or directory." % pref,
            "Loading lvl.bnk",
            "pkg true 1:2:1:0506",
            "del [] [] 0 0 0",
            WARN + "Bank 'zz' doesn't exist.", "sel m2",
            "Correctly requested 's_bnk' 0x04 bytes at 0x00 in chunk 'src'.",
            "Deleted bank 's'.", "cross buf",
            "cross src 16 0 16",
            "Deleted memory chunk 'src'.", "gone buf",
        ]
        self.assertSubsequence(expected, said(r))
        self.assertIn(WARN + "Tried to export inexistant bank.", r.loglines)
        with open(r.pref_file("m.bnk")) as f:
            self.assertEqual(f.read(), "4:3:2:0000FF12" + "0" * 40)


class Refusals(EngineTest):
    CASES = [
        ('delchk("_pimlo_")', "The '_pimlo_' chunk may only be freed internally, from shutting down."),
        ('delchk("nosuch")', "Could not delete inexistant chunk 'nosuch'."),
        ('newchk(4, "buf") newchk(8, "buf")', "There already exists a memory chunk with the name 'buf'."),
        ("modchk(0)", "Failed to resize '_pimlo_' to 0 bytes."),
        # A chunk whose bytes a live bank reads through is neither freed nor cut.
        ('newchk(16, "lvl") newbnk("m", 2, 2) delchk("lvl")',
         "Could not delete chunk 'lvl': its part 'm_bnk' is still in use."),
        ('newchk(16, "lvl") newbnk("m", 2, 2) modchk(3)',
         "Could not resize 'lvl' to 3 bytes: its part 'm_bnk' would be cut off."),
        # Three arguments with a number second: the dimension form, so two
        # arguments with a number give the text form, which is misformatted.
        ('newbnk("t", 8)', "Couldn't make bank 't': data string is misformatted."),
        ('newbnk("t", "2:x:1:00")', "Couldn't make bank 't': data string is misformatted."),
        ('newbnk("x", -1, -1, 1)', "Could not create bank 'x': memory req failed."),
    ]

    def test_refused_operations_end_the_program(self):
        for code, message in self.CASES:
            with self.subTest(code):
                r = self.run_game({"main.lua": code + '\nlog("after")'})
                self.assertEqual(r.status, 0)
                self.assertEqual(errs(r), [ERR + message])
                self.assertNotIn(INFO + "after", r.loglines)
                self.assertEqual(len(r.boxes), 1)
                # Nothing was deleted before shut-down freed the memory.
                stop = r.loglines.index(INFO + "Initiating shutdown.")
                self.assertEqual([l for l in r.loglines[:stop] if "Deleted memory chunk" in l], [])

    def test_bank_keeps_working_until_its_chunk_is_released(self):
        r = self.run_game({"main.lua": """
newchk(16, "lvl")
newbnk("m", 2, 2)
bset(1, 1, 9)
modchk(4096)
log("grown " .. bget("m", 1, 1))
delbnk("m")
modchk(1)
delchk("lvl")
log("done")
stop()
"""})
        self.assertEqual(errs(r), [])
        self.assertSubsequence([INFO + "grown 9", INFO + "Deleted bank 'm'.", INFO + "Deleted memory chunk 'lvl'.",
                                INFO + "done"], r.loglines)


if __name__ == "__main__":
    main()
