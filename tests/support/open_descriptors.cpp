/*
 * Takes snapshots of the process's open descriptors from the /proc/self/fd directory, mapping each
 * number to the target of its link. A caller keeps one snapshot from openDescriptors and later
 * compares it with another, or passes it to openedSince or onlyOpenedSince, which take the second
 * one themselves.
 */
#include "support/open_descriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quillfern::testing {

namespace {

constexpr std::string_view kDescriptorDirectory = "/proc/self/fd";

std::string linkTarget(int fd) {
    const std::string link = std::string(kDescriptorDirectory) + "/" + std::to_string(fd);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) {
            return "?";
        }
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer may be incomplete; it is doubled, 256 to 512 and so on, until room is left over.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

Descriptors openDescriptors() {
    Descriptors open;
    DIR* directory = ::opendir(std::string(kDescriptorDirectory).c_str());
    if (directory == nullptr) {
        return open;
    }
    // The listing's own descriptor is open only while it is read.
    const int own = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // strtol must consume the whole name, which drops "." and "..".
        if (*entry->d_name != '\0' && *end == '\0' && fd != own) {
            open.emplace(static_cast<int>(fd), linkTarget(static_cast<int>(fd)));
        }
    }
    ::closedir(directory);
    return open;
}

Descriptors openedSince(const Descriptors& before) {
    Descriptors opened;
    for (auto& [fd, target] : openDescriptors()) {
        const auto earlier = before.find(fd);
        // A known number with a new target counts as opened, since closed numbers are reused.
        if (earlier == before.end() || earlier->second != target) {
            opened.emplace(fd, std::move(target));
        }
    }
    return opened;
}

OpenDescriptor onlyOpenedSince(const Descriptors& before) {
    const Descriptors opened = openedSince(before);
    // None or several new descriptors both give the default value.
    if (opened.size() != 1) {
        return {};
    }
    return {opened.begin()->first, opened.begin()->second};
}

std::string describe(const Descriptors& descriptors) {
    std::string text;
    for (const auto& [fd, target] : descriptors) {
        text += (text.empty() ? "" : ", ") + std::to_string(fd) + " -> " + target;
    }
    return text;
}

}  // namespace quillfern::testing
