# The hardening Debian gives its binaries: position-independent code and
# executables, stack protectors, fortified C library calls and a read-only
# relocation table resolved at start-up. Applies to every target defined
# after this file is included, so the library that holds the program's logic
# is built the same way as the program.
#
# The sanitizer and fuzzing builds do without: their run-times replace the
# C library calls that fortification checks, and they are never shipped.
# The Debian package's build does without as well (debian/rules turns
# QUILLFERN_HARDEN off): its flags are Debian's own, from dpkg-buildflags.

option(QUILLFERN_HARDEN "Build with the usual hardening flags" ON)
# The flags each file was compiled with, for the package test to check what
# the binary cannot show (a fortified build with nothing left to check at
# run time looks like any other).
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT QUILLFERN_HARDEN OR QUILLFERN_SANITIZE OR QUILLFERN_FUZZ)
    return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# Fortification only works with the optimiser on, and a Debug build without
# it would warn; a definition the compiler brings along is replaced.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now)
