// Manual and changelog. Owns the categories (each holding its function
// entries), the name table and the changelog, filled from man.dat by
// init_manual, and makes the texts of help, man, changelog and mantxt, each
// also printed on the developer console. Called by the manual's script
// bindings and the engine shut-down; nothing in the runtime calls
// init_manual, so at run time the manual is empty.
#include "pimlo/tool/manual.h"
#include "pimlo/tool/manual_testing.h"

#include "pimlo/base/debug.h"
#include "pimlo/base/version.h"
#include "pimlo/file/dat.h"
#include "pimlo/file/file.h"
#include "pimlo/tool/console.h"

namespace pimlo::tool {

// Each category, and each function inside it, sits behind its own unique_ptr, so its address stays
// the same while these vectors grow. _load_manual relies on that: it hands out plain pointers to
// them, in __man_map and in each function's cat.
std::vector<std::unique_ptr<cat_t>> __cats;          // categories in file order, each owning its functions
// Categories and functions share this one set of keys, and an entry's kind tells which of its two
// pointers is set, the other being null. The entries own nothing: they point into __cats, so the
// two are emptied together.
std::unordered_map<std::string, entry_t> __man_map;  // category and signature names
std::vector<ver_t> __changelog;                      // versions in file order
const char* const __intro =
    "  Welcome to PIMLO!\n"
    "  PIMLO is a 2D game engine designed for making small neo-retro games and programs.";

namespace {

// Change kinds and their words, read both ways.
constexpr std::pair<const char*, change_e> __change_words[] = {
    {"Added", change_e::added},
    {"Changed", change_e::changed},
    {"Fixed", change_e::fixed},
};

// A kind missing from the table gives "" rather than null, since the callers build a std::string
// straight from the result.
const char* change_word(change_e kind) {
  for (const auto& [word, k] : __change_words)
    if (k == kind) return word;
  return "";
}

// The manual's text: the value of "manual" in the engine's own dat store,
// "" while that store is not open (which the runtime never opens).
std::string manual_data() { return file::getdat("pimlo", "manual"); }

// A line of man.dat that needs a category, function or version before it.
void orphan(size_t line, const char* owner) {
  debug::w_log("Manual line " + std::to_string(line) + " has no " + owner + " before it: skipped.");
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void init_manual() {
  std::string data = manual_data();
  // Returning here also leaves whatever an earlier load filled in as it was, because _load_manual
  // starts by clearing all three stores.
  if (data.empty()) {
    debug::r_log("Couldn't get manual data from pimlo.pmk.");
    return;
  }
  _load_manual(data);
}

void shutdown_manual() {
  __man_map.clear();
  __cats.clear();
}

// ---------------------------------------------------------------- parsing

void _load_manual(const std::string& data) {
  // Loading replaces what was there. The text is read line by line: leading blanks are skipped,
  // the first character says what the line is, and the rest is its content, taken as it stands.
  // What a line attaches to depends on the lines before it, which cat, foo and ver remember.
  __cats.clear();
  __man_map.clear();
  __changelog.clear();
  cat_t* cat = nullptr;
  foo_t* foo = nullptr;
  ver_t* ver = nullptr;  // the last version, taken again after each one appended
  const size_t n = data.size();
  size_t pos = 0, line = 1;
  while (pos < n) {
    while (pos < n && data[pos] == ' ') ++pos;
    if (pos == n) break;
    if (data[pos] == '\n') {
      ++pos;
      ++line;
      continue;
    }
    const char marker = data[pos];
    const size_t start = pos + 1;
    size_t end = data.find('\n', start);
    // A last line without a newline runs to the end of the text, and pos then becomes n, which
    // ends the loop.
    if (end == std::string::npos) end = n;
    pos = end < n ? end + 1 : n;
    // Keeps this line's own number for the warnings, while line already counts the next one.
    const size_t at = line++;
    std::string content = data.substr(start, end - start);
    switch (marker) {
      case '#': {
        __cats.push_back(std::make_unique<cat_t>());
        cat = __cats.back().get();
        cat->name = content;
        // Without this, a '^' line under the new category would be added to the last function of
        // the category before it.
        foo = nullptr;
        __man_map[content] = entry_t{entry_e::category, cat, nullptr};
        break;
      }
      // The same marker serves functions and categories: the text goes to the latest function if
      // one has begun in this category, else to the category itself.
      case '^':
        if (foo)
          foo->desc.push_back(content);
        else if (cat)
          cat->text.push_back(content);
        else
          orphan(at, "category");
        break;
      case '>': {
        if (!cat) {
          orphan(at, "category");
          break;
        }
        cat->foos.push_back(std::make_unique<foo_t>());
        foo = cat->foos.back().get();
        foo->cat = cat;
        // _read_def adds the signature to the function and returns its name as the key. Assigning
        // means that a later '>' or '#' line of the same name takes the key over.
        __man_map[_read_def(*foo, data, start, end)] = entry_t{entry_e::function, nullptr, foo};
        break;
      }
      case '|':
        if (!foo) {
          orphan(at, "function");
          break;
        }
        // A further signature of the current function. The signature is stored in any case, but
        // emplace leaves a name that is already a key with its present owner. After ">rect x" and
        // "|rect x y", the function has two signatures and the key "rect" is unchanged.
        __man_map.emplace(_read_def(*foo, data, start, end), entry_t{entry_e::function, nullptr, foo});
        break;
      case '-':
        if (foo)
          foo->detail.push_back(content);
        else
          orphan(at, "function");
        break;
      case '&':
        if (!foo) {
          orphan(at, "function");
          break;
        }
        // Splits at single blanks: "line circle" gives "line" from 0 to 4, then p is 5 and the
        // rest, "circle", ends the loop. Two blanks in a row give an empty name between them.
        for (size_t p = 0;;) {
          size_t sp = content.find(' ', p);
          foo->see_also.push_back(content.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
          if (sp == std::string::npos) break;
          p = sp + 1;
        }
        break;
      case '*':
        __changelog.push_back(ver_t{content, {}});
        ver = &__changelog.back();
        break;
      case '=': {
        if (!ver) {
          orphan(at, "version");
          break;
        }
        size_t colon = content.find(':');
        std::string word = content.substr(0, colon);
        const change_e* kind = nullptr;
        for (const auto& [w, k] : __change_words)
          if (word == w) kind = &k;
        if (!kind) {
          debug::w_log("Not recognizing '" + word + "' change type in changelog data.");
          break;
        }
        // Skips the colon and the one character after it: in "Fixed: crash" the colon is at 5 and
        // the text starts at 7. The size check gives an empty text when nothing follows, and keeps
        // substr from being asked for a start beyond the end.
        std::string text = colon != std::string::npos && colon + 2 < content.size() ? content.substr(colon + 2) : "";
        ver->changes.push_back(change_t{*kind, text});
        break;
      }
      default:
        break;  // any other first character: the line says nothing
    }
  }
}

// Reads one signature from text[start, end), appends it to f.defs and returns its name. The first
// word is the name, the others are arguments. A leading '[' is taken off and raises the depth for
// that argument and all after it, so "rect x [w [h" gives x at depth 0, w at 1 and h at 2.
std::string _read_def(foo_t& f, const std::string& text, size_t start, size_t end) {
  def_t d;
  int32_t depth = 0;
  for (size_t p = start;;) {
    size_t sp = text.find(' ', p);
    // The search runs over the whole manual, so the blank it finds may belong to a later line; it
    // is then held to the end of this one.
    if (sp == std::string::npos || sp > end) sp = end;
    std::string word = text.substr(p, sp - p);
    if (p == start) {
      d.name = word;
    } else {
      if (!word.empty() && word[0] == '[') {
        word.erase(0, 1);
        ++depth;
      }
      d.args.push_back(arg_t{word, depth});
    }
    if (sp >= end) break;
    p = sp + 1;
  }
  f.defs.push_back(d);
  return f.defs.back().name;
}

// ---------------------------------------------------------------- texts

void _add_listed(std::string& out, const std::vector<std::string>& list, const std::string& prefix,
                 const std::string& suffix) {
  for (const std::string& s : list) out += prefix + s + suffix;
}

// Writes one line per signature, reopening the brackets that _read_def took off: x, w and h at
// depths 0, 1 and 2 become "rect(", a tab, then "x [w [h]] )".
std::string _foo_def(const foo_t& f) {
  std::string out;
  for (const def_t& d : f.defs) {
    out += d.name + "(\t";
    int32_t opened = 0;
    for (const arg_t& a : d.args) {
      // One bracket per argument is enough, because _read_def raises the depth by at most one per
      // word and does not lower it again.
      if (a.depth > opened) {
        out += '[';
        ++opened;
      }
      out += a.word + ' ';
    }
    out.pop_back();  // the last blank, or the tab of a signature without arguments
    // Optional arguments nest to the right, so every bracket opened is closed here, after the last
    // argument.
    out += std::string(size_t(opened), ']') + " )\n";
  }
  // Drops the last newline, as the callers begin what follows with their own. A function without
  // signatures gives "", on which pop_back must not be called.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string _changelog(const ver_t& v) {
  std::string out = "v" + v.version + ":";
  for (const change_t& c : v.changes) out += "\n  " + std::string(change_word(c.kind)) + ": " + c.text;
  return out;
}

std::string help() {
  const std::string text =
      "Commands:\nman - access manual.\ncd  ls - browse files\nload [filename]\nrun  stop  resume\nshutdown\n\n"
      "You can also use this console while your program runs.\nTry loading 'example.lua' and running it!\n";
  console_print(text, nullptr);
  return text;
}

std::string man(bool print) {
  std::string out = std::string(__intro) +
                    "\n  Use 'man [category]' to list functions of that category.\n"
                    "  Use 'man [function]' to get the description of that function.\n"
                    "  Use 'mantxt' to print the complete manual to manual.txt.\n\n"
                    "These are the existing categories:\n";
  for (const auto& c : __cats) out += "  " + c->name;
  if (print) console_print(out + "\n", "::");
  return out;
}

std::string man(const std::string& name, bool print) { return man(name, name, print); }

// Looks up name but reports a failure with shown, so that a caller can search for one form and
// quote another. The text is returned either way; print decides whether it also goes to the
// console.
std::string man(const std::string& name, const std::string& shown, bool print) {
  std::string out;
  // Uses find because indexing the map with an unknown name would add an entry for it.
  auto it = __man_map.find(name);
  if (it == __man_map.end()) {
    out = shown + " is not a known function or category.";
  } else if (it->second.kind == entry_e::function) {
    const foo_t& f = *it->second.foo;
    out = _foo_def(f);
    _add_listed(out, f.desc, "\n  ", "");
    _add_listed(out, f.detail, "\n    ", "");
    if (!f.see_also.empty()) {
      out += "\n\nSee also:";
      _add_listed(out, f.see_also, " ", "");
    }
    out += "\n\nCategory: " + f.cat->name;
  } else {
    const cat_t& c = *it->second.cat;
    out = "Category: " + c.name + "\n";
    _add_listed(out, c.text, "\n  ", "");
    out += "\n\n";
    for (const auto& f : c.foos) {
      const std::string* previous = nullptr;
      for (const def_t& d : f->defs) {
        // Neighbouring signatures of the same name are listed once: rect, rect, fill gives "rect
        // fill". Only the one just before is compared, and previous starts afresh for each
        // function.
        if (!d.name.empty() && !(previous && *previous == d.name)) out += "  " + d.name;
        previous = &d.name;
      }
    }
  }
  if (print) console_print(out + "\n", "--");
  return out;
}

std::string changelog() {
  // The first version in the file is the one shown when none is asked for.
  std::string out = __changelog.empty() ? "" : _changelog(__changelog.front());
  console_print(out, nullptr);
  return out;
}

std::string changelog(const std::string& version) { return changelog(version, version); }

std::string changelog(const std::string& version, const std::string& shown) {
  // Takes off one leading "v", so that "v1.2" and "1.2" find the same version; _changelog puts the
  // "v" back in the heading.
  std::string wanted = !version.empty() && version[0] == 'v' ? version.substr(1) : version;
  for (const ver_t& v : __changelog) {
    if (v.version != wanted) continue;
    std::string out = _changelog(v);
    console_print(out, nullptr);
    return out;
  }
  // Named as asked for, "v" included: "v" alone must not leave the report
  // without its subject.
  std::string message = shown + " version could not be found in the changelog. Known versions are:\n";
  // The newline goes before each version but the first, so the list does not end in an empty line.
  for (size_t i = 0; i < __changelog.size(); ++i) message += (i ? "\n" : "") + __changelog[i].version;
  debug::r_log(message);
  return "";
}

// Builds the whole manual in memory without printing. It walks __cats rather than __man_map, which
// keeps the file's order and writes a function once even when its signatures have several names.
std::string _mantxt() {
  std::string out = "PIMLO v" + std::to_string(version_major) + "." + std::to_string(version_minor) + "." +
                    std::to_string(version_patch) + version_letter + "\n\n" + __intro + "\n\n";
  for (const auto& c : __cats) {
    out += "\n-------------------------------\n\t" + c->name + "\n- - - - - - - - - - - - - - - -\n";
    if (!c->text.empty()) {
      _add_listed(out, c->text, "\n\t", "");
      out += "\n";
    }
    out += "\n\n";
    for (const auto& f : c->foos) {
      out += _foo_def(*f);
      _add_listed(out, f->desc, "\n\t", "");
      _add_listed(out, f->detail, "\n\t\t", "");
      out += "\n\n";
    }
  }
  out += "\n\n-------------------------------\n\tVersion Changelog\n- - - - - - - - - - - - - - - -\n\n";
  for (const ver_t& v : __changelog) {
    out += "v" + v.version;
    for (const change_t& c : v.changes) out += "\n\t" + std::string(change_word(c.kind)) + ": " + c.text;
    out += "\n\n";
  }
  return out;
}

void mantxt() {
  // Said only once the file is whole: the writer has reported a failure.
  if (file::file("manual.txt", _mantxt())) console_print("Saved manual to 'manual.txt'.", nullptr);
}

}  // namespace pimlo::tool
