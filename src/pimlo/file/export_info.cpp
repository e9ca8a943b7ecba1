// The export info file: "<project>_export_info", plain text, one entry a
// line: comments ('#'), project info ('>' key: value) and action lines
// (action : type : path). Globals: the package name, the icon path and the
// entry list. Read by the exporter (export.cpp); main thread only.
#include "pimlo/file/export_info.h"

#include "pimlo/base/bytes.h"
#include "pimlo/base/debug.h"
#include "pimlo/file/file.h"
#include "pimlo/file/project.h"

namespace pimlo::file {

std::string __package;          // names the exports; gives the package seed
std::string __icon;             // icon image path of the exports
std::vector<_entry_t> __files;  // the export info's entries, in file order

namespace {

struct type_text_t {
  const char* word;
  exptype_e type;
  const char* ext;
};
// Type words, their codes and their extensions, read both ways.
constexpr type_text_t __types[] = {
    {"lua", exptype_e::lua, ".lua"}, {"png", exptype_e::png, ".png"}, {"ttf", exptype_e::ttf, ".ttf"},
    {"wav", exptype_e::wav, ".wav"}, {"mp3", exptype_e::mp3, ".mp3"}, {"shd", exptype_e::shd, ".shader"},
    {"bnk", exptype_e::bnk, ".bnk"}, {"txt", exptype_e::txt, ""},     {"enc", exptype_e::enc, ""},
    {"fil", exptype_e::fil, ""},     {"dir", exptype_e::dir, ""},
};

struct action_text_t {
  const char* word;    // as read
  char action;
  const char* prefix;  // as written: ten characters, so the colons line up
};
constexpr action_text_t __actions[] = {
    {"include", 'i', "include : "},
    {"ignore", 'e', " ignore : "},
    {"copy", 'c', "   copy : "},
    {"make", 'm', "   make : "},
};

constexpr const char* __default_comments[] = {
    " These are the files used by the project and what should be done with them when exporting the project. "
    "Some of these files may not be used anymore, in which case you can safely remove their lines in this file.",
    " Files set as 'include' will effectively be read-only in the export. Change to 'copy' if you wish the export "
    "to be able to write to them.",
    " Set files to 'ignore' if you don't want them to be added to the export at all.",
    " You can add comments like these to this file by starting a new line with '#'.",
    " Lines starting with '>' define project info used by the engine. Recognized keys are 'title', 'dev', "
    "'package', and 'icon'.",
};

bool blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string& s, size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// A word: from i to the next blank or ':'.
size_t word_end(const std::string& s, size_t i) {
  while (i < s.size() && !blank(s[i]) && s[i] != ':') ++i;
  return i;
}

// From the first non-blank at or after i to the last non-blank of the line.
std::string rest(const std::string& s, size_t i) {
  i = skip_blanks(s, i);
  size_t end = s.size();
  while (end > i && blank(s[end - 1])) --end;
  return s.substr(i, end - i);
}

exptype_e type_of(const std::string& word) {
  for (const auto& t : __types)
    if (word == t.word) return t.type;
  return exptype_e::none;
}

const char* word_of(exptype_e type) {
  for (const auto& t : __types)
    if (t.type == type) return t.word;
  return nullptr;
}

void info_line(const std::string& line) {
  size_t k = skip_blanks(line, 1), kend = word_end(line, k);
  std::string key = line.substr(k, kend - k);
  size_t colon = line.find(':', kend);
  std::string value = colon == std::string::npos ? "" : rest(line, colon + 1);
  if (key == "title")
    __title = value;
  else if (key == "dev")
    __dev = value;
  else if (key == "package")
    __package = value;
  else if (key == "icon")
    __icon = value;
  else
    debug::echo("Unrecognized info in export info: " + key + " (did you mean title, dev, package or icon?)");
  __files.push_back({key + ": " + value, '>', exptype_e::none});
}

void action_line(const std::string& line) {
  size_t a = skip_blanks(line, 0), aend = word_end(line, a);
  std::string action = line.substr(a, aend - a);
  // Each part is looked for within the line only; a line short of a part is
  // kept as a comment, like a line whose action word is unknown.
  size_t c1 = line.find(':', aend);
  size_t t = c1 == std::string::npos ? aend : skip_blanks(line, c1 + 1);
  size_t tend = c1 == std::string::npos ? aend : word_end(line, t);
  size_t c2 = c1 == std::string::npos ? c1 : line.find(':', tend);
  char code = '#';
  if (c2 != std::string::npos)
    for (const auto& w : __actions)
      if (action == w.word) code = w.action;
  if (code == '#') {
    std::string path = rest(line, c2 != std::string::npos ? c2 + 1 : c1 != std::string::npos ? c1 + 1 : aend);
    debug::w_log("export info '" + action + "' wasn't recognized for file '" + path + "'.");
    __files.push_back({path, '#', exptype_e::none});
    return;
  }
  __files.push_back({rest(line, c2 + 1), code, type_of(line.substr(t, tend - t))});
}

void default_table() {
  debug::log("No export info file was found for project " + __name);
  for (const char* c : __default_comments) __files.push_back({c, '#', exptype_e::none});
  __files.push_back({__root, 'i', exptype_e::lua});
  __dev = "pimlo";
  __title = "Pimlo";
  __package = "project";
  __icon.clear();
  __files.push_back({" dev: " + __dev, '>', exptype_e::none});
  __files.push_back({" title: " + __title, '>', exptype_e::none});
  __files.push_back({" package: " + __package, '>', exptype_e::none});
  __files.push_back({"> icon: path/to/icon.png", '#', exptype_e::none});
  debug::log("Added to export info: " + __root);
}

}  // namespace

bool _parseprj(const std::string& content) {
  __files.clear();
  __title.clear();
  __dev.clear();
  __package.clear();
  __icon.clear();
  if (content.empty()) {
    default_table();
    return false;
  }
  for (size_t at = 0; at < content.size();) {
    size_t nl = content.find('\n', at);
    size_t end = nl == std::string::npos ? content.size() : nl;
    // A line saved by a Windows editor ends in "\r\n": the '\r' is not part
    // of the path or value (a path ending in '\r' names no file).
    if (end > at && content[end - 1] == '\r') --end;
    std::string line = content.substr(at, end - at);
    if (line.empty()) break;  // an empty line ends the file
    if (line[0] == '#')
      __files.push_back({line.substr(1), '#', exptype_e::none});
    else if (line[0] == '>')
      info_line(line);
    else
      action_line(line);
    at = nl == std::string::npos ? content.size() : nl + 1;
  }
  // Missing identity texts, each put in front: so with all three missing the
  // list begins title, package, dev.
  if (__dev.empty()) {
    __dev = "pimlo";
    __files.insert(__files.begin(), {" dev: " + __dev, '>', exptype_e::none});
  }
  if (__package.empty()) {
    __package = "project";
    __files.insert(__files.begin(), {" package: " + __package, '>', exptype_e::none});
  }
  if (__title.empty()) {
    __title = "Pimlo";
    __files.insert(__files.begin(), {" title: " + __title, '>', exptype_e::none});
  }
  return true;
}

bool _readprj() {
  std::string name = __name + "_export_info";
  std::string beside = __load_path.empty() ? "" : __load_path + name;
  std::string content;
  int err = 0;
  if (!beside.empty() && _read_file(beside, content, &err)) {
  } else if (!__prefpath.empty() && _exists(__prefpath + name)) {
    // A copy an earlier run wrote into the preference folder.
    content = file(name);
  } else if (!beside.empty()) {
    // The warning names the folder the file was looked for in.
    debug::w_log(_unreadable(beside, err));
  } else {
    content = file(name);
  }
  return _parseprj(content);
}

std::string _prjtext() {
  std::string out;
  for (const auto& e : __files) out += _prjline(e) + "\n";
  return out;
}

std::string _prjline(const _entry_t& e) {
  const char* prefix = e.action == '>' ? ">" : "#";
  for (const auto& w : __actions)
    if (e.action == w.action) prefix = w.prefix;
  std::string out = prefix;
  if (const char* word = word_of(e.type)) out += std::string(word) + " : ";
  return out + e.text;
}

void _writeprj() {
  if (__name.empty()) return;
  file(__name + "_export_info", _prjtext());
}

void addprj(const std::string& text, char action, exptype_e type) {
  for (const auto& e : __files)
    if (e.text == text) return;
  __files.push_back({text, action, type});
  _writeprj();
}

std::string _type_ext(exptype_e type) {
  for (const auto& t : __types)
    if (t.type == type) return t.ext;
  return "";
}

std::string _source_path(const std::string& name, const std::string& extension) {
  std::string full = name;
  if (!bytes::ends_with(full, extension)) full += extension;
  if (!full.empty() && !_is_absolute(full) && !__load_path.empty() && _exists(__load_path + full))
    return __load_path + full;
  return get_path(full, false, true);
}

}  // namespace pimlo::file
