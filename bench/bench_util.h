// Shared by the benchmark programs: run every registered benchmark, keep each
// one's real time per iteration, and print a figure beside its baseline.
#pragma once
#include <map>
#include <string>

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

}  // namespace bench
