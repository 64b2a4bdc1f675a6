# Installing the program, its manual page, its copyright file and its
# changelog, and the Debian package made from the same install rules by CPack.
#
#     cmake --install build [--prefix /usr/local]     (DESTDIR is honoured)
#     cmake --build build --target package            (or: cd build && cpack -G DEB)

include(GNUInstallDirs)

install(TARGETS quillfern RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The linker gathers the compilers' version strings into a .comment section
# that nothing reads at run time; the installed program goes without it.
# Runs after the strip of an installing strip, as CPack's is.
if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillfern\"
                      COMMAND_ERROR_IS_FATAL ANY)")
else()
    message(STATUS "objcopy not found: the installed program keeps its .comment section")
endif()

# bash-completion loads a command's completion from this directory under
# each of XDG_DATA_DIRS (/usr/local/share and /usr/share by default) the
# first time the command is completed.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/quillfern.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quillfern)

# Debian wants manual pages and changelogs compressed, and CPack's DEB
# generator does not compress them, so they are gzipped at build time. -n
# leaves the name and the time stamp out of the gzip header, so the same
# text always gives the same bytes. Sets OUTPUT_VARIABLE to the file to
# install: the compressed copy, or SOURCE itself without gzip.
find_program(QUILLFERN_GZIP gzip)
function(quillfern_compressed target source copy output_variable)
    if(QUILLFERN_GZIP)
        add_custom_command(
            OUTPUT ${copy}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
            COMMAND ${QUILLFERN_GZIP} -9nf ${copy}
            DEPENDS ${source}
            COMMENT "Compressing ${copy}"
            VERBATIM)
        add_custom_target(${target} ALL DEPENDS ${copy}.gz)
        set(${output_variable} ${copy}.gz PARENT_SCOPE)
    else()
        message(STATUS "gzip not found: ${source} is installed uncompressed")
        set(${output_variable} ${source} PARENT_SCOPE)
    endif()
endfunction()

quillfern_compressed(quillfern_manual ${CMAKE_CURRENT_SOURCE_DIR}/quillfern.1
                     ${CMAKE_CURRENT_BINARY_DIR}/man/quillfern.1 QUILLFERN_MANUAL_INSTALLED)
install(FILES ${QUILLFERN_MANUAL_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's history, in Debian's changelog format. The package is made
# from this source tree itself, a native package in Debian's terms, so its
# version is the project's, without a Debian revision, and the file is
# installed as changelog.gz.
set(QUILLFERN_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${QUILLFERN_CHANGELOG} QUILLFERN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUILLFERN_CHANGELOG_TOP MATCHES "^quillfern \\(([^()]+)\\) ")
    message(FATAL_ERROR "${QUILLFERN_CHANGELOG} does not begin with quillfern (VERSION)")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "the newest entry of ${QUILLFERN_CHANGELOG} is version ${CMAKE_MATCH_1}, "
                        "the project is at ${PROJECT_VERSION}")
endif()
quillfern_compressed(quillfern_changelog ${QUILLFERN_CHANGELOG}
                     ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog QUILLFERN_CHANGELOG_INSTALLED)

# The copyright file in Debian's machine-readable format, made from LICENSE:
# its copyright line, and the licence text below it as the Expat licence.
set(QUILLFERN_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${QUILLFERN_LICENSE} ${QUILLFERN_CHANGELOG})
file(READ ${QUILLFERN_LICENSE} QUILLFERN_LICENSE_TEXT)
if(NOT QUILLFERN_LICENSE_TEXT MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.*)$")
    message(FATAL_ERROR "${QUILLFERN_LICENSE} has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(QUILLFERN_COPYRIGHT_HOLDER ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" QUILLFERN_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" QUILLFERN_LICENSE_BODY "${QUILLFERN_LICENSE_BODY}")
string(REPLACE "\n" "\n " QUILLFERN_LICENSE_BODY "${QUILLFERN_LICENSE_BODY}")
set(QUILLFERN_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${QUILLFERN_COPYRIGHT} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quillfern

Files: *
Copyright: @QUILLFERN_COPYRIGHT_HOLDER@
License: Expat
 @QUILLFERN_LICENSE_BODY@
")
install(FILES ${QUILLFERN_COPYRIGHT} ${QUILLFERN_CHANGELOG_INSTALLED}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

    # The completion driven as bash drives it, on a directory of names.
    add_test(NAME completion
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/completion/completion_test.sh
                     ${CMAKE_CURRENT_SOURCE_DIR}/completion/quillfern.bash $<TARGET_FILE:quillfern>)
    set_tests_properties(completion PROPERTIES LABELS "unsanitized" TIMEOUT 60)

    add_test(NAME package
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/package_test.sh
                     ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
                     ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
    set_tests_properties(package PROPERTIES LABELS "package;unsanitized" TIMEOUT 300)

    # The README's plain build on a machine without GoogleTest, in a build
    # directory of its own.
    add_test(NAME plain_build
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/plain_build_test.sh
                     ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CXX_COMPILER})
    set_tests_properties(plain_build PROPERTIES LABELS "package;unsanitized" TIMEOUT 600)
endif()
