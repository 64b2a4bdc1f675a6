# Whole runs of the built program: in tmux at several terminal sizes, with
# its bytes to a terminal recorded, with plain output, with tones through
# ALSA's file plugin, and with interrupts. Each script in tests/e2e is one
# ctest test. A tool the machine lacks makes its tests fail, never skip:
# scripts/setup.sh --tests installs them all. Only what needs a FUSE mount
# (root, /dev/fuse) skips without it, and says why.

if(NOT QUILLFERN_TESTS)
    return()
endif()

# Test fixtures come from the same module builder as every other test.
add_executable(quillfern_e2e_module tests/e2e/tools/e2e_module.cpp)
target_link_libraries(quillfern_e2e_module PRIVATE modbuild)

# The faulty file system holds a run mid-copy for the interrupt runs and
# slows the disk for the runs that follow the progress; where it was not
# built they skip and say why.
set(QUILLFERN_E2E_FUSE_FAULTY "")
if(TARGET fuse_faulty)
    set(QUILLFERN_E2E_FUSE_FAULTY $<TARGET_FILE:fuse_faulty>)
endif()

# The tests' one preload (tests/faults/file_faults) records every write to
# the terminal, so a run's states can be counted.
find_package(Python3 COMPONENTS Interpreter)

set(QUILLFERN_E2E_SCRIPTS
    terminal_sizes
    hostile_names
    name_characters
    alsa_tones
    interrupts
    plain_output
    options
    locales
    colours
    slow_disks)

foreach(script IN LISTS QUILLFERN_E2E_SCRIPTS)
    set(path ${CMAKE_SOURCE_DIR}/tests/e2e/test_${script}.py)
    if(Python3_Interpreter_FOUND)
        add_test(NAME e2e.${script}
                 COMMAND ${Python3_EXECUTABLE} ${path}
                         --quillfern $<TARGET_FILE:quillfern>
                         --module-tool $<TARGET_FILE:quillfern_e2e_module>
                         --file-faults $<TARGET_FILE:quillfern_file_faults>
                         "--fuse-faulty=${QUILLFERN_E2E_FUSE_FAULTY}"
                         --source-dir ${CMAKE_SOURCE_DIR})
    else()
        add_test(NAME e2e.${script}
                 COMMAND sh -c "echo 'e2e.${script}: python3 is needed (scripts/setup.sh --tests)' >&2; exit 1")
    endif()
    # The scripts import their helpers from the source tree, which stays
    # free of byte-code caches. Python reads the runs' screens in UTF-8
    # whatever the caller's locale; each run names its own.
    set_tests_properties(e2e.${script} PROPERTIES LABELS "e2e;unsanitized" TIMEOUT 120
                         ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;LC_ALL=C.UTF-8")
endforeach()
# The slow disks' runs bound what the kernel reads ahead of the program
# between two states it draws; a program kept from the CPU by a build
# beside it (the plain build's test) reads ahead further. They run alone.
set_tests_properties(e2e.slow_disks PROPERTIES RUN_SERIAL ON)
