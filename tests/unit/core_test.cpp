// System queries, the quit request and the inert Discord entry points.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pimlo/core.h"
#include "pimlo/debug.h"
#include "pimlo/discord.h"
#include "pimlo/file.h"
#include "pimlo/input.h"
#include "testutil.h"

using namespace pimlo;

namespace {

// Puts a fake opener first on PATH that records its arguments, one per line.
struct fake_opener_t {
  testutil::tempdir_t dir;
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  fake_opener_t(const char* body) {
    std::string script = dir.path + "xdg-open";
    testutil::write_file(script, std::string("#!/bin/sh\n") + body);
    chmod(script.c_str(), 0755);
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
  }
  ~fake_opener_t() { setenv("PATH", old_path.c_str(), 1); }
  std::string wait_record() {
    for (int i = 0; i < 500; ++i) {
      std::string r = testutil::read_file(dir.path + "args");
      if (r.find("END\n") != std::string::npos) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
};

}  // namespace

TEST(Core, UrlHandsTheWholeTextToTheOpenerWithoutShellOrWaiting) {
  // The fake sleeps with its output closed, so only a blocking url() would wait.
  fake_opener_t opener(
      "printf '%s\\n' \"$#\" \"$@\" END > \"$(dirname \"$0\")/args\"\n"
      "exec >/dev/null 2>&1\nsleep 3\n");
  const std::string text = "https://x.test/a?b=1&c=2;d=$(id) 'e' `f`";
  auto start = std::chrono::steady_clock::now();
  pimlo::url(text);
  // The opener sleeps: a blocking call would take seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(opener.wait_record(), "1\n" + text + "\nEND\n");
  file::_reap_openers();
}

TEST(Core, UrlWithDoubleQuoteWarnsAndOpensNothing) {
  fake_opener_t opener("echo called > \"$(dirname \"$0\")/args\"\n");
  testutil::capture_t cap;
  pimlo::url("a\"b");
  EXPECT_EQ(cap.lines, std::vector<std::string>{" !! Cannot open a url with a \" in it."});
  usleep(200000);
  EXPECT_EQ(testutil::read_file(opener.dir.path + "args"), "");
}

TEST(Core, UrlWithoutAnyOpenerDoesNothing) {
  std::string old = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  pimlo::url("https://x.test/");
  setenv("PATH", old.c_str(), 1);
  file::_reap_openers();
}

TEST(Core, SystemQueriesHeadless) {
  bool on = true;
  int32_t secs = 0;
  int32_t pct = pimlo::sysbat(&on, &secs);
  EXPECT_FALSE(on);  // no battery in a container: the flag is false
  EXPECT_EQ(pimlo::sysbat(nullptr, nullptr), pct);

  struct row_t {
    const char* lang;
    bool has_lang, has_country;
    const char* language;
    const char* country;
  } rows[] = {{"pt_BR.UTF-8", true, true, "pt", "BR"}, {"de", true, false, "de", ""}, {"C", false, false, "", ""}};
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const row_t& r : rows) {
    setenv("LANG", r.lang, 1);
    std::string language, country;
    bool hl = false, hc = false;
    pimlo::syslang(&language, &hl, &country, &hc);
    EXPECT_EQ(hl, r.has_lang) << r.lang;
    EXPECT_EQ(hc, r.has_country) << r.lang;
    EXPECT_EQ(language, r.language) << r.lang;
    EXPECT_EQ(country, r.country) << r.lang;
  }
}

TEST(Core, QuitIsLoggedOnEveryRequestAndClearedOnlyByInputReset) {
  testutil::capture_t cap;
  input::quit();
  input::quit();
  EXPECT_TRUE(input::quitting());
  EXPECT_EQ(cap.lines, (std::vector<std::string>{"  . Quitting required.", "  . Quitting required."}));
  input::reset_input();
  EXPECT_FALSE(input::quitting());
}

TEST(Core, DiscordIsNeverAvailableAndSilent) {
  testutil::capture_t cap;
  EXPECT_FALSE(discord::init_discord(123456789, true));
  discord::activity_name("x");
  discord::activity_start();
  discord::activity_send();
  discord::update_discord();
  EXPECT_FALSE(discord::discord());
  discord::shutdown_discord();
  EXPECT_TRUE(cap.lines.empty());
}
