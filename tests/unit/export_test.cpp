// The exporter: a project beside the executable exported and its data.pmk read
// back with the package reader; target words; refusals that write nothing;
// package folders cleared without following links; one export at a time in
// an export folder; the icon, icns encoder and property list against
// hand-computed bytes; the template store builder.
// Zip manifests are checked by the end-to-end test, with Python's zipfile.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <zip.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "pimlo/file/dat.h"
#include "pimlo/tool/export.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "pimlo/file/dat_testing.h"
#include "pimlo/file/file_testing.h"
#include "pimlo/file/project_testing.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace fs = std::filesystem;
using testutil::capture_t;
using testutil::read_file;
using testutil::write_file;

namespace {

const std::string main_lua = "log('hello')\n";
const std::string a_png("\x89PNG\0\0\xff" "a", 8);
const std::string notes("line one\nline two\n");

class ExportTest : public ::testing::Test, protected testutil::game_dirs_t, protected testutil::project_t {
 protected:
  std::string exports = pref + "game_exports/";
  void TearDown() override {
    file::closeprj();
    file::__datas.clear();
  }

  // A small project: scripts and data to pack, files to copy (one written
  // without its extension, three folders deep), a folder to make, an icon.
  // The export info is saved with "\r\n" line ends, as a Windows editor would.
  void make_project(const std::string& info_extra = "") {
    write_file(exe + "main.lua", main_lua);
    fs::create_directories(exe + "gfx/sub/deep");
    fs::create_directories(exe + "sfx");
    fs::create_directories(exe + "saves");
    write_file(exe + "gfx/a.png", a_png);
    write_file(exe + "gfx/sub/deep/b.png", "bbb");
    write_file(exe + "sfx/c.wav", "RIFF");
    write_file(exe + "notes.txt", notes);
    std::vector<unsigned char> px = {10, 20, 30, 255, 10, 40, 30, 128};
    lodepng_encode32_file((exe + "icon.png").c_str(), px.data(), 2, 1);
    std::string info =
        "> title: My Game\n> dev: me\n> package: game\n> icon: icon.png\n"
        "include : lua : main.lua\ninclude : png : gfx/a\ninclude : txt : notes.txt\n"
        "   copy : png : gfx/sub/deep/b\n   copy : wav : sfx/c.wav\n   make : dir : saves\n"
        " ignore : png : gfx/a.png\ninclude : png : missing.png\n# a comment\n" +
        info_extra;
    std::string crlf;
    for (char c : info) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file(exe + "main_export_info", crlf);
  }
  // A Linux export, then what a kill while the previous package's entries
  // were carried into the new one leaves: the new package in place, the
  // previous one stepped aside (a copy of it), the new zip not yet in place.
  // The stepped-aside folder.
  std::string cut_short_while_carrying() {
    make_project();
    file::expprj({"linux"});
    const std::string folder = exports + "game_linux", old = exports + ".game_linux.part.old";
    fs::copy(folder, old, fs::copy_options::recursive);
    fs::copy_file(folder + ".zip", exports + ".game_linux.part.zip");
    return old;
  }
  std::vector<std::string> exported() {
    std::vector<std::string> names;
    if (!fs::exists(exports)) return names;
    for (const auto& e : fs::directory_iterator(exports)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

const char* const all_six[] = {"game_linux", "game_linux.zip", "game_linux_steamless", "game_linux_steamless.zip",
                               "game_mac", "game_mac.zip", "game_mac_steamless", "game_mac_steamless.zip",
                               "game_windows", "game_windows.zip", "game_windows_steamless",
                               "game_windows_steamless.zip"};

TEST_F(ExportTest, PackageReadsBackWithTheReader) {
  make_project();
  capture_t cap;
  file::expprj({"all"});
  EXPECT_TRUE(cap.boxes.empty());
  EXPECT_EQ(exported(), std::vector<std::string>(std::begin(all_six), std::end(all_six)));

  const char* homes[] = {"game_windows/", "game_windows_steamless/", "game_mac/game.app/Contents/MacOS/",
                         "game_mac_steamless/game.app/Contents/MacOS/", "game_linux/", "game_linux_steamless/"};
  std::string package = read_file(exports + "game_linux/data.pmk");
  for (const char* home : homes) EXPECT_EQ(read_file(exports + home + "data.pmk"), package) << home;

  ASSERT_EQ(file::_openprj(package), "");
  EXPECT_EQ(file::__title, "My Game");
  EXPECT_EQ(file::__dev, "me");
  EXPECT_EQ(file::__root, "main.lua");
  EXPECT_EQ(file::__map.size(), 3u);  // packed under their names as written
  EXPECT_EQ(file::getprj("main.lua"), main_lua);
  EXPECT_EQ(file::getprj("gfx/a"), a_png);
  EXPECT_EQ(file::getprj("notes.txt"), notes);

  // Copies sit beside each executable, the one written without its
  // extension under the name the game will look for.
  for (const char* home : homes) {
    SCOPED_TRACE(home);
    EXPECT_EQ(read_file(exports + home + "gfx/sub/deep/b.png"), "bbb");
    EXPECT_EQ(read_file(exports + home + "sfx/c.wav"), "RIFF");
    EXPECT_TRUE(fs::is_directory(exports + home + "saves"));
    EXPECT_FALSE(fs::exists(exports + home + "main.lua"));
  }
  EXPECT_EQ(read_file(exports + "game_linux/game"), "");  // templates: the store is never opened
  EXPECT_EQ(read_file(exports + "game_linux/game.png"), read_file(exe + "icon.png"));
  EXPECT_EQ(read_file(exports + "game_mac/game.app/Contents/Resources/game.icns").size(), 17436u);

  std::vector<std::string> order = {"  . treating title: My Game", "  . treating main.lua",
                                    "  . treating gfx/a.png", "  . excluding gfx/a.png",
                                    "  . treating missing.png", "  . Exporting win",
                                    "  . win export done.", "  . Exporting linux_sl",
                                    "  . linux_sl export done.", "  . Done exporting!"};
  size_t at = 0;
  for (const auto& line : cap.lines)
    if (at < order.size() && line == order[at]) ++at;
  EXPECT_EQ(at, order.size()) << "missing " << order[std::min(at, order.size() - 1)];
  for (const auto& line : cap.lines) EXPECT_EQ(line.find(" !! "), std::string::npos) << line;
  EXPECT_FALSE(cap.has("  . treating  a comment"));

  // The same project exports the same package again.
  file::closeprj();
  file::expprj({"linux"});
  EXPECT_EQ(read_file(exports + "game_linux/data.pmk"), package);
}

TEST_F(ExportTest, TargetWords) {
  make_project();
  struct {
    std::vector<std::string> words;
    std::vector<std::string> folders;
    std::vector<std::string> lines;  // the "Exporting" lines
  } cases[] = {
      {{}, {"game_windows", "game_windows.zip"}, {"Exporting win"}},
      {{"windows_sl", "mac"},
       {"game_mac", "game_mac.zip", "game_windows_steamless", "game_windows_steamless.zip"},
       {"Exporting windows_sl", "Exporting mac"}},
      {{"linux", "all", "beos"}, {"game_linux", "game_linux.zip"}, {"Exporting linux", "Exporting all", "Exporting beos"}},
      {{"all", "linux"},
       std::vector<std::string>(std::begin(all_six), std::end(all_six)),
       {"Exporting win", "Exporting win_sl", "Exporting mac", "Exporting mac_sl", "Exporting linux",
        "Exporting linux_sl"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(exports);
    capture_t cap;
    file::expprj(c.words);
    EXPECT_EQ(exported(), c.folders);
    std::vector<std::string> lines;
    for (const auto& l : cap.lines)
      if (l.rfind("  . Exporting ", 0) == 0) lines.push_back(l.substr(4));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ExportTest, TooLongForItsLengthFieldWritesNothing) {
  std::string long_text(65536, 'x');
  struct {
    const char* what;
    std::string info;
    std::string root;
    const char* line;
  } cases[] = {
      {"title", "> title: " + long_text + "\n", "main.lua", "ERR Can't export. The title is longer than 65535 bytes."},
      {"developer", "> dev: " + long_text + "\n", "main.lua",
       "ERR Can't export. The developer's name is longer than 65535 bytes."},
      {"main script", "", long_text, "ERR Can't export. The main script's name is longer than 65535 bytes."},
  };
  write_file(exe + "main.lua", main_lua);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(exe + "main_export_info", "> package: game\ninclude : lua : main.lua\n" + c.info);
    file::__root = c.root;
    capture_t cap;
    file::expprj({"all"});
    EXPECT_TRUE(cap.has(c.line));
    EXPECT_EQ(cap.boxes.size(), 1u);
    EXPECT_FALSE(cap.has("  . Done exporting!"));
    EXPECT_FALSE(fs::exists(exports));
  }
}

TEST_F(ExportTest, NothingReachesOutsideTheExportFolder) {
  make_project("   copy : png : ../outside\n   copy : png : " + exe + "gfx/a.png\n   make : dir : ..\n" +
               "   make : dir : saves/../..\n");
  write_file(tmp.path + "outside.png", "o");
  capture_t cap;
  file::expprj({"linux"});
  for (const char* text : {"../outside.png", "../outside", "..", "saves/../.."}) {
    std::string line = std::string(" !! export info '") + text + "' would reach outside the export folder; it is left out.";
    EXPECT_EQ(cap.has(line), std::string(text) != "../outside.png") << text;
  }
  EXPECT_TRUE(cap.has(" !! export info '" + exe + "gfx/a.png' would reach outside the export folder; it is left out."));
  EXPECT_TRUE(cap.has("  . Done exporting!"));
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(tmp.path)) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"exe", "outside.png", "pref"}));

  // A package name that is not a plain name exports nothing at all.
  for (const char* name : {"../up", "a/b", "a\\b", "..", ".", "/abs"}) {
    SCOPED_TRACE(name);
    write_file(exe + "main_export_info", std::string("> package: ") + name + "\ninclude : lua : main.lua\n");
    fs::remove_all(pref);
    fs::create_directories(pref);
    cap.take();
    cap.boxes.clear();
    file::expprj({"all"});
    EXPECT_EQ(cap.lines, std::vector<std::string>{std::string("ERR Can't export to package name '") + name +
                                                  "': it would reach outside the export folder."});
    EXPECT_EQ(cap.boxes.size(), 1u);
    EXPECT_TRUE(fs::is_empty(pref));
  }
}

TEST_F(ExportTest, PackageFoldersAreClearedWithoutFollowingLinks) {
  make_project();
  fs::create_directories(tmp.path + "keep/inner");
  write_file(tmp.path + "keep/inner/precious.txt", "mine");
  fs::create_directories(exports + "game_linux/old");
  write_file(exports + "game_linux/old/stale.txt", "stale");
  write_file(exports + "game_linux/.hidden", "stays");
  fs::create_directory_symlink(tmp.path + "keep", exports + "game_linux/link");
  // The package folder itself a link: the link goes, never what it points at.
  fs::create_directory_symlink(tmp.path + "keep/inner", exports + "game_mac");
  write_file(exports + "game_linux.zip", "old zip");
  write_file(exports + "other.txt", "not ours");

  file::expprj({"linux", "mac"});
  EXPECT_EQ(read_file(tmp.path + "keep/inner/precious.txt"), "mine");
  EXPECT_FALSE(fs::exists(exports + "game_linux/old"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(exports + "game_linux/link")));
  EXPECT_EQ(read_file(exports + "game_linux/.hidden"), "stays");
  EXPECT_FALSE(fs::is_symlink(exports + "game_mac"));
  EXPECT_TRUE(fs::exists(exports + "game_mac/game.app/Contents/info.plist"));
  EXPECT_NE(read_file(exports + "game_linux.zip"), "old zip");
  EXPECT_EQ(read_file(exports + "other.txt"), "not ours");  // the export folder is never cleared
}

// A package that cannot be written whole keeps the previous one: it is built
// beside the old and takes its place only when whole.
TEST_F(ExportTest, AFailedPackageKeepsThePreviousExport) {
  make_project();
  fs::create_directories(exports + "game_linux");
  write_file(exports + "game_linux/data.pmk", "previous");
  fs::create_directories(exports + "game_linux.zip");  // the new zip cannot take its place
  write_file(exports + "game_linux.zip/in the way", "");
  capture_t cap;
  file::expprj({"linux", "win"});
  EXPECT_TRUE(cap.has(" !! Could not write '" + exports + "game_linux.zip': Is a directory."));
  EXPECT_TRUE(cap.has(" !! linux export failed; its previous export is kept."));
  EXPECT_EQ(read_file(exports + "game_linux/data.pmk"), "previous");
  EXPECT_FALSE(fs::exists(exports + "game_linux/sfx"));
  EXPECT_TRUE(cap.has("  . win export done."));  // the other targets are written
  EXPECT_NE(read_file(exports + "game_windows/data.pmk"), "");
  EXPECT_FALSE(cap.has("  . Done exporting!"));
  EXPECT_EQ(cap.lines.back(),
            " !! Export failed: the lines above say what stands of the packages that could not be written.");
  for (const auto& e : fs::directory_iterator(exports))  // nothing left half-built
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Killed after the new package took the previous one's place, with the
// previous one stepped aside; the player has since made some of its hidden
// entries again in the package folder. Recovery cannot tell those from the
// new build's, so it keeps both, the previous one beside under a name that
// says where it came from. A whole export lets the new build's file replace
// the previous one's, as writing the item over the folder would, and merges
// the folders they both hold.
TEST_F(ExportTest, AnEntryOfTheSameNameIsKeptBesideIt) {
  const std::string folder = exports + "game_linux", old = cut_short_while_carrying();
  write_file(old + "/.itch.toml", "first");
  fs::create_directories(old + "/.notes");
  write_file(old + "/.notes/a.txt", "a");
  write_file(old + "/.notes/b.txt", "old b");
  write_file(folder + "/.itch.toml", "remade");
  write_file(folder + "/.itch.toml.previous-export", "earlier");  // the name is taken
  fs::create_directories(folder + "/.notes");
  write_file(folder + "/.notes/b.txt", "new b");
  capture_t cap;
  file::expprj({"win"});
  EXPECT_TRUE(cap.has("  . Recovered '" + folder + "' from an interrupted export: its new export is now complete."));
  EXPECT_TRUE(cap.has("  . Keeping the previous export's '.itch.toml' as '" + folder +
                      "/.itch.toml.previous-export-2' beside '" + folder + "/.itch.toml'."));
  EXPECT_TRUE(cap.has("  . Keeping the previous export's '.notes/b.txt' as '" + folder +
                      "/.notes/b.txt.previous-export' beside '" + folder + "/.notes/b.txt'."));
  EXPECT_FALSE(fs::exists(old));
  const std::pair<const char*, const char*> kept[] = {
      {"/.itch.toml", "remade"}, {"/.itch.toml.previous-export", "earlier"},
      {"/.itch.toml.previous-export-2", "first"}, {"/.notes/a.txt", "a"},
      {"/.notes/b.txt", "new b"}, {"/.notes/b.txt.previous-export", "old b"}};
  for (const auto& [name, data] : kept) EXPECT_EQ(read_file(folder + name), data) << name;

  make_project("   copy : fil : .itch.toml\n   copy : fil : .notes/c.txt\n");
  write_file(exe + ".itch.toml", "the build's");
  fs::create_directories(exe + ".notes");
  write_file(exe + ".notes/c.txt", "c");
  cap.take();
  file::expprj({"linux"});
  EXPECT_TRUE(cap.has("  . Done exporting!"));
  for (const auto& line : cap.lines) EXPECT_EQ(line.find("Keeping the previous export's"), std::string::npos) << line;
  EXPECT_EQ(read_file(folder + "/.itch.toml"), "the build's");
  EXPECT_EQ(read_file(folder + "/.notes/c.txt"), "c");
  for (const auto& [name, data] : kept) {
    if (std::string(name) != "/.itch.toml") {
      EXPECT_EQ(read_file(folder + name), data) << name;
    }
  }
  EXPECT_FALSE(fs::exists(folder + "/.itch.toml.previous-export-3"));
}

// A kept entry's name that would not fit in a file name (255 bytes) is its
// name cut short at the start of a character, then the suffix: recovery
// never stops on a name it makes. Each case: the name both packages hold,
// and the name the previous one's is kept as, worked out by hand.
TEST_F(ExportTest, KeptNamesFitInAFileName) {
  const std::string folder = exports + "game_linux", old = cut_short_while_carrying();
  std::string e_acute;
  for (int i = 0; i < 125; ++i) e_acute += "\xc3\xa9";  // 250 bytes
  const std::string d_name = ".d" + std::string(250, 'd');
  const std::pair<std::string, std::string> cases[] = {
      {".a" + std::string(237, 'a'), ".a" + std::string(237, 'a') + ".previous-export"},  // 255: fits
      {".b" + std::string(238, 'b'), ".b" + std::string(237, 'b') + ".previous-export"},
      {".c" + std::string(253, 'c'), ".c" + std::string(237, 'c') + ".previous-export"},
      // The 239th byte is the first of the 120th character: 119 are kept.
      {".notes/" + e_acute, ".notes/" + e_acute.substr(0, 238) + ".previous-export"},
      // The first kept name is taken; the second has two bytes less room.
      {d_name, ".d" + std::string(235, 'd') + ".previous-export-2"},
  };
  fs::create_directories(old + "/.notes");
  fs::create_directories(folder + "/.notes");
  for (const auto& [name, kept] : cases) {
    write_file(old + "/" + name, "previous");
    write_file(folder + "/" + name, "new");
  }
  write_file(folder + "/" + d_name.substr(0, 239) + ".previous-export", "taken");
  capture_t cap;
  file::expprj({"win"});
  EXPECT_TRUE(cap.has("  . Recovered '" + folder + "' from an interrupted export: its new export is now complete."));
  EXPECT_TRUE(cap.has("  . Done exporting!"));
  EXPECT_FALSE(fs::exists(old));
  for (const auto& [name, kept] : cases) {
    SCOPED_TRACE(kept.substr(0, 8));
    EXPECT_EQ(read_file(folder + "/" + name), "new");
    EXPECT_EQ(read_file(folder + "/" + kept), "previous");
    EXPECT_TRUE(cap.has("  . Keeping the previous export's '" + name + "' as '" + folder + "/" + kept + "' beside '" +
                        folder + "/" + name + "'."));
  }
  EXPECT_EQ(read_file(folder + "/" + d_name.substr(0, 239) + ".previous-export"), "taken");
}

// Only a whole zip is ever taken for the finished zip of an interrupted
// export: anything else at its name is named, left where it is, and keeps
// that target's previous package.
TEST_F(ExportTest, WhatStandsAtTheFinishedZipsNameIsLeftAlone) {
  make_project();
  file::expprj({"linux"});
  const std::string folder = exports + "game_linux", part_zip = exports + ".game_linux.part.zip";
  const std::string previous = read_file(folder + ".zip");
  struct {
    const char* what;
    void (*make)(const std::string& path);
    std::string (*left)(const std::string& path);
  } cases[] = {
      {"a folder", [](const std::string& p) { fs::create_directories(p), write_file(p + "/inner", "theirs"); },
       [](const std::string& p) { return read_file(p + "/inner"); }},
      {"a file", [](const std::string& p) { write_file(p, "theirs"); }, read_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(part_zip);
    capture_t cap;
    file::expprj({"linux", "win"});
    EXPECT_TRUE(cap.has(" !! Could not recover '" + folder + "' from an interrupted export: '" + part_zip + "' is " +
                        c.what + ", not a zip an export finished."));
    EXPECT_TRUE(cap.has(" !! linux export failed."));
    EXPECT_TRUE(cap.has("  . win export done."));
    EXPECT_EQ(c.left(part_zip), "theirs");
    EXPECT_EQ(read_file(folder + ".zip"), previous);
    fs::remove_all(part_zip);
  }
  capture_t cap;
  file::expprj({"linux"});
  EXPECT_TRUE(cap.has("  . Done exporting!"));
}

// Names the exporter builds paths from: a zero byte would cut every path at
// it (the package folder becoming the preference folder, emptied), a name
// longer than a file name names nothing, and a link at the exports folder
// would send the export elsewhere. Each is refused before anything is touched;
// a package name as a missing one is, with an error report.
TEST_F(ExportTest, RefusedBeforeAnythingIsTouched) {
  write_file(pref + "mine.txt", "keep");
  fs::create_directories(tmp.path + "elsewhere");
  write_file(tmp.path + "elsewhere/theirs.txt", "keep");
  // The longest file name an export makes: libzip's temporary file for the
  // zip of the longest target, "." <package> "_windows_steamless.part.zip."
  // and six characters.
  const size_t longest = NAME_MAX - std::string("._windows_steamless.part.zip.XXXXXX").size();
  struct {
    std::string package;
    std::string line;
  } cases[] = {
      {std::string("\0", 1), "ERR Can't export to package name '?': it holds a zero byte."},
      {std::string("..\0", 3), "ERR Can't export to package name '..?': it holds a zero byte."},
      {std::string(".\0x", 3), "ERR Can't export to package name '.?x': it holds a zero byte."},
      {std::string(240, 'p'), "ERR Can't export to package name '" + std::string(240, 'p') +
                                  "': it is longer than a file name can be."},
      {std::string(longest + 1, 'p'), "ERR Can't export to package name '" + std::string(longest + 1, 'p') +
                                          "': it is longer than a file name can be."},
      {"link", " !! Can't export into '" + pref + "link_exports': it is a link."},
  };
  fs::create_directory_symlink(tmp.path + "elsewhere", pref + "link_exports");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    make_project();
    write_file(exe + "main_export_info", "> package: " + c.package + "\ninclude : lua : main.lua\n");
    capture_t cap;
    file::expprj({"all"});
    EXPECT_TRUE(cap.has(c.line)) << cap.lines.back();
    EXPECT_EQ(cap.boxes.size(), c.line.rfind("ERR ", 0) == 0 ? 1u : 0u);
    EXPECT_FALSE(cap.has("  . Done exporting!"));
    EXPECT_EQ(read_file(pref + "mine.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path + "elsewhere"), fs::directory_iterator()), 1);
  }

  // The longest name that fits exports every target.
  write_file(exe + "main_export_info", "> package: " + std::string(longest, 'p') + "\ninclude : lua : main.lua\n");
  capture_t cap;
  file::expprj({"all"});
  EXPECT_TRUE(cap.has("  . Done exporting!")) << cap.lines.back();
}

// Two exports never write into one export folder at once: the second is
// refused while the first holds it, and touches nothing there, not even what
// looks like a package an interrupted export left.
TEST_F(ExportTest, AnotherExportWritingThereIsLeftAlone) {
  make_project();
  fs::create_directories(exports + ".game_linux.part");
  write_file(exports + ".game_linux.part.zip.abc123", "being written");
  int held = open(exports.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  capture_t cap;
  file::expprj({"linux"});
  EXPECT_TRUE(cap.has(" !! Can't export into '" + exports.substr(0, exports.size() - 1) +
                      "': another export is writing there."));
  EXPECT_FALSE(cap.has("  . Done exporting!"));
  EXPECT_EQ(read_file(exports + ".game_linux.part.zip.abc123"), "being written");
  EXPECT_TRUE(fs::is_directory(exports + ".game_linux.part"));
  EXPECT_FALSE(fs::exists(exports + "game_linux"));
  close(held);

  // Once it is over, what it left is dropped.
  cap.take();
  file::expprj({"linux"});
  EXPECT_TRUE(cap.has("  . Done exporting!"));
  EXPECT_EQ(exported(), (std::vector<std::string>{"game_linux", "game_linux.zip"}));
}

std::string zipped(const std::string& zip_path, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
  if (!za) return "<no zip>";
  std::string out = "<no entry>";
  zip_stat_t st;
  if (zip_stat(za, name.c_str(), 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
      out.assign(st.size, '\0');
      if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out = "<short read>";
      zip_fclose(f);
    }
  }
  zip_discard(za);
  return out;
}

// Later packages take items the first one deflated; an item that a later
// one of its name replaced (in Windows packages, the library template after
// the copied files) must not stand in for the first one's content.
TEST_F(ExportTest, SharedItemsHoldWhatEachPackageWrites) {
  make_project("   copy : fil : SDL2.dll\n");
  write_file(exe + "SDL2.dll", "a copied file");
  file::expprj({"win", "linux", "mac"});
  EXPECT_EQ(zipped(exports + "game_windows.zip", "SDL2.dll"), "");  // the template, written last
  EXPECT_EQ(zipped(exports + "game_linux.zip", "SDL2.dll"), "a copied file");
  EXPECT_EQ(zipped(exports + "game_mac.zip", "game.app/Contents/MacOS/SDL2.dll"), "a copied file");
  EXPECT_EQ(zipped(exports + "game_linux.zip", "sfx/c.wav"), "RIFF");
  std::string package = read_file(exports + "game_linux/data.pmk");
  EXPECT_EQ(zipped(exports + "game_linux.zip", "data.pmk"), package);
  EXPECT_EQ(zipped(exports + "game_windows.zip", "data.pmk"), package);
  EXPECT_EQ(zipped(exports + "game_mac.zip", "game.app/Contents/MacOS/data.pmk"), package);
}

TEST_F(ExportTest, Icons) {
  make_project();
  write_file(exe + "main_export_info", "> package: game\n> icon: nope.png\ninclude : lua : main.lua\n");
  capture_t cap;
  file::expprj({"linux"});
  EXPECT_TRUE(cap.has("ERR Could not find 'nope.png'."));
  EXPECT_FALSE(cap.has("  . Done exporting!"));
  EXPECT_FALSE(fs::exists(exports + "game_linux"));

  // Not a PNG: said in the log (the console, where it is also printed, is
  // not open at run time), no icns, but the Linux package still gets the file.
  write_file(exe + "bad.png", "not a png");
  write_file(exe + "main_export_info", "> package: game\n> icon: bad.png\ninclude : lua : main.lua\n");
  file::expprj({"linux", "mac"});
  EXPECT_TRUE(cap.has(" !! Couldn't load icon from '" + exe + "bad.png' for export."));
  EXPECT_TRUE(cap.has("  . Done exporting!"));
  EXPECT_EQ(read_file(exports + "game_linux/game.png"), "not a png");
  EXPECT_TRUE(fs::exists(exports + "game_mac/game.app/Contents/info.plist"));
  EXPECT_FALSE(fs::exists(exports + "game_mac/game.app/Contents/Resources/game.icns"));

  // No icon at all: no png beside the Linux executable.
  write_file(exe + "main_export_info", "> package: game\ninclude : lua : main.lua\n");
  file::expprj({"linux"});
  EXPECT_FALSE(fs::exists(exports + "game_linux/game.png"));
}

std::string be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Icns, TinyIcons) {
  // 1 x 1: every sample the same pixel, each channel 128 runs of 128.
  const unsigned char one[] = {10, 20, 30, 200};
  std::string want = "icns" + be32(17180) + "it32" + be32(12 + 768) + std::string(4, '\0') +
                     repeat("\xfd\x0a", 128) + repeat("\xfd\x14", 128) + repeat("\xfd\x1e", 128) + "t8mk" +
                     be32(16392) + std::string(16384, char(200));
  EXPECT_EQ(file::_get_icns(one, 1, 1), want);

  // 2 x 1: each row is 64 samples of the left pixel, then 64 of the right.
  const unsigned char two[] = {10, 20, 30, 255, 10, 40, 30, 128};
  want = "icns" + be32(17436) + "it32" + be32(12 + 1024) + std::string(4, '\0') + repeat("\xfd\x0a", 128) +
         repeat("\xbd\x14\xbd\x28", 128) + repeat("\xfd\x1e", 128) + "t8mk" + be32(16392) +
         repeat(std::string(64, char(255)) + std::string(64, char(128)), 128);
  EXPECT_EQ(file::_get_icns(two, 2, 1), want);
}

// A 128 x 128 channel samples each pixel once, in order.
std::string encoded(const std::vector<unsigned char>& samples) {
  std::vector<unsigned char> rgba(4 * 16384);
  for (size_t i = 0; i < 16384; ++i) rgba[4 * i] = samples[i];
  std::string out;
  file::_write_encoded(out, rgba.data(), 128, 128);
  return out;
}

TEST(Icns, RunLengthsAtTheBoundaries) {
  // Alternating samples: 127 times 128 literals and one more as a packet of
  // its own, then the last sample alone.
  std::vector<unsigned char> s(16384);
  for (size_t i = 0; i < s.size(); ++i) s[i] = i % 2 ? 7 : 9;
  std::string out = encoded(s);
  ASSERT_EQ(out.size(), 16639u);
  EXPECT_EQ(out.substr(0, 3), "\x7f\x09\x07");
  EXPECT_EQ(out.substr(129, 4), std::string("\x00\x09\x7f\x07", 4));
  EXPECT_EQ(out.substr(out.size() - 4), std::string("\x00\x09\x00\x07", 4));

  // Runs of 2, 3, 129 and 130, then alternating samples to the end.
  s.assign(16384, 0);
  size_t at = 0;
  for (auto [value, count] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 129}, {4, 130}})
    for (int k = 0; k < count; ++k) s[at++] = uint8_t(value);
  for (size_t i = at; i < s.size(); ++i) s[i] = i % 2 ? 6 : 5;
  out = encoded(s);
  // 1 1 as literals (the third sample differs), a run of three 2s, 128 of the
  // 3s and the 129th as a literal, 128 of the 4s; the other two 4s begin 124
  // packets of 128 literals each followed by one single literal, and 126
  // literals end the channel.
  EXPECT_EQ(out.substr(0, 11), std::string("\x01\x01\x01\x80\x02\xfd\x03\x00\x03\xfd\x04", 11));
  EXPECT_EQ(out.substr(11, 5), std::string("\x7f\x04\x04\x05\x06", 5));
  EXPECT_EQ(out.size(), 11u + 124 * 131 + 127);
  EXPECT_EQ(uint8_t(out[out.size() - 127]), 125);

  // A pair after 128 literals is written as a literal packet of two; 16254
  // equal samples are 126 runs of 128 and a run of 126.
  for (size_t i = 0; i < 128; ++i) s[i] = i % 2 ? 2 : 1;
  s[128] = s[129] = 7;
  for (size_t i = 130; i < s.size(); ++i) s[i] = 9;
  out = encoded(s);
  EXPECT_EQ(out.size(), 129u + 3 + 126 * 2 + 2);
  EXPECT_EQ(out.substr(129, 5), std::string("\x01\x07\x07\xfd\x09", 5));
  EXPECT_EQ(out.substr(out.size() - 4), std::string("\xfd\x09\xfb\x09", 4));
}

TEST(Icns, SamplePlaces) {
  struct {
    uint32_t i, w, h;
    uint64_t offset;
  } cases[] = {
      {0, 1, 1, 0},
      {16383, 1, 1, 0},
      {127, 2, 1, 4},                              // x = 127 * 2 / 128 = 1
      {128 + 64, 3, 3, 4 * (0 * 3 + 1)},           // row 1 of 128 is still source row 0
      {16383, 256, 256, 4 * (254 * 256 + 254)},
      {16383, 1000, 10, 4 * (9 * 1000 + 992)},
      {127, 0x80000000u, 1, 4 * uint64_t(127) << 24},  // products beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(file::_mapidx(c.i, c.w, c.h), c.offset) << c.i << " " << c.w << "x" << c.h;
}

TEST(Plist, ExactText) {
  EXPECT_EQ(file::_get_plist("game"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>CFBundleExecutable</key>\n\t<string>game</string>\n"
            "\t<key>CFBundleGetInfoString</key>\n\t<string>gameo</string>\n"
            "\t<key>CFBundleIconFile</key>\n\t<string>game.icns</string>\n"
            "\t<key>CFBundleIdentifier</key>\n\t<string>com.pimlo.game</string>\n"
            "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
            "\t<key>CFBundleName</key>\n\t<string>game</string>\n"
            "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
            "\t<key>CFBundleShortVersionString</key>\n\t<string>game</string>\n"
            "\t<key>CFBundleSignature</key>\n\t<string>????" "</string>\n"
            "\t<key>CFBundleVersion</key>\n\t<string>game</string>\n"
            "\t<key>LSMinimumSystemVersion</key>\n\t<string>10.7</string>\n"
            "\t<key>NSHighResolutionCapable</key>\n\t<string>YES</string>\n"
            "\t<key>NSSupportsAutomaticGraphicsSwitching</key>\n\t<string>TRUE</string>\n"
            "</dict>\n"
            "</plist>");
  std::string odd = file::_get_plist("R&D <1>");
  EXPECT_NE(odd.find("\t<string>R&amp;D &lt;1&gt;o</string>\n"), std::string::npos);
  EXPECT_EQ(odd.find("R&D"), std::string::npos);
}

TEST(TemplateStore, BuiltFromTheWorkingFolder) {
  testutil::tempdir_t tmp;
  char buf[PATH_MAX];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
  testutil::paths_t paths;
  fs::create_directories(tmp.path + "work");
  ASSERT_EQ(chdir((tmp.path + "work").c_str()), 0);
  file::__path = tmp.path + "work/";
  write_file(tmp.path + "work/man.dat", "the manual");
  write_file(tmp.path + "work/PIMLO_EXPORT_LINUX", std::string("\x7f" "ELF\0", 5));
  write_file(tmp.path + "work/steam_api.dll", "MZ");
  capture_t cap;
  file::make_pimlo_pmk();
  file::__datas.clear();
  file::newdat(tmp.path + "pimlo.pmk", "pimlo");
  EXPECT_EQ(file::getdat("pimlo", "manual"), "the manual");
  EXPECT_EQ(file::getdat("pimlo", "export_linux"), std::string("\x7f" "ELF\0", 5));
  EXPECT_EQ(file::getdat("pimlo", "steam_api_dll"), "MZ");
  // Every template key is there, empty when its file was missing.
  EXPECT_EQ(file::__datas["pimlo"].values.size(), 1u + 14 + 2);
  EXPECT_TRUE(file::__datas["pimlo"].values.count("libsteam_api.so") == 0);
  EXPECT_TRUE(file::__datas["pimlo"].values.count("steam_api_so") == 1);
  std::vector<std::string> steps;
  for (const auto& l : cap.lines)
    if (l.rfind("  . Adding", 0) == 0 || l == "  . Making pimlo.pmk file." || l == "  . All done!") steps.push_back(l);
  EXPECT_EQ(steps, (std::vector<std::string>{"  . Making pimlo.pmk file.", "  . Adding manual.",
                                              "  . Adding Pimlo exports.", "  . Adding DLL files.",
                                              "  . Adding dylib files.", "  . Adding so files.", "  . All done!"}));
  file::__datas.clear();
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

}  // namespace
