# kestrune_add_tests(<folder-name> LIBS <libs...> [LABELS <label>] [ENV <VAR=value>]
#                    [LOCK <resource>] [ONLY <test files...>] [EXCEPT <test files...>])
# One test executable per *_test.cpp of the calling folder (or per file named after ONLY, less
# those named after EXCEPT); each gtest case is its own ctest. Cases with the same LOCK never run
# at the same time.
function(kestrune_add_tests name)
    cmake_parse_arguments(ARG "" "LOCK" "LIBS;LABELS;ENV;ONLY;EXCEPT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(ARG_ONLY)
        list(TRANSFORM ARG_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    endif()
    if(ARG_EXCEPT)
        list(TRANSFORM ARG_EXCEPT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        list(REMOVE_ITEM sources ${ARG_EXCEPT})
    endif()
    foreach(source ${sources})
        get_filename_component(base ${source} NAME_WE)
        set(target ${name}_${base})
        add_executable(${target} ${source})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
        target_compile_definitions(${target} PRIVATE
            KESTRUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KESTRUNE_BINARY_DIR="${CMAKE_BINARY_DIR}")
        # The discovery script cannot carry a list inside a property value: one label, one
        # variable at most.
        set(properties LABELS ${name})
        if(ARG_LABELS)
            set(properties LABELS ${ARG_LABELS})
        endif()
        if(ARG_ENV)
            list(APPEND properties ENVIRONMENT ${ARG_ENV})
        endif()
        if(ARG_LOCK)
            list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
        endif()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    endforeach()
endfunction()

# kestrune_not_on_windows(<test program> <reason>): a test program left out of the Windows
# build; the test script lists each with its reason (windows-tests-not-run.txt in the build).
function(kestrune_not_on_windows program reason)
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_NOT_ON_WINDOWS "${program}: ${reason}")
endfunction()

# kestrune_contract_tests(<back end> <probe source> LIBS <libs...> [LABELS <label>]
#                         [ENV <VAR=value>] [LOCK <resource>])
# The window-system layer's contract tests, built once per back end with that back end's probe
# (tests/platform/contract/); their cases are named "<back end>.LayerContract.<case>".
function(kestrune_contract_tests backend probe)
    cmake_parse_arguments(ARG "" "LOCK" "LIBS;LABELS;ENV" ${ARGN})
    # Beside this file, also when the tree is a benchmark's subproject.
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/platform/contract)
    set(target layer_contract_${backend})
    add_executable(${target} ${dir}/layer_contract_test.cpp ${dir}/${probe})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    # The layer's own names, used as the back ends' code uses them (no Windows headers first).
    set_target_properties(${target} PROPERTIES KESTRUNE_WINDOWS_MACROS ON)
    set(properties LABELS platform)
    if(ARG_LABELS)
        set(properties LABELS ${ARG_LABELS})
    endif()
    if(ARG_ENV)
        list(APPEND properties ENVIRONMENT ${ARG_ENV})
    endif()
    if(ARG_LOCK)
        list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX ${backend}. DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties})
endfunction()
