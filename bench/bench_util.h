// Shared by the benchmark programs: run every registered benchmark, keep each
// one's real time per iteration, and print a figure beside its baseline.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "pimlo/file/project.h"

namespace bench {

// Real time per iteration in nanoseconds, by benchmark name (as registered,
// without arguments' suffixes removed).
using times_t = std::map<std::string, double>;

times_t run_all(int argc, char** argv);
// The time of the first benchmark whose name holds `part`, or 0.
double time_of(const times_t& t, const std::string& part);
// Prints "<label>: <num/den> (target: <target>)" when both times exist.
void print_ratio(const times_t& t, const std::string& label, const std::string& num, const std::string& den,
                 const std::string& target);

// The engine's memory and graphics as start-up leaves them, without windows:
// draw state 0 current, the engine chunk, the default palette and the
// placeholder target.
void start_graphics();

// A private folder holding data.pmk with the given files (title "bench",
// developer "pimlo"), with the headless drivers asked for and the preference
// folder inside it; the folder's path, or "" when it cannot be made.
std::string package_folder(const std::string& main, const std::vector<pimlo::file::prjentry_t>& files);

// Sends the engine's log lines away while alive, so that only the figures
// reach the terminal.
struct quiet_t {
  quiet_t();
  ~quiet_t();
  quiet_t(const quiet_t&) = delete;
  quiet_t& operator=(const quiet_t&) = delete;
  int saved;
};

}  // namespace bench
