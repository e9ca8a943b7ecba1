// The manual and changelog: the exact texts of a small man.dat written here,
// signatures, the name table, lines with nothing before them, the empty
// manual as scripts see it, and the project's own manual in docs/, which
// must name every function global of a running engine and nothing else.
#include "pimlo/file/dat.h"
#include "pimlo/file/file.h"
#include "pimlo/tool/manual.h"
#include "pimlo/lua/lua.h"
#include "pimlo/lua/lua_lib.h"
#include "pimlo/tool/manual_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "script_util.h"
#include "testutil.h"

using namespace pimlo;

namespace {

const std::string docs = PIMLO_DOCS;

// The small manual of the tests; its last line has no newline.
const char* const small =
    "#Input\n"
    "^Reading buttons.\n"
    ">btn name [player\n"
    "^True while held.\n"
    "-Player defaults to 0.\n"
    "&btnp btnr\n"
    ">spr n x y [w h [flip\n"
    "|spr n x y\n"
    ">cls\n"
    "*0.0.6f\n"
    "=Added: Sprites.\n"
    "=Fixed: Input.\n"
    "=Removed: x\n"
    "*0.0.5\n"
    "=Changed:ab";

const std::string intro =
    "  Welcome to PIMLO!\n  PIMLO is a 2D game engine designed for making small neo-retro games and programs.";
const std::string front =
    intro +
    "\n  Use 'man [category]' to list functions of that category.\n"
    "  Use 'man [function]' to get the description of that function.\n"
    "  Use 'mantxt' to print the complete manual to manual.txt.\n\n"
    "These are the existing categories:\n";

struct ManualTest : ::testing::Test {
  testutil::capture_t cap;
  void TearDown() override { tool::_load_manual(""); }
};

TEST_F(ManualTest, PagesOfASmallManual) {
  tool::_load_manual(small);
  EXPECT_EQ(cap.take(), std::vector<std::string>{" !! Not recognizing 'Removed' change type in changelog data."});
  struct case_t {
    const char* name;
    std::string page;
  } cases[] = {
      {"btn", "btn(\tname [player] )\n  True while held.\n    Player defaults to 0.\n\nSee also: btnp btnr\n\nCategory: Input"},
      {"spr", "spr(\tn x y [w h [flip]] )\nspr(\tn x y )\n\nCategory: Input"},
      {"cls", "cls( )\n\nCategory: Input"},
      // a function's second signature of the same name is listed once
      {"Input", "Category: Input\n\n  Reading buttons.\n\n  btn  spr  cls"},
      {"nothing", "nothing is not a known function or category."},
      {"input", "input is not a known function or category."},
  };
  for (const case_t& c : cases) EXPECT_EQ(tool::man(c.name, false), c.page) << c.name;
  EXPECT_EQ(tool::man(false), front + "  Input");

  EXPECT_EQ(tool::changelog(), "v0.0.6f:\n  Added: Sprites.\n  Fixed: Input.");
  EXPECT_EQ(tool::changelog("v0.0.6f"), "v0.0.6f:\n  Added: Sprites.\n  Fixed: Input.");
  EXPECT_EQ(tool::changelog("0.0.5"), "v0.0.5:\n  Changed: b");
  EXPECT_TRUE(cap.take().empty());
  EXPECT_EQ(tool::changelog("0.0.6"), "");
  EXPECT_EQ(cap.take(), std::vector<std::string>{
                            "ERR 0.0.6 version could not be found in the changelog. Known versions are:\n0.0.6f\n0.0.5"});

  EXPECT_EQ(tool::_mantxt(),
            "PIMLO v0.0.6f\n\n" + intro +
                "\n\n\n-------------------------------\n\tInput\n- - - - - - - - - - - - - - - -\n\n\tReading "
                "buttons.\n\n\nbtn(\tname [player] )\n\tTrue while held.\n\t\tPlayer defaults to 0.\n\nspr(\tn x y [w h "
                "[flip]] )\nspr(\tn x y )\n\ncls( )\n\n\n\n-------------------------------\n\tVersion Changelog\n- - - "
                "- - - - - - - - - - - - -\n\nv0.0.6f\n\tAdded: Sprites.\n\tFixed: Input.\n\nv0.0.5\n\tChanged: b\n\n");

  // The shut-down forgets the pages and keeps the changelog.
  tool::shutdown_manual();
  EXPECT_EQ(tool::man("btn", false), "btn is not a known function or category.");
  EXPECT_EQ(tool::changelog(), "v0.0.6f:\n  Added: Sprites.\n  Fixed: Input.");
}

// Signature lines as the page shows them, from the signature as written.
TEST_F(ManualTest, Signatures) {
  struct case_t {
    const char* def;
    const char* name;
    const char* shown;
  } cases[] = {
      {"cls", "cls", "cls( )"},
      {"spr n x y [w h [flip", "spr", "spr(\tn x y [w h [flip]] )"},
      {"f a  b", "f", "f(\ta  b )"},     // two blanks: an empty word
      {"f a ", "f", "f(\ta  )"},         // a blank at the end: a last, empty word
      {"f [[a", "f", "f(\t[[a] )"},     // one "[" opens a group
      {"f [a [b c", "f", "f(\t[a [b c]] )"},
      {"f a] b", "f", "f(\ta] b )"},    // "]" is part of the word
      {" x", "", "(\tx )"},
  };
  for (const case_t& c : cases) {
    tool::_load_manual(std::string("#C\n>") + c.def + "\n");
    ASSERT_EQ(tool::__man_map.count(c.name), 1u) << c.def;
    EXPECT_EQ(tool::_foo_def(*tool::__man_map[c.name].foo), c.shown) << c.def;
  }
  // An empty name is not listed on the category page.
  EXPECT_EQ(tool::man("C", false), "Category: C\n\n\n");

  // A second ">" of a name takes the name over; a "|" leaves it where it is.
  tool::_load_manual("#C\n>f a\n>f b\n|g c\n>g d\n|f e\n&a  b\n");
  EXPECT_EQ(tool::man("f", false), "f(\tb )\ng(\tc )\n\nCategory: C");
  EXPECT_EQ(tool::man("g", false), "g(\td )\nf(\te )\n\nSee also: a  b\n\nCategory: C");
  EXPECT_EQ(tool::man("C", false), "Category: C\n\n\n  f  f  g  g  f");
}

// Lines that need a category, function or version before them are skipped
// with a warning; blanks before a line, empty lines and lines of any other
// first character are passed over; a last line without newline is read to
// the end of the text.
TEST_F(ManualTest, LinesWithNothingBeforeThem) {
  tool::_load_manual(
      "^intro\n>f a\n|g\n-detail\n&h\n=Added: x\n; a note\n\n   \n  #C\n^about C\n>f a\n=Added: y\n"
      "*1\n=Added\n=Fixed: z\n   >g b  ");
  EXPECT_EQ(cap.take(), (std::vector<std::string>{
                            " !! Manual line 1 has no category before it: skipped.",
                            " !! Manual line 2 has no category before it: skipped.",
                            " !! Manual line 3 has no function before it: skipped.",
                            " !! Manual line 4 has no function before it: skipped.",
                            " !! Manual line 5 has no function before it: skipped.",
                            " !! Manual line 6 has no version before it: skipped.",
                            " !! Manual line 13 has no version before it: skipped.",
                        }));
  ASSERT_EQ(tool::__cats.size(), 1u);
  EXPECT_EQ(tool::man("C", false), "Category: C\n\n  about C\n\n  f  g");
  EXPECT_EQ(tool::_foo_def(*tool::__man_map["g"].foo), "g(\tb   )");
  EXPECT_EQ(tool::changelog(), "v1:\n  Added: \n  Fixed: z");
}

// At run time nothing starts the manual: scripts see it empty.
TEST_F(ManualTest, EmptyManualFromScripts) {
  testutil::tempdir_t tmp;
  testutil::paths_t paths;
  file::__prefpath = tmp.path;
  lua::init_lua();
  struct case_t {
    const char* call;
    std::vector<std::string> results;
  } cases[] = {
      {"man()", {front}},
      // a subject that is no text is named by its log text
      {"man(nil)", {"[nil] is not a known function or category."}},
      {"man({})", {"[table] is not a known function or category."}},
      {"man('')", {" is not a known function or category."}},
      {"man(12)", {"12 is not a known function or category."}},
      {"man('btn', 2)", {"btn is not a known function or category."}},
      {"changelog()", {""}},
      {"help()", {}},
      {"mantxt()", {}},
  };
  for (const case_t& c : cases) EXPECT_EQ(testutil::eval(c.call), c.results) << c.call;
  EXPECT_EQ(testutil::read_file(tmp.path + "manual.txt"),
            "PIMLO v0.0.6f\n\n" + intro +
                "\n\n\n\n-------------------------------\n\tVersion Changelog\n- - - - - - - - - - - - - - - -\n\n");
  cap.lines.clear();
  EXPECT_NE(testutil::exec("changelog(nil) log('not reached')"), 0);
  ASSERT_EQ(cap.lines.size(), 1u);
  const std::string unknown = "ERR [nil] version could not be found in the changelog. Known versions are:\n\n\n";
  EXPECT_EQ(cap.lines[0].rfind(unknown, 0), 0u) << cap.lines[0];

  // With the engine's store closed, starting the manual reports it and keeps
  // what the manual held.
  tool::_load_manual(small);
  cap.lines.clear();
  tool::init_manual();
  EXPECT_EQ(cap.lines, std::vector<std::string>{"ERR Couldn't get manual data from pimlo.pmk."});
  EXPECT_EQ(tool::__cats.size(), 1u);
  lua::shutdown_lua();
}

// The function globals of a fresh script state, as a running program sees
// them: the API, the sandbox's helpers and the standard functions it keeps.
std::set<std::string> live_functions() {
  lua::init_lua();
  lua_State* L = lua::state();
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua::shutdown_lua();
  return names;
}

// The project's manual documents the script environment: read from the
// engine's store without a warning, every function global of a running
// engine has a page, every page names one, each API family is one category.
// The reference docs/manual.txt is the engine's own dump of it.
TEST_F(ManualTest, ProjectManualCoversTheScriptApi) {
  std::string data = testutil::read_file(docs + "/man.dat");
  ASSERT_FALSE(data.empty()) << docs << "/man.dat";
  const std::set<std::string> live = live_functions();
  // A state without the sandbox would pass everything below: make sure the
  // walk saw the API and the kept standard functions, and not what is gone.
  for (const char* name : {"spr", "newwin", "tostr", "pairs", "add", "all", "ord", "print", "require"})
    EXPECT_TRUE(live.count(name)) << name;
  for (const char* name : {"tostring", "pcall", "is_table", "next", "select"}) EXPECT_FALSE(live.count(name)) << name;

  // Read from the engine's own store, as the engine reads its manual.
  testutil::tempdir_t tmp;
  file::newdat(tmp.path + "pimlo", "pimlo");
  file::setdat("pimlo", "manual", data, false);
  cap.lines.clear();
  tool::init_manual();
  file::deldat("pimlo");
  for (const std::string& line : cap.lines)
    EXPECT_TRUE(line.compare(0, 4, " !! ") != 0 && line.compare(0, 4, "ERR ") != 0) << line;

  for (const std::string& name : live) {
    auto it = tool::__man_map.find(name);
    EXPECT_TRUE(it != tool::__man_map.end() && it->second.kind == tool::entry_e::function)
        << "The script global '" << name << "' has no page in docs/man.dat: add a line '>" << name
        << " <arguments>' and its description under the category of its family ('#Lua' for the "
           "functions of the sandbox).";
  }
  std::set<std::string> categories_used;
  for (const luaL_Reg* family : lua::api_families()) {
    // The category this family's pages are in, from its first page found.
    std::string category;
    for (const luaL_Reg* r = family; r->name && category.empty(); ++r) {
      auto it = tool::__man_map.find(r->name);
      if (it != tool::__man_map.end() && it->second.kind == tool::entry_e::function) category = it->second.foo->cat->name;
    }
    for (const luaL_Reg* r = family; r->name; ++r) {
      auto it = tool::__man_map.find(r->name);
      if (it == tool::__man_map.end() || it->second.kind != tool::entry_e::function) continue;  // reported above
      EXPECT_EQ(it->second.foo->cat->name, category)
          << "'" << r->name << "' belongs with the rest of its family, under '#" << category << "'.";
    }
    if (!category.empty()) {
      EXPECT_TRUE(categories_used.insert(category).second) << "'#" << category << "' holds two families.";
    }
  }
  for (const auto& cat : tool::__cats) {
    for (const auto& f : cat->foos) {
      for (const tool::def_t& d : f->defs) {
        EXPECT_TRUE(live.count(d.name))
            << "docs/man.dat has a page for '" << d.name << "', which is no function of a running engine: remove it.";
      }
      EXPECT_FALSE(f->desc.empty()) << "'" << f->defs[0].name << "' says nothing of what it does.";
    }
  }
  ASSERT_FALSE(tool::__changelog.empty());
  EXPECT_FALSE(tool::__changelog.front().changes.empty());

  const std::string reference = docs + "/manual.txt";
  if (std::getenv("PIMLO_WRITE_MANUAL")) testutil::write_file(reference, tool::_mantxt());
  EXPECT_TRUE(testutil::read_file(reference) == tool::_mantxt())
      << "docs/manual.txt is out of date: rewrite it with\n"
         "  PIMLO_WRITE_MANUAL=1 build/tests/pimlo_unit --gtest_filter=ManualTest.ProjectManualCoversTheScriptApi";
}

}  // namespace
