// Unit-test entry: SDL's headless drivers, a private home and data folder so
// the preference folder and logs land in a temporary place, and the links
// between modules that start-up registers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pimlo/core/core.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::string tmpl = (std::filesystem::temp_directory_path() / "pimlo_unit_XXXXXX").string();
  std::string home = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
  // The same links between modules as the engine's start-up makes.
  pimlo::link_modules();
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::error_code ec;
  if (home != "/tmp") std::filesystem::remove_all(home, ec);
  return status;
}
