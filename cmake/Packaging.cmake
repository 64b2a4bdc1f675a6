# Installing the program, its bash completion, its manual page, its
# copyright file and its changelog:
#
#     cmake --install build [--prefix /usr/local]     (DESTDIR is honoured)
#
# The Debian package (debian/, built with dpkg-buildpackage) installs the
# program and the completion with these rules and leaves the manual page,
# the copyright file and the changelog to debhelper, which installs and
# compresses them the Debian way: debian/rules turns QUILLFERN_INSTALL_DOCS
# off.

include(GNUInstallDirs)

option(QUILLFERN_INSTALL_DOCS "Install the manual page, the copyright file and the changelog" ON)

install(TARGETS quillfern RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The linker gathers the compilers' version strings into a .comment section
# that nothing reads at run time; the installed program goes without it.
# Runs after the strip of an installing strip.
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

# The package's history, in Debian's changelog format. The package is made
# from this source tree itself, a native package in Debian's terms, so its
# version is the project's, without a Debian revision.
set(QUILLFERN_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLFERN_CHANGELOG})
file(STRINGS ${QUILLFERN_CHANGELOG} QUILLFERN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUILLFERN_CHANGELOG_TOP MATCHES "^quillfern \\(([^()]+)\\) ")
    message(FATAL_ERROR "${QUILLFERN_CHANGELOG} does not begin with quillfern (VERSION)")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "the newest entry of ${QUILLFERN_CHANGELOG} is version ${CMAKE_MATCH_1}, "
                        "the project is at ${PROJECT_VERSION}")
endif()

if(QUILLFERN_INSTALL_DOCS)
    # Manual pages and changelogs are installed compressed, as Debian has
    # them. -n leaves the name and the time stamp out of the gzip header,
    # so the same text always gives the same bytes. Sets OUTPUT_VARIABLE to
    # the file to install: the compressed copy, or SOURCE itself without
    # gzip.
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
    quillfern_compressed(quillfern_changelog ${QUILLFERN_CHANGELOG}
                         ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog QUILLFERN_CHANGELOG_INSTALLED)
    # The copyright file in Debian's machine-readable format.
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${QUILLFERN_CHANGELOG_INSTALLED}
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(QUILLFERN_TESTS)
    find_program(QUILLFERN_BASH bash REQUIRED)

    # The completion driven as bash drives it, on a directory of names.
    add_test(NAME completion
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/completion/completion_test.sh
                     ${CMAKE_CURRENT_SOURCE_DIR}/completion/quillfern.bash $<TARGET_FILE:quillfern>)
    set_tests_properties(completion PROPERTIES LABELS "completion;unsanitized" TIMEOUT 60)

    # What the README and the manual show of the program, held to its output
    # and, for the manual, to man's rendering of it.
    find_package(Python3 COMPONENTS Interpreter)
    if(Python3_Interpreter_FOUND)
        add_test(NAME documented_output
                 COMMAND ${Python3_EXECUTABLE}
                         ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/documented_output_test.py
                         $<TARGET_FILE:quillfern> ${CMAKE_CURRENT_SOURCE_DIR})
        set_tests_properties(documented_output PROPERTIES LABELS "docs;unsanitized" TIMEOUT 60)
    endif()

    # The Debian package built with dpkg-buildpackage from copies of this
    # source tree, once without its tests and once with them, some run by
    # dh_auto_test through ctest; and the install rules above. The label
    # keeps it out of the package's own build and of the sanitizer run. It
    # runs alone, so its builds do not slow the timed runs of the other
    # tests, nor they it.
    add_test(NAME package
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/package_test.sh
                     ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND})
    set_tests_properties(package PROPERTIES LABELS "package;unsanitized" TIMEOUT 1500
                         RUN_SERIAL ON)

    # The README's plain build on a machine without GoogleTest, in a build
    # directory of its own.
    add_test(NAME plain_build
             COMMAND ${QUILLFERN_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/plain_build_test.sh
                     ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CXX_COMPILER})
    set_tests_properties(plain_build PROPERTIES LABELS "package;unsanitized" TIMEOUT 600)
endif()
