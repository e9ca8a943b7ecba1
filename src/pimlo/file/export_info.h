// The export info file of a project: its identity (title, developer, package
// name, icon) and the list of its files with what an export does with each.
// Read by the exporter at the start of every export; the title, developer and
// main script are those of project.h.
#pragma once
#include <string>
#include <vector>

namespace pimlo::file {

// File type of an action line; the values are the codes the file's entries
// carry.
enum class exptype_e : char {
  lua = 'l',
  png = 'p',
  ttf = 'a',
  wav = 'w',
  mp3 = 'm',
  shd = 's',
  bnk = 'b',
  txt = 't',
  enc = 'e',
  fil = 'f',
  dir = 'd',
  none = ' ',
};

// One line of the export info file.
struct _entry_t {
  std::string text;  // action line: the path as written; comment: after '#'; info: "key: value"
  char action;       // 'i' include, 'e' ignore, 'c' copy, 'm' make, '>' info, '#' comment
  exptype_e type;    // none for info and comment lines
};

extern std::string __package;          // names the exports and gives the package seed
extern std::string __icon;             // icon image of the exports; may be empty
extern std::vector<_entry_t> __files;  // the file's entries, defaults in front

// Empties the list and the title, developer, package and icon, then reads the
// export info file (the one beside the executable first) into them. False
// when the default table stands in for it (no file, or nothing in it).
bool _readprj();
// What _readprj does with the file's content: "" gives the default table
// (and false).
bool _parseprj(const std::string& content);
// The export info text of the list.
std::string _prjtext();
// One entry as that text writes it, without its line end.
std::string _prjline(const _entry_t& e);
// Writes the list as the export info file; nothing while no program runs.
void _writeprj();
// Appends an entry and writes the file, unless an entry of that text exists.
void addprj(const std::string& text, char action, exptype_e type);
// ".lua", ".png"... for the seven types that have an extension, else "".
std::string _type_ext(exptype_e type);

// Where the exporter takes a project file from: beside the executable (the
// project's own folder) when it is there, so that an export never packs a
// stale copy an earlier run left in the preference folder; else wherever
// get_path finds it (a missing path is given back for file_exists to refuse).
// The extension is added when the name lacks it; an empty one adds nothing.
std::string _source_path(const std::string& name, const std::string& extension);

}  // namespace pimlo::file
