// The game package data.pmk: its reader (start-up, then every resource
// loader through getprj), its writer (the packer tool and the exporter) and
// the scrambler both share. The project identity the package carries lives
// here too.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pimlo::file {

// The last 4 bytes of every scrambled block hold its seed XOR this mask. It is
// a format constant, not a secret: anyone with the engine can unscramble a
// package. Changing it makes every existing package unreadable.
constexpr uint32_t scramble_mask = 0x5EC7A3B1u;
// Deflate produces at most 1032 bytes per compressed byte; a stated size
// above this bound (plus a little for tiny streams) cannot be genuine.
constexpr uint64_t inflate_ratio = 1032;
constexpr uint64_t inflate_slack = 64;
// The code given for a size field that is negative as a signed 32-bit number.
constexpr int bad_size_code = -10000;

// The size a compressed blob of `stream` bytes states for its content,
// checked before anything is allocated, and the buffer for that content (one
// byte more, so that an empty content still has an address). Z_OK, or
// bad_size_code for a negative size, Z_DATA_ERROR for a size the stream
// cannot inflate to, Z_MEM_ERROR when the buffer cannot be had. Used by the
// package reader and the enc-file reader.
int _inflate_buffer(int32_t stated, uint64_t stream, std::unique_ptr<unsigned char[]>& out);

// Three things are called "data" in this engine, each by its own name: the
// game package (these __data globals, and data.pmk), the dat stores (dat.h)
// and the data strings that surfaces, fonts and banks are made from.

// Where one file lies in the loaded payload.
struct _dat_chunk_t {
  uint64_t offset;  // first stored byte, just after the entry's 32-bit length
  uint64_t length;  // stored bytes: content plus the 4-byte trailer
};

extern std::unique_ptr<unsigned char[]> __data;  // decompressed payload; null while none is loaded
extern uint64_t __data_size;                     // its length in bytes
extern std::unordered_map<std::string, _dat_chunk_t> __map;  // file name -> where it lies
extern std::string __data_file;  // the package name start-up gave
extern std::string __title;      // the game's title
extern std::string __dev;        // the developer's name
extern std::string __root;       // main script's name, later the running program's path
extern std::string __name;       // running program's file name without folder and extension

// Reading.
std::string loadprj(const std::string& name);
// Reads a package image (the file's bytes, scrambled) into the globals. Gives
// "" on success, else the text for the error box; nothing is kept on failure.
std::string _openprj(const std::string& bytes);
std::string getprj(const std::string& name);
void logprj();
void closeprj();
void newprj(const std::string& path);
void prjtitle(std::string* title, std::string* developer);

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
// A whole package in one call. Gives "" and the bytes in out, or the reason
// it refused.
std::string writeprj(const std::string& package, const std::string& title, const std::string& developer,
                     const std::string& main, const std::vector<prjentry_t>& files, std::string& out);

}  // namespace pimlo::file
