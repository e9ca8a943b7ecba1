// Unit-test entry: SDL's headless drivers, and a private home and data
// folder so the preference folder and logs land in a temporary place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::string tmpl = (std::filesystem::temp_directory_path() / "pimlo_unit_XXXXXX").string();
  std::string home = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::error_code ec;
  if (home != "/tmp") std::filesystem::remove_all(home, ec);
  return status;
}
