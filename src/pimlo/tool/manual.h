// Manual and changelog viewer: the manual text man.dat, kept under the key
// "manual" of the engine's own dat store "pimlo", parsed into categories,
// function entries with their signatures and notes, and changelog versions;
// the texts of help, man, changelog and mantxt made from them. Nothing in
// the runtime starts the manual: until init_manual runs it is empty.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::tool {

struct cat_t;

// One argument of a signature: its word and the depth of optional groups
// ("[") reached at it, which never falls within a signature.
struct arg_t {
  std::string word;
  int32_t depth = 0;
};

struct def_t {
  std::string name;
  std::vector<arg_t> args;
};

// One function entry, inside its category.
struct foo_t {
  cat_t* cat = nullptr;
  std::vector<def_t> defs;
  std::vector<std::string> desc;
  std::vector<std::string> detail;
  std::vector<std::string> see_also;
};

struct cat_t {
  std::string name;
  std::vector<std::string> text;
  std::vector<std::unique_ptr<foo_t>> foos;  // owned; entries point at them
};

enum class change_e : int32_t { added = 0, changed = 1, fixed = 2 };

struct change_t {
  change_e kind = change_e::added;
  std::string text;
};

struct ver_t {
  std::string version;
  std::vector<change_t> changes;
};

enum class entry_e : int32_t { category = 0, function = 1 };

// A name of the manual: a category or a function (by any of its signatures).
struct entry_t {
  entry_e kind = entry_e::category;
  cat_t* cat = nullptr;  // set for a category
  foo_t* foo = nullptr;  // set for a function
};

void init_manual();
void shutdown_manual();

// Each prints its text on the developer console and returns it.
std::string help();
std::string man(bool print);
std::string man(const std::string& name, bool print);
// As above; a name not found is named `shown` on the page (the script's
// value as the game wrote it, when that is no text).
std::string man(const std::string& name, const std::string& shown, bool print);
std::string changelog();
std::string changelog(const std::string& version);
// As above; a version not found is named `shown` in the error report (the
// script's value as the game wrote it, when that is no text).
std::string changelog(const std::string& version, const std::string& shown);
// Writes the whole manual to "manual.txt" in the preference folder.
void mantxt();

// The manual as mantxt writes it.
std::string _mantxt();
// Empties the manual and parses man.dat text into it, once, to its end.
void _load_manual(const std::string& data);
// Appends the signature in text[start, end) to f; returns its name.
std::string _read_def(foo_t& f, const std::string& text, size_t start, size_t end);
std::string _foo_def(const foo_t& f);
std::string _changelog(const ver_t& v);
void _add_listed(std::string& out, const std::vector<std::string>& list, const std::string& prefix,
                 const std::string& suffix);

}  // namespace pimlo::tool
