// Guards that put things back on every way out of a scope, also when a
// script error unwinds through it (debug::script_error_t): `restore_t` gives
// a variable back its value, `on_exit_t` runs a function. Neither copies nor
// throws from its end. Used wherever engine code changes module state for a
// while; the objects of C libraries keep their own deleters.
#pragma once

#include <utility>

namespace pimlo {

// At the end of the scope, `var` gets back the value it had when the guard
// was made; the second form sets it to `now` meanwhile. `var` is the same
// variable at both ends: to put back a field reached through a pointer that
// may move meanwhile, use on_exit_t.
template <class T>
class restore_t {
 public:
  explicit restore_t(T& v) : var(v), old(v) {}
  template <class U>
  restore_t(T& v, U&& now) : var(v), old(v) {
    v = std::forward<U>(now);
  }
  ~restore_t() { var = std::move(old); }
  restore_t(const restore_t&) = delete;
  restore_t& operator=(const restore_t&) = delete;

 private:
  T& var;
  T old;
};

// Runs `fn` at the end of the scope unless dismissed; `fn` must not throw
// (it runs from a destructor).
template <class F>
class on_exit_t {
 public:
  explicit on_exit_t(F f) : fn(std::move(f)) {}
  ~on_exit_t() {
    if (armed) fn();
  }
  // The way out that needs nothing undone: `fn` will not run.
  void dismiss() { armed = false; }
  on_exit_t(const on_exit_t&) = delete;
  on_exit_t& operator=(const on_exit_t&) = delete;

 private:
  F fn;
  bool armed = true;
};

}  // namespace pimlo
