// The game package data.pmk: its reader (start-up, then every resource
// loader through getprj), its writer (the packer tool and the exporter) and
// the scrambler both share, and the resource readers that ask the package
// before the disk. The identity it carries (title, developer) is set into
// file.h's globals, which name the preference folder.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pimlo/file/file.h"

namespace pimlo::file {

// The last 4 bytes of every scrambled block hold its seed XOR this mask. It is
// a format constant, not a secret: anyone with the engine can unscramble a
// package. Changing it makes every existing package unreadable.
constexpr uint32_t scramble_mask = 0x5EC7A3B1u;
// Three things are called "data" in this engine, each by its own name: the
// game package (these __data globals, and data.pmk), the dat stores (dat.h)
// and the data strings that surfaces, fonts and banks are made from.

// Where one file lies in the loaded payload.
struct _dat_chunk_t {
  uint64_t offset;  // first stored byte, just after the entry's 32-bit length
  uint64_t length;  // stored bytes: content plus the 4-byte trailer
};

extern std::string __root;       // main script's name, later the running program's path
extern std::string __name;       // running program's file name without folder and extension

// Which file a resource comes from: the package, then the disk, unless said
// otherwise. The package is asked by the exact name, then with the extension
// added when the name lacks it, as the disk lookup adds it: a packed game
// finds what its folder held (_asked_names, _disk_name).
enum class resmode_e {
  asset,           // scripts, images, fonts, sounds, music: the disk file get_path must find
  text,            // shaders: the disk file as file(name) reads it (no extension)
  bank,            // bank files: file(name) first, the package (exact name) only when it gives nothing
};
struct resource_t {
  std::string bytes;   // the content; empty when nothing was read
  std::string shown;   // what messages quote: the name (as found, for a packed file), or the disk file's path
  bool found = true;   // false: the resolver reported the file missing
  bool packed = false; // the bytes came from the package
  int error = 0;       // the error number of a disk file that could not be read
};
// The one reader of resource files. The disk is read as every file is
// (regular files only). Asset readers report an unreadable file themselves
// (error set); the other modes warn as file(name) does.
resource_t read_resource(const std::string& name, const std::string& extension, resmode_e mode);
// The disk half of an asset read: the file get_path must find, with the
// extension added when the name lacks it, read whole (error set when it
// cannot be).
resource_t _read_asset_file(const std::string& name, const std::string& extension);
// The names read_resource asks the package for, in order: the name, then,
// when an extension is given and the name lacks it, the name with it.
std::vector<std::string> _asked_names(const std::string& name, const std::string& extension);
// The one name an asset read looks for on disk when the package gave
// nothing: the name with the extension added as get_path adds it (none
// for an empty extension).
std::string _disk_name(const std::string& name, const std::string& extension);
// Scripts (the main script and require's modules) are assets of this
// extension.
constexpr const char* script_ext = ".lua";

// Package first, then the disk file of that name (plain or enc file).
std::string prjfile(const std::string& name);
std::string encprjfile(const std::string& name);

// Reading.
std::string loadprj(const std::string& name);
// Reads a package image (the file's bytes, scrambled) into the globals. Gives
// "" on success, else the text for the error box; nothing is kept on failure.
std::string _openprj(const std::string& bytes);
std::string getprj(const std::string& name);
void logprj();
void closeprj();
void newprj(const std::string& path);

// The scrambler. Both reseed the shared random generator from the clock when
// done. A buffer under 4 bytes is left alone.
void _encode_buffer(uint32_t seed, unsigned char* buffer, uint64_t length);
// Without destination, unscrambles source in place; with it, writes only the
// even offsets of destination (the caller copied the rest) and leaves source
// as it was.
void _decode_buffer(unsigned char* source, uint64_t length, unsigned char* destination = nullptr);

// Text fields: 16-bit big-endian length, then the bytes. _get_info gives
// false, reading nothing, when the field runs past size; _set_info gives
// false, writing nothing, for a text too long for its length.
bool _get_info(const unsigned char* buffer, uint64_t size, uint64_t& pos, std::string& out);
bool _set_info(std::string& out, const std::string& text);

// Writing. Seeds as a writer chooses them; the reader needs none.
uint32_t _package_seed(const std::string& package);
uint32_t _file_seed(uint32_t package_seed, const std::string& name);
// Why the title, developer and main script name cannot be packed (too long,
// or a title or developer that cannot name the game's folder), or why a file
// of that size cannot be packed under that name; "" when they fit.
std::string _prj_header_problem(const std::string& title, const std::string& developer, const std::string& main);
std::string _prj_entry_problem(const std::string& name, uint64_t size);
// Appends title, developer and main script name; false (nothing appended)
// when _prj_header_problem has one.
bool _prj_header(std::string& payload, const std::string& title, const std::string& developer,
                 const std::string& main);
// Appends one scrambled file entry; false (nothing appended) when the name or
// the content does not fit its length field.
bool _prj_entry(std::string& payload, uint32_t package_seed, const std::string& name, const std::string& content);
// Compresses the payload and scrambles the whole into the package's bytes.
// Gives zlib's code (0 on success), or bad_size_code for a payload of 2^31
// bytes or more.
int _prj_seal(const std::string& payload, uint32_t package_seed, std::string& out, int level = 9);

// Why a title and developer cannot name the game's preference folder (a
// phrase such as "the title is empty"), or "" when they can.
std::string _identity_problem(const std::string& title, const std::string& developer);
// Such a problem as the packer and the exporter refuse it, a sentence.
std::string _identity_refusal(std::string problem);

struct prjentry_t {
  std::string name;  // exactly as scripts will ask for it
  std::string data;
};
// The names the engine asks a package for its main script by, in this
// order: the name, then, when it lacks ".lua", the name with ".lua" added.
// The first that holds content is run; an empty entry counts as none.
std::vector<std::string> _main_names(const std::string& main);
// The one name the engine reads a main script by from disk, beside the
// executable, when the package holds none: the name with ".lua" added when
// it lacks it, case counting ("main.LUA" is read as "main.LUA.lua").
std::string _main_file(const std::string& main);

// A whole package in one call. Gives "" and the bytes in out, or the reason
// it refused.
std::string writeprj(const std::string& package, const std::string& title, const std::string& developer,
                     const std::string& main, const std::vector<prjentry_t>& files, std::string& out);

}  // namespace pimlo::file
