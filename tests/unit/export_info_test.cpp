// The export info file: what each kind of line parses to, where parsing
// stops, the defaults and the default table, the exact text written, a
// write-then-read round trip, and which copy of the file is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "pimlo/file/export_info.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"
#include "testutil.h"

namespace file = pimlo::file;
namespace fs = std::filesystem;
using file::exptype_e;
using testutil::capture_t;
using testutil::read_file;
using testutil::write_file;

namespace {

// GoogleTest builds a new fixture object for each test; the two helper bases are constructed in
// the order listed and torn down in reverse. Protected inheritance is enough for the test bodies
// to use members such as exe and pref, because TEST_F derives every test from this class.
class ExportInfoTest : public ::testing::Test, protected testutil::game_dirs_t, protected testutil::project_t {};

// The fields run action, type, text, while the entries of file::__files are initialised as text,
// action, type. An initialiser copied from one to the other has to be reordered.
struct expect_t {
  // One letter per kind of line: 'i' include, 'c' copy, 'm' make, 'e' ignore, '>' project info,
  // '#' a comment or a line that was not recognized.
  char action;
  // Stays none for '>' and '#' entries, and for an action line whose type word is unknown.
  exptype_e type;
  std::string text;
};

// The size check has to come first, since the loop indexes __files by the length of want. A failed
// ASSERT leaves only this helper, so the calling test goes on with its next statement.
void expect_entries(const std::vector<expect_t>& want) {
  ASSERT_EQ(file::__files.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file::__files[i].action, want[i].action);
    EXPECT_EQ(file::__files[i].type, want[i].type);
    EXPECT_EQ(file::__files[i].text, want[i].text);
  }
}

