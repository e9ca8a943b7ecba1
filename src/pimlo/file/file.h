// Path model, whole-file reading and writing, compressed enc files and
// folders. The game package (reader and writer) is in project.h, included
// here because every file reader asks the package first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pimlo/file/project.h"

namespace pimlo::file {

// Folder texts, each ending with '/' once start-up has run.
extern std::string __exe_name;   // the program's file name
extern std::string __path;       // current folder (moved by cd)
extern std::string __work_path;  // relative results are made against it
extern std::string __load_path;  // the executable's folder
extern std::string __prefpath;   // preference folder; empty until first asked for

// Path model.
std::string init_files(const std::string& program_path);
std::string pref_path();
std::string get_path(const std::string& name, bool project, bool allow_missing);
std::string get_path(const std::string& name, const std::string& extension, bool project, bool allow_missing);
std::string absolute_path(const std::string& name);
bool file_exists(const std::string& path);
std::string _at_path(const std::string& name);
std::string _smp_path(const std::string& path);
std::string _rel_path(const std::string& path, bool simplify);
std::string _abs_path(const std::string& path);
std::string _find_existing(const std::string& name);
void _mkdirs(const std::string& path);
void _copy_file(const std::string& destination, const std::string& source);
std::string exe_name(bool full);
std::string _get_parent_path(const std::string& path);
void _working_path(const std::string& path);
bool _exists(const std::string& path);
// Absolute as the path model counts it: a leading separator ('/' or '\\')
// or a drive letter's colon.
bool _is_absolute(const std::string& path);
bool _isfolder(const std::string& path);
bool _isfile(const std::string& path);
int _mkdir(const std::string& path, unsigned mode);
// Reads a whole regular file; false with the system's error number otherwise
// (a folder gives EISDIR).
bool _read_file(const std::string& path, std::string& out, int* error);
// Writes a whole file (made or truncated); false with the error number when
// it cannot be opened (*opened false) or not every byte reached it.
bool _write_file(const std::string& path, const std::string& data, bool* opened, int* error);

// Files and folders. The writers return whether every byte reached the file.
bool file(const std::string& name, const std::string& data);
std::string file(const std::string& name);
std::string prjfile(const std::string& name);
bool encfile(const std::string& name, const std::string& data);
std::string encfile(const std::string& name);
std::string encprjfile(const std::string& name);
std::string _dec(const std::string& data, const std::string& name);
std::string cd();
std::string cd(const std::string& name);
std::vector<std::string> ls();
std::vector<std::string> ls(const std::string& name, bool quiet);
std::vector<std::string> _ls(const std::string& path, bool quiet);
void folder();
// Starts the desktop opener "xdg-open" with `arg` as its one argument and no
// shell between, for a folder (folder) or a URL (pimlo::url). It is not
// waited for: a browser run in the foreground would freeze the game.
void _open_desktop(const std::string& arg);
// Reaps the openers that have ended; called before each start and once per
// frame step. Returns how many still run.
size_t _reap_openers();
std::string desktop_path();
bool isfile(const std::string& name);
bool isfolder(const std::string& name);
void mkdir(const std::string& name, bool clear);
void abs_mkdir(const std::string& path, bool clear);
void _rm_content(const std::string& path);
void rm(const std::string& name);
std::string namefind(const std::string& base, const std::string& extension, int digits);

}  // namespace pimlo::file
