# Every GoogleTest test gets the name of the folder of tests/ that defines
# it as its label (core, files, screen, dos_screens, errors, selection,
# module, app, os, faults, support, oracle), so the tests of one layer run
# with `ctest --test-dir build -L selection`. The folders come from the
# test program's own listing of where each test is defined, read after
# every link, so a new test is labelled with nothing to add here.
#
# Included by the top-level CMakeLists.txt, which calls
# quillfern_label_tests_by_folder(TARGET) after gtest_discover_tests; run
# as a script (cmake -P) after the link, it writes the labels.

if(CMAKE_SCRIPT_MODE_FILE)
    # PROGRAM lists its tests with their places into LISTING; LABELS gets a
    # set_tests_properties for each folder of TESTS_DIR that holds some.
    execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_output=json:${LISTING}
                    OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
    endif()
    # In GoogleTest's listing each test's "name" is followed by its
    # "file"; a "name" followed by another "name" is that of a suite.
    file(STRINGS ${LISTING} lines REGEX "^ *\"(name|file)\": ")
    set(suite "")
    set(pending "")
    set(folders "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^ *\"(name|file)\": \"(.*)\",?$" "\\1;\\2" field "${line}")
        list(GET field 0 key)
        list(GET field 1 value)
        string(REPLACE "\\/" "/" value "${value}")
        if(key STREQUAL "name")
            if(NOT pending STREQUAL "")
                set(suite ${pending})
            endif()
            set(pending ${value})
        else()
            if(IS_ABSOLUTE "${value}")
                file(RELATIVE_PATH place ${TESTS_DIR} ${value})
            else()
                # A build that maps the source directory to "." in the
                # names it compiles in, as Debian's does.
                string(REGEX REPLACE "^(\\./)?tests/" "" place "${value}")
            endif()
            # A test defined outside tests/ has no folder to be named by.
            if(NOT place MATCHES "^[.][.]/|^/")
                string(REGEX REPLACE "/.*" "" folder "${place}")
                list(APPEND folders ${folder})
                list(APPEND "tests_of_${folder}" "${suite}.${pending}")
            endif()
            set(pending "")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(text "")
    foreach(folder IN LISTS folders)
        foreach(test IN LISTS "tests_of_${folder}")
            string(APPEND text "set_tests_properties([==[${test}]==] PROPERTIES LABELS ${folder})\n")
        endforeach()
    endforeach()
    file(WRITE ${LABELS} "${text}")
    return()
endif()

function(quillfern_label_tests_by_folder target)
    set(stem ${CMAKE_CURRENT_BINARY_DIR}/${target})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DLISTING=${stem}_places.json
                -DLABELS=${stem}_labels.cmake -DTESTS_DIR=${CMAKE_SOURCE_DIR}/tests
                -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        VERBATIM)
    # Read after the discovered tests; until the first link there are none.
    file(WRITE ${stem}_labels_include.cmake
         "if(EXISTS \"${stem}_labels.cmake\")\n  include(\"${stem}_labels.cmake\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${stem}_labels_include.cmake)
endfunction()
