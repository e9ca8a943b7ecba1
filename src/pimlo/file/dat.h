// Dat stores: named in-memory tables from text keys to byte values, each
// backed by a dat file (".pmk"). Nothing in the runtime opens one; the
// engine's own store "pimlo" (manual, export templates) is read through
// getdat, which gives "" for a store that is not open.
#pragma once
#include <string>
#include <unordered_map>

namespace pimlo::file {

// The dat format version this engine writes, and its reserved keys.
constexpr int dat_version = 6;
constexpr const char* dat_version_key = "__pmk_ver";
constexpr const char* dat_previous_key = "__prv_ver";

struct dat_t {
  std::string path;                                     // absolute path of the dat file, ends ".pmk"
  std::unordered_map<std::string, std::string> values;  // key -> value (any bytes)
  bool newer = false;  // its file was refused as newer: never overwritten by savdat
};

// Every operation that names a store that is not open does nothing.
void newdat(const std::string& path, const std::string& store);
void newdat(const std::string& path);
std::string getdat(const std::string& store, const std::string& key);
void setdat(const std::string& store, const std::string& key, const std::string& value, bool save);
void filetodat(const std::string& store, const std::string& key, const std::string& path);
void dattofile(const std::string& store, const std::string& key, const std::string& path);
void remdat(const std::string& store, const std::string& key);
void clrdat(const std::string& store);
void savdat(const std::string& store);
void deldat(const std::string& store);

}  // namespace pimlo::file
