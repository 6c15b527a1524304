// The system calls through which SaveFileBytes replaces a file. Tests swap them to make a disk
// fail part-way; the program never changes them.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace velkaro::detail {

struct SaveCalls {
  int (*make_temp)(char* name_template, int flags);  // mkostemp
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use: the system's own unless a test replaced them.
SaveCalls& SaveCallsInUse();

}  // namespace velkaro::detail
