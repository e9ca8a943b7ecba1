// System queries, the quit request, the inert Discord entry points and the
// check of the links between modules.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "pimlo/base/debug.h"
#include "pimlo/base/system.h"
#include "pimlo/base/quit.h"
#include "pimlo/file/file.h"
#include "pimlo/gfx/window.h"
#include "pimlo/input/input.h"
#include "pimlo/steam/discord.h"
#include "pimlo/core/core.h"
#include "testutil.h"

using namespace pimlo;

namespace {

// Puts a fake opener first on PATH. It hands its arguments, one per line,
// through the fifo "args" and then blocks on the fifo "release" until the
// test opens it: while it blocks, it is still running, so a caller that came
// back meanwhile did not wait for it. Every step waits on a fifo, none on the
// clock.
struct fake_opener_t {
  testutil::tempdir_t dir;
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  fake_opener_t() {
    std::string script = dir.path + "xdg-open";
    testutil::write_file(script,
                         "#!/bin/sh\n"
                         "exec >/dev/null 2>&1\n"
                         "d=$(dirname \"$0\")\n"
                         "printf '%s\\n' \"$#\" \"$@\" END > \"$d/args\"\n"
                         "read x < \"$d/release\"\n");
    chmod(script.c_str(), 0755);
    mkfifo((dir.path + "args").c_str(), 0600);
    mkfifo((dir.path + "release").c_str(), 0600);
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
  }
  // Lets a blocked opener go without ever waiting: nothing to release is fine.
  ~fake_opener_t() {
    release(O_NONBLOCK);
    setenv("PATH", old_path.c_str(), 1);
  }
  // What the opener was handed; waits until it has started and written it.
  std::string args() { return testutil::read_file(dir.path + "args"); }
  void release(int flags = 0) {
    int fd = open((dir.path + "release").c_str(), O_WRONLY | flags);
    if (fd < 0) return;
    ssize_t n = write(fd, "\n", 1);
    (void)n;
    close(fd);
  }
};

// Reaps until every opener has ended.
void reap_all() {
  while (file::_reap_openers() != 0) sched_yield();
}

}  // namespace

TEST(Core, UrlHandsTheWholeTextToTheOpenerWithoutShellOrWaiting) {
  fake_opener_t opener;
  const std::string text = "https://x.test/a?b=1&c=2;d=$(id) 'e' `f`";
  pimlo::url(text);  // a url() that waited would never come back
  EXPECT_EQ(opener.args(), "1\n" + text + "\nEND\n");
  EXPECT_EQ(file::_reap_openers(), 1u);  // still blocked, still running
  opener.release();
  reap_all();
}

// A started opener would block until released and count as running.
TEST(Core, UrlWithDoubleQuoteWarnsAndOpensNothing) {
  fake_opener_t opener;
  testutil::capture_t cap;
  pimlo::url("a\"b");
  EXPECT_EQ(cap.lines, std::vector<std::string>{" !! Cannot open a url with a \" in it."});
  EXPECT_EQ(file::_reap_openers(), 0u);
}

TEST(Core, UrlWithoutAnyOpenerDoesNothing) {
  std::string old = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  pimlo::url("https://x.test/");
  setenv("PATH", old.c_str(), 1);
  EXPECT_EQ(file::_reap_openers(), 0u);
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

// Every table a lower module reaches a higher one through is filled by
// link_modules alone, and the check it ends with names what is left unset.
TEST(Core, LinkCheckNamesEveryUnsetEntry) {
  EXPECT_TRUE(_missing_links().empty());
  gfx::above_t above = gfx::__above;
  auto report = debug::__sinks.report;
  gfx::__above.pump = nullptr;
  debug::__sinks.report = nullptr;
  EXPECT_EQ(_missing_links(), (std::vector<std::string>{"debug::__sinks.report", "gfx::__above.pump"}));
  gfx::__above = above;
  debug::__sinks.report = report;
  EXPECT_TRUE(_missing_links().empty());
}
