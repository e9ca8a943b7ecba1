// Path model, files and the game package.
#pragma once
#include <string>

namespace pimlo::file {

std::string init_files(const std::string& program_path);
std::string pref_path();
std::string get_path(const std::string& name, bool project, bool allow_missing);
// Counts up from 0 and returns the first preference-folder path not yet taken: digits 3 tries
// base000 plus extension, then base001.
std::string namefind(const std::string& base, const std::string& extension, int digits);
void abs_mkdir(const std::string& path, bool clear);

std::string loadprj(const std::string& name);
void logprj();
void closeprj();
// Either pointer may be null; that text is then skipped.
void prjtitle(std::string* title, std::string* developer);

}  // namespace pimlo::file
