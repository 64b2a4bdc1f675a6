# The one library the tests preload into the program, and the sweep that fails every call of a clean run with it.
# Included from the top-level CMakeLists.txt when the tests are built.

enable_language(C)
add_library(quillfern_file_faults SHARED ${CMAKE_CURRENT_LIST_DIR}/file_faults.c)
target_link_libraries(quillfern_file_faults PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(quillfern_file_faults PROPERTIES PREFIX "lib" C_STANDARD 11
                      C_EXTENSIONS ON)

# The fault tests of the suite run single faults with it.
add_dependencies(quillfern_tests quillfern_file_faults)
target_compile_definitions(quillfern_tests PRIVATE
    QUILLFERN_FILE_FAULTS="$<TARGET_FILE:quillfern_file_faults>")

add_executable(quillfern_fault_sweep
    ${CMAKE_CURRENT_LIST_DIR}/fault_sweep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sweep_checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sweep_plan.cpp)
target_include_directories(quillfern_fault_sweep PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quillfern_fault_sweep PRIVATE quillfern_test_support modbuild)
add_dependencies(quillfern_fault_sweep quillfern quillfern_file_faults)

# A preload and AddressSanitizer do not mix: the sanitizer suite leaves the
# sweep out by its label, and a sweep built with the sanitizers skips.
add_test(NAME fault_sweep
         COMMAND quillfern_fault_sweep --program $<TARGET_FILE:quillfern>
                 --preload $<TARGET_FILE:quillfern_file_faults>)
set_tests_properties(fault_sweep PROPERTIES LABELS "faults;unsanitized" TIMEOUT 600
                     SKIP_RETURN_CODE 77)
