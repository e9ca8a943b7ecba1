// Snippets of script run in the one script state (lua::init_lua makes it),
// their results read as log texts. The chunk name shows in error texts and
// tracebacks: "test" unless a test asks for another (a program's "main.lua").
#pragma once
#include <string>
#include <vector>

namespace testutil {

// Runs code as a chunk in a protected call: the log text of every value it
// returns, or of the first `results` (nil where it gives fewer) when that is
// 0 or more; {"<error>"} when the call fails. The stack is left as found.
std::vector<std::string> run(const std::string& code, const char* chunk = "test", int results = -1);
// The values of an expression list: run("return " + exprs).
std::vector<std::string> eval(const std::string& exprs, const char* chunk = "test");
// The one value of an expression, or "<N values>" when it gives N others.
std::string eval1(const std::string& expr, const char* chunk = "test");
// The first value of an expression, "[nil]" when it gives none.
std::string first(const std::string& expr, const char* chunk = "test");
// Runs statements in a protected call: the call's result, 0 when it ran
// through (nonzero, and a test failure, when the code does not compile).
int exec(const std::string& code, const char* chunk = "test");

}  // namespace testutil
