// The descriptors this process has open, as the kernel lists them in
// /proc/self/fd, so a test can see what a call opened or left open
// without asking the code under test.
#pragma once

#include <map>
#include <string>

namespace quillfern::testing {

// Each open descriptor with what it stands for: a file's absolute path as
// the kernel resolved it, or "pipe:[1234]", "anon_inode:..." and the like.
using Descriptors = std::map<int, std::string>;

struct OpenDescriptor {
    int fd = -1;
    std::string target;
};

// Empty when /proc is not mounted.
Descriptors openDescriptors();

// What is open now and was not in `before`; a number that stands for
// another file than it did counts as opened anew.
Descriptors openedSince(const Descriptors& before);

// The one descriptor opened since `before`; fd -1 when there was none or
// more than one.
OpenDescriptor onlyOpenedSince(const Descriptors& before);

// "7 -> /tmp/x/OUT.MOD, 9 -> pipe:[88]": for messages of failed checks.
std::string describe(const Descriptors& descriptors);

}  // namespace quillfern::testing