TEST_F(ExportInfoTest, OneLine) {
  struct {
    const char* line;
    char action;
    exptype_e type;
    const char* text;
    // Null means that the line must parse without any output.
    const char* warning;  // or null
  } cases[] = {
      {"include : lua : main.lua", 'i', exptype_e::lua, "main.lua", nullptr},
      {"copy:png:gfx/a.png", 'c', exptype_e::png, "gfx/a.png", nullptr},
      {" \tcopy\t:  png :\tgfx/a.png \t", 'c', exptype_e::png, "gfx/a.png", nullptr},
      {"make : dir : saves", 'm', exptype_e::dir, "saves", nullptr},
      {"ignore : wav : sfx/x y.wav", 'e', exptype_e::wav, "sfx/x y.wav", nullptr},
      {"include : shd : crt", 'i', exptype_e::shd, "crt", nullptr},
      {"include : ttf : f", 'i', exptype_e::ttf, "f", nullptr},
      {"include : mp3 : m", 'i', exptype_e::mp3, "m", nullptr},
      {"include : bnk : b", 'i', exptype_e::bnk, "b", nullptr},
      {"include : enc : e", 'i', exptype_e::enc, "e", nullptr},
      {"include : fil : f", 'i', exptype_e::fil, "f", nullptr},
      {"include : txt : a: b.txt", 'i', exptype_e::txt, "a: b.txt", nullptr},
      {"include : PNG : a.png", 'i', exptype_e::none, "a.png", nullptr},
      {"#  a comment : x", '#', exptype_e::none, "  a comment : x", nullptr},
      {"> icon :  gfx/my icon.png  ", '>', exptype_e::none, "icon: gfx/my icon.png", nullptr},
      {">note:a: b", '>', exptype_e::none, "note: a: b", nullptr},
      {"copi : png : a.png", '#', exptype_e::none, "a.png", " !! export info 'copi' wasn't recognized for file 'a.png'."},
      {"include : main.lua", '#', exptype_e::none, "main.lua",
       " !! export info 'include' wasn't recognized for file 'main.lua'."},
      {"include main.lua", '#', exptype_e::none, "main.lua",
       " !! export info 'include' wasn't recognized for file 'main.lua'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture per case keeps one line's warning out of the next comparison.
    capture_t cap;
    // The three info lines satisfy the defaults, so nothing is inserted in front and the line
    // under test is entry 3 of 4.
    file::_parseprj(std::string("> title: T\n> dev: D\n> package: P\n") + c.line + "\n");
    ASSERT_EQ(file::__files.size(), 4u);
    EXPECT_EQ(file::__files[3].action, c.action);
    EXPECT_EQ(file::__files[3].type, c.type);
    EXPECT_EQ(file::__files[3].text, c.text);
    // Comparing the whole list also catches an unexpected warning on a line that should be silent.
    EXPECT_EQ(cap.lines, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
  // An earlier case did set the icon, so this also shows that each parse drops the value left by
  // the one before.
  EXPECT_EQ(file::__icon, "");  // the last case read no icon
  file::_parseprj("> icon :  gfx/my icon.png  \n");
  EXPECT_EQ(file::__icon, "gfx/my icon.png");
}

// Missing defaults go to the front one at a time, dev first, then package, then title, which is
// why they read in reverse. With only a title given, dev is inserted and package lands before it.
// Default texts begin with a blank, parsed ones do not, so the expected strings differ in that.
TEST_F(ExportInfoTest, EmptyLineEndsTheFileAndDefaultsGoInFront) {
  file::_parseprj("> title: My Game\n");
  expect_entries({{'>', exptype_e::none, " package: project"},
                  {'>', exptype_e::none, " dev: pimlo"},
                  {'>', exptype_e::none, "title: My Game"}});
  EXPECT_EQ(file::__title, "My Game");
  EXPECT_EQ(file::__dev, "pimlo");
  EXPECT_EQ(file::__package, "project");

  file::_parseprj("include : lua : a.lua\n\ninclude : lua : b.lua\n> title: late\n");
  // Neither b.lua nor the late title is reached, as both follow the empty line. The title
  // therefore falls back to the default instead of keeping "My Game" from the parse above.
  expect_entries({{'>', exptype_e::none, " title: Pimlo"},
                  {'>', exptype_e::none, " package: project"},
                  {'>', exptype_e::none, " dev: pimlo"},
                  {'i', exptype_e::lua, "a.lua"}});
  EXPECT_EQ(file::__title, "Pimlo");

  // A first line that is empty is not an empty file: defaults only.
  capture_t cap;
  file::_parseprj("\ninclude : lua : a.lua\n");
  EXPECT_EQ(file::__files.size(), 3u);
  EXPECT_TRUE(cap.lines.empty());

  // Lines saved with "\r\n" read as with "\n", and "\r\n" alone is an empty
  // line.
  file::_parseprj("> title: T\r\n> package: p\r\ninclude : lua : main.lua\r\n#c\r\n\r\ninclude : lua : x.lua\r\n");
  // Only dev was missing, so one default is inserted. The comment text is "c" with no carriage
  // return left on it, and x.lua lies behind the empty line.
  expect_entries({{'>', exptype_e::none, " dev: pimlo"},
                  {'>', exptype_e::none, "title: T"},
                  {'>', exptype_e::none, "package: p"},
                  {'i', exptype_e::lua, "main.lua"},
                  {'#', exptype_e::none, "c"}});
  EXPECT_EQ(file::__title, "T");
  EXPECT_EQ(file::__package, "p");
}

TEST_F(ExportInfoTest, DefaultTableWritten) {
  capture_t cap;
  file::_readprj();  // no file anywhere
  EXPECT_EQ(file::__title, "Pimlo");
  EXPECT_EQ(file::__dev, "pimlo");
  EXPECT_EQ(file::__package, "project");
  EXPECT_EQ(file::__icon, "");
  // The failed open names the executable folder.
  EXPECT_EQ(cap.lines,
            (std::vector<std::string>{" !! Could not open file '" + exe + "main_export_info': No such file or directory.",
                                      "  . No export info file was found for project main",
                                      "  . Added to export info: main.lua"}));
  EXPECT_FALSE(file::_exists(pref + "main_export_info"));  // not written by reading
  // The default table keeps its own order, with the info lines last, unlike defaults added while
  // parsing. Its icon line starts with '#', so it is a comment and __icon stays empty.
  EXPECT_EQ(file::_prjtext(),
            "# These are the files used by the project and what should be done with them when exporting the project. "
            "Some of these files may not be used anymore, in which case you can safely remove their lines in this "
            "file.\n"
            "# Files set as 'include' will effectively be read-only in the export. Change to 'copy' if you wish the "
            "export to be able to write to them.\n"
            "# Set files to 'ignore' if you don't want them to be added to the export at all.\n"
            "# You can add comments like these to this file by starting a new line with '#'.\n"
            "# Lines starting with '>' define project info used by the engine. Recognized keys are 'title', 'dev', "
            "'package', and 'icon'.\n"
            "include : lua : main.lua\n"
            "> dev: pimlo\n"
            "> title: Pimlo\n"
            "> package: project\n"
            "#> icon: path/to/icon.png\n");
}

TEST_F(ExportInfoTest, WrittenLinesAndRoundTrip) {
  file::__files = {
      {"main.lua", 'i', exptype_e::lua}, {"sfx/a", 'e', exptype_e::wav}, {"gfx/b.png", 'c', exptype_e::png},
      {"saves", 'm', exptype_e::dir},    {"notes", 'i', exptype_e::none}, {"title: My: Game", '>', exptype_e::none},
      {" dev: me", '>', exptype_e::none}, {"package: mg", '>', exptype_e::none}, {"icon: i.png", '>', exptype_e::none},
      {" a comment", '#', exptype_e::none}, {"levels.txt", 'c', exptype_e::txt}, {"x", 'i', exptype_e::shd},
  };
  // Actions are right-aligned to the seven characters of "include": "copy" gets three blanks,
  // "ignore" one. Info and comment texts follow their sign directly, so a blank after '>' appears
  // only if the text brings it.
  EXPECT_EQ(file::_prjtext(),
            "include : lua : main.lua\n"
            " ignore : wav : sfx/a\n"
            "   copy : png : gfx/b.png\n"
            "   make : dir : saves\n"
            "include : notes\n"
            ">title: My: Game\n"
            "> dev: me\n"
            ">package: mg\n"
            ">icon: i.png\n"
            "# a comment\n"
            "   copy : txt : levels.txt\n"
            "include : shd : x\n");

  // It is written as "include : notes", which the parser would turn into a '#' entry with a
  // warning.
  file::__files.erase(file::__files.begin() + 4);  // a type-less action line does not read back
  // A copy is needed because _readprj replaces the contents of __files.
  std::vector<file::_entry_t> written = file::__files;
  capture_t cap;
  file::_writeprj();
  EXPECT_TRUE(cap.has("  . Successfully wrote 'main_export_info'."));
  file::_readprj();
  // Equal sizes also show that no defaults were added, since title, dev and package are all
  // present.
  ASSERT_EQ(file::__files.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file::__files[i].action, written[i].action);
    EXPECT_EQ(file::__files[i].type, written[i].type);
    std::string text = written[i].text;
    // The '#' entry needs no such correction: comment text keeps its leading blank.
    if (text == " dev: me") text = "dev: me";  // an info text loses its leading blank
    EXPECT_EQ(file::__files[i].text, text);
  }
  // Only the first colon separates key from value, so the second stays in the title.
  EXPECT_EQ(file::__title, "My: Game");
  EXPECT_EQ(file::__dev, "me");
  EXPECT_EQ(file::__package, "mg");
  EXPECT_EQ(file::__icon, "i.png");
}

TEST_F(ExportInfoTest, AddOnlyWhatIsNew) {
  file::__files = {{"main.lua", 'i', exptype_e::lua}};
  capture_t cap;
  // An entry counts as known by its text alone: the other action and type neither change the list
  // nor cause a write.
  file::addprj("main.lua", 'c', exptype_e::txt);
  EXPECT_FALSE(file::_exists(pref + "main_export_info"));
  EXPECT_EQ(file::__files.size(), 1u);
  file::addprj("gfx/a.png", 'c', exptype_e::png);
  EXPECT_EQ(read_file(pref + "main_export_info"), "include : lua : main.lua\n   copy : png : gfx/a.png\n");
  file::__name.clear();  // no program: nothing to name the file after
  file::addprj("b", 'i', exptype_e::none);
  // A single success line for three calls proves that neither the known file nor the nameless
  // project led to a write.
  EXPECT_EQ(cap.lines, std::vector<std::string>{"  . Successfully wrote 'main_export_info'."});
}

// Types without a fixed extension give an empty string. For shaders the extension is ".shader",
// not the "shd" used in the file.
TEST_F(ExportInfoTest, Extensions) {
  struct {
    exptype_e type;
    const char* ext;
  } cases[] = {{exptype_e::lua, ".lua"}, {exptype_e::png, ".png"}, {exptype_e::ttf, ".ttf"},
               {exptype_e::wav, ".wav"}, {exptype_e::mp3, ".mp3"}, {exptype_e::shd, ".shader"},
               {exptype_e::bnk, ".bnk"}, {exptype_e::txt, ""},     {exptype_e::enc, ""},
               {exptype_e::fil, ""},     {exptype_e::dir, ""},     {exptype_e::none, ""}};
  for (const auto& c : cases) EXPECT_EQ(file::_type_ext(c.type), c.ext) << char(c.type);
}

// A file that an earlier run copied into the preference folder is stale: the
// project's own file, beside the executable, is the one read.
TEST_F(ExportInfoTest, ProjectFolderBeforeThePreferenceCopy) {
  // Both folders get the same names with different contents, so the title read tells which copy
  // was used.
  write_file(pref + "main_export_info", "> title: Stale\n");
  write_file(exe + "main_export_info", "> title: Fresh\n");
  write_file(pref + "a.png", "stale");
  write_file(exe + "a.png", "fresh");
  write_file(pref + "only_pref.txt", "p");
  file::_readprj();
  EXPECT_EQ(file::__title, "Fresh");
  EXPECT_EQ(file::_source_path("a", ".png"), exe + "a.png");
  // An extension that is already there is not added twice.
  EXPECT_EQ(file::_source_path("a.png", ".png"), exe + "a.png");
  EXPECT_EQ(file::_source_path("only_pref.txt", ""), pref + "only_pref.txt");
  // Found in neither folder, the name still yields a preference path, so a returned path does not
  // prove that the file exists.
  EXPECT_EQ(file::_source_path("missing.txt", ""), pref + "missing.txt");
  // A name that already begins with the executable folder gets no second prefix, only the
  // extension.
  EXPECT_EQ(file::_source_path(exe + "a", ".png"), exe + "a.png");
}

}  // namespace
