// The project exporter: packs the loaded project, as its export info file
// describes it, into a game package and writes it out as stand-alone Windows,
// macOS and Linux packages (a folder and a zip archive each) in the
// preference folder. Reached from scripts through export(). It sits with the
// developer tools, above graphics (it presents the current window after each
// package), and keeps the files module's namespace.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pimlo/file/export_info.h"

struct zip;  // libzip's archive; its header stays in export.cpp

namespace pimlo::file {

// The whole export. What stops it before any package is written is an
// error report (no project, a name or file that cannot be packed, a game
// that could not start, a missing icon), or a warning when the export folder
// cannot be written into. A target that cannot be written is a warning,
// with what then stands of it; the other targets are still written.
void expprj(const std::vector<std::string>& targets);
// The folder set's order: shorter first.
bool _shorter(const std::string& a, const std::string& b);

// The platform step: package name, data.pmk content, copy list (make entries
// of the folders first, then the copy and make entries), icon path, target
// words ("all" first gives all six; none gives "win"). False when an error
// report (a missing icon) ended it, or a package could not be written whole
// (the lines it logs say what then stands).
bool _export_binaries(const std::string& package, const std::string& content, const std::vector<_entry_t>& copies,
                      const std::string& icon, const std::vector<std::string>& targets);

// What the packages of one export share: the items one of them deflated,
// which the later ones copy deflated (export.cpp).
struct deflated_t;
struct _zip_discarder_t {
  void operator()(::zip* za) const;  // drops an archive that was not written
};

// One package being written. Its items go into a hidden folder beside the
// package folder, and its zip beside that; both take the previous package's
// place only once every item is written whole.
struct package_t {
  package_t(std::string at_, std::string shown_, deflated_t& deflated_)
      : at(std::move(at_)), shown(std::move(shown_)), deflated(deflated_) {}
  std::string at;        // the folder written into
  std::string shown;     // the package folder it becomes, as log lines name it
  deflated_t& deflated;  // shared by this export's packages
  std::unique_ptr<::zip, _zip_discarder_t> zip;  // null when it could not be opened
  // Content key and entry name of the items this zip deflates itself, which
  // later packages may take from it once it is in place.
  std::vector<std::pair<std::string, std::string>> pending;
  bool failed = false;  // an item was not written whole: the package is dropped
};

// One package each, into pkg (its folder made, its zip opened and finished
// here).
void _export_win(package_t& pkg, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned width, unsigned height,
                 bool steamless);
void _export_mac(package_t& pkg, const std::string& package, const std::string& content,
                 const std::vector<_entry_t>& copies, const unsigned char* pixels, unsigned width, unsigned height,
                 bool steamless);
// `icon` is the icon's path ("" for none), `icon_bytes` its file as read
// once for every target, `icon_error` why it could not be read (0: it was).
void _export_linux(package_t& pkg, const std::string& package, const std::string& content,
                   const std::vector<_entry_t>& copies, const std::string& icon, const std::string& icon_bytes,
                   int icon_error, bool steamless);

// Items, each written to the package's folder and added to its zip (a zip
// that could not be opened gives the zip step's warning).
void _add_data(const std::string& content, const std::string& item, package_t& pkg);
void _add_file(const std::string& key, const std::string& item, package_t& pkg);
// To the folder only.
void _dat_file(const std::string& key, const std::string& item, package_t& pkg);
// Copies a project file (read as every file is) into the package as item.
// (file.h's _copy_file(destination, source, error) copies one file to
// another.)
void _copy_file(const std::string& source, const std::string& item, package_t& pkg);
void _file_zip(const std::string& item, package_t& pkg);
void _add_folder(const std::string& item, package_t& pkg);
// Marks an entry of the zip as a Unix executable (host byte 3, mode
// 0100755); called before the zip is finished, which writes it so. Every
// other entry is given its mode as it is added: 0100644, folders 040755.
void _chmod_inzip(package_t& pkg, const std::string& entry);

// The macOS bundle's property list and icon (export_bundle.cpp).
std::string _get_plist(const std::string& package);
std::string _get_icns(const unsigned char* rgba, unsigned width, unsigned height);
// Run-length encodes one channel (channel points at its byte of the first
// pixel) of the icon resampled to 128 x 128.
void _write_encoded(std::string& out, const unsigned char* channel, unsigned width, unsigned height);
// Byte offset in the RGBA pixels of sample i (0 to 16383) of the 128 x 128
// nearest-pixel resampling.
uint64_t _mapidx(uint32_t i, uint32_t width, uint32_t height);

// Builds the engine's own store "pimlo" (manual and export templates) from
// files of the working folder into ../pimlo.pmk. A build step: nothing in
// the runtime calls it.
void make_pimlo_pmk();

}  // namespace pimlo::file
