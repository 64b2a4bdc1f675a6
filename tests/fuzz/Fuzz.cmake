# The fuzz target: clang's libFuzzer drives whole runs on any bytes as the
# input module (tests/fuzz/run_fuzzer.cpp). Off by default; scripts/fuzz.sh
# configures a separate clang build with it.
option(QUILLFERN_FUZZ "Build the libFuzzer target quillfern_fuzzer (needs clang++)" OFF)

if(QUILLFERN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLFERN_FUZZ needs clang++: -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(QUILLFERN_FUZZ_SANITIZERS
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    # The program's own code carries the coverage that guides the fuzzer,
    # and the sanitizers that catch what it finds; everything linking it
    # gets their run-time.
    foreach(layer IN LISTS QUILLFERN_LAYERS)
        target_compile_options(${layer} PRIVATE
            -fsanitize=fuzzer-no-link ${QUILLFERN_FUZZ_SANITIZERS})
        target_link_options(${layer} INTERFACE -fsanitize=address,undefined)
    endforeach()

    # The checks after each run only watch: they carry the sanitizers but
    # no coverage, which would steer the fuzzer by the checker's loops.
    add_library(quillfern_fuzz_check STATIC
        tests/support/module_run_check.cpp
        tests/support/fault_seam.cpp
        tests/support/module_compare.cpp
        tests/support/open_descriptors.cpp
        tests/support/report_text.cpp)
    target_include_directories(quillfern_fuzz_check PUBLIC tests)
    target_compile_options(quillfern_fuzz_check PRIVATE ${QUILLFERN_FUZZ_SANITIZERS})
    target_link_libraries(quillfern_fuzz_check PUBLIC quillfern_program)

    add_executable(quillfern_fuzzer tests/fuzz/run_fuzzer.cpp)
    target_compile_options(quillfern_fuzzer PRIVATE
        -fsanitize=fuzzer ${QUILLFERN_FUZZ_SANITIZERS})
    target_link_options(quillfern_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(quillfern_fuzzer PRIVATE quillfern_fuzz_check)

    # The seed modules, made with the module builder.
    add_executable(make_fuzz_seeds tests/fuzz/make_seeds.cpp)
    target_link_libraries(make_fuzz_seeds PRIVATE modbuild)
endif()
