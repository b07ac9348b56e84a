# Helpers shared by every target of the project.

set(MIRELO_WARNINGS -Wall -Wextra)

# Compile options of our own code (never applied to third-party sources).
function(mirelo_target_defaults target)
    target_compile_options(${target} PRIVATE ${MIRELO_WARNINGS})
endfunction()

# mirelo_add_test(<area> SOURCES ... [LIBRARIES ...])
# One QtTest executable per area, in bin/tests, labelled with its area.
function(mirelo_add_test area)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    set(target "test_${area}")
    add_executable(${target} ${ARG_SOURCES})
    mirelo_target_defaults(${target})
    target_link_libraries(${target} PRIVATE mirelo_test_support ${ARG_LIBRARIES})
    target_compile_definitions(${target} PRIVATE MIRELO_TEST_NAME="${target}")
    target_precompile_headers(${target} REUSE_FROM mirelo_test_support)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MIRELO_BIN_DIR}/tests")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${area} COMMAND ${target})
    set_tests_properties(${area} PROPERTIES
        LABELS ${area}
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC")
endfunction()

# mirelo_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# Google Benchmark programs in bin/bench; built always, never run by ctest.
function(mirelo_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(target "bench_${name}")
    add_executable(${target} ${ARG_SOURCES})
    mirelo_target_defaults(${target})
    target_link_libraries(${target} PRIVATE benchmark::benchmark_main ${ARG_LIBRARIES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MIRELO_BIN_DIR}/bench")
endfunction()
