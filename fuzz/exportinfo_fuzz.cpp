// The export info file (a project's identity and its list of files with what
// an export does with each): the file's text is parsed as the exporter reads
// it, written back as the engine writes it and parsed again. The second
// reading must give the same identity and the same comments and action lines
// (types and paths). Info lines are left out of that comparison: a missing or
// empty identity text is put back in front on every reading. Two writings
// are known not to read back the same, and such texts are skipped:
// an action line whose type word is unknown (it is written without one), and
// a text ending in '\r' (a line that ended "\r\r\n": the reader takes one
// '\r' before a line's end as the editor's).
#include <cstdlib>
#include <vector>

#include "fuzz_util.h"
#include "pimlo/file/export_info.h"
#include "pimlo/file/project.h"

namespace {

namespace file = pimlo::file;

struct identity_t {
  std::string title, dev, package, icon;
  bool operator==(const identity_t& o) const {
    return title == o.title && dev == o.dev && package == o.package && icon == o.icon;
  }
};

identity_t identity() { return {file::__title, file::__dev, file::__package, file::__icon}; }

// The comments and action lines of the list, in order.
std::vector<file::_entry_t> lines() {
  std::vector<file::_entry_t> out;
  for (const auto& e : file::__files)
    if (e.action != '>') out.push_back(e);
  return out;
}

bool same(const std::vector<file::_entry_t>& a, const std::vector<file::_entry_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text || a[i].action != b[i].action || a[i].type != b[i].type) return false;
  return true;
}

bool reads_back() {
  for (const auto& e : file::__files) {
    if (!e.text.empty() && e.text.back() == '\r') return false;
    if (e.action != '>' && e.action != '#' && e.type == file::exptype_e::none) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  file::__root = "main.lua";  // what the default table lists
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  file::_parseprj(fuzz::text(data, size));
  const std::string text = file::_prjtext();
  if (!reads_back()) return 0;
  const identity_t first = identity();
  const std::vector<file::_entry_t> first_lines = lines();
  file::_parseprj(text);
  if (!(identity() == first) || !same(lines(), first_lines)) std::abort();
  return 0;
}
