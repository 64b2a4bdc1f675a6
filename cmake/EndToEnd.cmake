# Whole runs of the built program: in tmux at several terminal sizes, with
# its bytes to a terminal recorded, with plain output, with tones through
# ALSA's file plugin, and with interrupts. Each script in tests/e2e is one
# ctest test. A tool the machine lacks makes its tests fail, never skip:
# scripts/setup.sh --tests installs them all.

if(NOT QUILLFERN_TESTS)
    return()
endif()

# Test fixtures come from the same module builder as every other test.
add_executable(quillfern_e2e_module tests/e2e/tools/e2e_module.cpp)
target_link_libraries(quillfern_e2e_module PRIVATE modbuild)

# Slows the program's writes to files, so an interrupt lands mid-copy.
enable_language(C)
add_library(quillfern_slow_write SHARED tests/e2e/tools/slow_write.c)
target_link_libraries(quillfern_slow_write PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(quillfern_slow_write PROPERTIES PREFIX "lib" C_STANDARD 11)

find_package(Python3 COMPONENTS Interpreter)

set(QUILLFERN_E2E_SCRIPTS
    tmux_runs
    terminal_sizes
    hostile_names
    name_characters
    alsa_tones
    interrupts
    plain_output
    options
    locales
    colours)

foreach(script IN LISTS QUILLFERN_E2E_SCRIPTS)
    set(path ${CMAKE_SOURCE_DIR}/tests/e2e/test_${script}.py)
    if(Python3_Interpreter_FOUND)
        add_test(NAME e2e.${script}
                 COMMAND ${Python3_EXECUTABLE} ${path}
                         --quillfern $<TARGET_FILE:quillfern>
                         --module-tool $<TARGET_FILE:quillfern_e2e_module>
                         --slow-write $<TARGET_FILE:quillfern_slow_write>
                         --source-dir ${CMAKE_SOURCE_DIR})
    else()
        add_test(NAME e2e.${script}
                 COMMAND sh -c "echo 'e2e.${script}: python3 is needed (scripts/setup.sh --tests)' >&2; exit 1")
    endif()
    # The scripts import their helpers from the source tree, which stays
    # free of byte-code caches.
    set_tests_properties(e2e.${script} PROPERTIES LABELS "e2e;unsanitized" TIMEOUT 120
                         ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
