# Installing the program and its manual page, and the Debian package made
# from the same install rules by CPack.
#
#     cmake --install build [--prefix /usr/local]     (DESTDIR is honoured)
#     cmake --build build --target package            (or: cd build && cpack -G DEB)

include(GNUInstallDirs)

install(TARGETS quillfern RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages compressed, and CPack's DEB generator does not
# compress them, so the page is gzipped at build time. -n leaves the name and
# the time stamp out of the gzip header, so the same page always gives the
# same bytes.
set(QUILLFERN_MANUAL ${CMAKE_CURRENT_SOURCE_DIR}/quillfern.1)
find_program(QUILLFERN_GZIP gzip)
if(QUILLFERN_GZIP)
    set(QUILLFERN_MANUAL_COPY ${CMAKE_CURRENT_BINARY_DIR}/man/quillfern.1)
    set(QUILLFERN_MANUAL_INSTALLED ${QUILLFERN_MANUAL_COPY}.gz)
    add_custom_command(
        OUTPUT ${QUILLFERN_MANUAL_INSTALLED}
        COMMAND ${CMAKE_COMMAND} -E copy ${QUILLFERN_MANUAL} ${QUILLFERN_MANUAL_COPY}
        COMMAND ${QUILLFERN_GZIP} -9nf ${QUILLFERN_MANUAL_COPY}
        DEPENDS ${QUILLFERN_MANUAL}
        COMMENT "Compressing the manual page"
        VERBATIM)
else()
    message(STATUS "gzip not found: the manual page is installed uncompressed")
    set(QUILLFERN_MANUAL_INSTALLED ${QUILLFERN_MANUAL})
endif()
add_custom_target(quillfern_manual ALL DEPENDS ${QUILLFERN_MANUAL_INSTALLED})
install(FILES ${QUILLFERN_MANUAL_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QUILLFERN_PACKAGE_MAINTAINER "Thistlewick <quillfern@thistlewick.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Thistlewick)
set(CPACK_PACKAGE_CONTACT ${QUILLFERN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exchange two tracks of a four-track MOD or NST module")
# The Debian description's extended part; CPack indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillfern exchanges two of the four tracks of a four-track tracker module
(.MOD or .NST: 31-sample modules tagged M.K., M!K!, M&K!, N.T. or 4CHN,
Startrekker modules and 15-sample modules) and writes the result as a
complete new module. Only the pattern cells of the two tracks change places;
sample data, song title and order table travel unchanged. A common use is
Amiga stereo, moving a voice from the left speaker to the right.

It keeps the look of a 1993 DOS text-mode tool: a framed 80x25 colour work
screen, a progress bar, questions before anything is overwritten and
two-tone beeps. The input is never changed; the output is renamed into
place only when it is complete.")
# Binaries in a Debian package carry no debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLFERN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies (libc6; the C++ run-time is linked in) are read
# from the binary by dpkg-shlibdeps. ALSA is loaded with dlopen only to play tones,
# and the program falls back to the terminal bell without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)

# The package made and checked from this build. A sanitizer build would
# package a binary that needs the sanitizer libraries, hence the label that
# keeps the test out of that run.
if(QUILLFERN_TESTS)
    find_program(QUILLFERN_BASH bash REQUIRED)
    add_test(NAME package
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/package_test.sh
                     ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
                     ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
    set_tests_properties(package PROPERTIES LABELS "package;unsanitized" TIMEOUT 300)
endif()
