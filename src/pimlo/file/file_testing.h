// The path model's other folders and the save writer's seam, which only the
// tests read or set; only the tests and file.cpp include this header.
#pragma once
#include <cstdint>
#include <string>

namespace pimlo::file {

// Folder texts, each ending with '/' once start-up has run.
extern std::string __exe_name;   // the program's file name
extern std::string __path;       // current folder (moved by cd)
extern std::string __work_path;  // relative results are made against it

// What the save writer asks of the system, replaceable by the unit tests,
// which cannot fill a disk or its inodes: making the temporary file (a
// descriptor, or -1 with errno set) and the free bytes of the file system
// an open file lies on (-1 when unknown).
struct _save_sys_t {
  int (*open_tmp)(const char* path);
  int64_t (*free_bytes)(int fd);
};
extern _save_sys_t __save_sys;

}  // namespace pimlo::file
