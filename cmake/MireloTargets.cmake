# Helpers shared by every target of the project.

set(MIRELO_WARNINGS -Wall -Wextra)

# Compile options of our own code (never applied to third-party sources).
function(mirelo_target_defaults target)
    target_compile_options(${target} PRIVATE ${MIRELO_WARNINGS})
endfunction()

# An executable on the shared test main, in bin/tests.
function(mirelo_test_executable target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    mirelo_target_defaults(${target})
    target_link_libraries(${target} PRIVATE mirelo_test_support ${ARG_LIBRARIES})
    target_compile_definitions(${target} PRIVATE MIRELO_TEST_NAME="${target}")
    target_precompile_headers(${target} REUSE_FROM mirelo_test_support)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MIRELO_BIN_DIR}/tests")
endfunction()

# mirelo_add_test(<area> SOURCES ... [LIBRARIES ...])
# One QtTest executable per area, in bin/tests, labelled with its area.
function(mirelo_add_test area)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    set(target "test_${area}")
    mirelo_test_executable(${target} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(MIRELO_SANITIZE)
        # Instrumented code runs several times slower.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 6")
    endif()
    add_test(NAME ${area} COMMAND ${target})
    set(_environment "QT_QPA_PLATFORM=offscreen" "TZ=UTC" ${MIRELO_SANITIZER_ENVIRONMENT})
    set_tests_properties(${area} PROPERTIES
        LABELS ${area}
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${_environment}")
endfunction()

# mirelo_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# Google Benchmark programs in bin/bench; built always, never run by ctest.
function(mirelo_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(target "bench_${name}")
    add_executable(${target} ${ARG_SOURCES})
    mirelo_target_defaults(${target})
    target_link_libraries(${target} PRIVATE benchmark::benchmark_main ${ARG_LIBRARIES})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/bench/common")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MIRELO_BIN_DIR}/bench")
endfunction()

# mirelo_add_plugin(<target> SOURCES ... [LIBRARIES ...] [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
# A Qt plug-in linked against the core, without "lib" prefix, in bin/plugins unless told otherwise.
function(mirelo_add_plugin target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY "${MIRELO_BIN_DIR}/plugins")
    endif()
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME "${target}")
    endif()
    add_library(${target} MODULE ${ARG_SOURCES})
    mirelo_target_defaults(${target})
    target_link_libraries(${target} PRIVATE mirelo_core ${ARG_LIBRARIES})
    file(RELATIVE_PATH _to_bin "${ARG_OUTPUT_DIRECTORY}" "${MIRELO_BIN_DIR}")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME "${ARG_OUTPUT_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
        BUILD_RPATH "\$ORIGIN/${_to_bin}")
endfunction()

# The test plug-in tree: plug-ins in bin/tests/plugintree/plugins, tests that run discovery in
# bin/tests/plugintree/Release/tests, so discovery climbs out of "tests" and "Release" into it.
# Nothing of the tree goes to bin/plugins or is installed.
set(MIRELO_PLUGIN_TREE_DIR "${MIRELO_BIN_DIR}/tests/plugintree")

# mirelo_add_test_plugin(<target> SOURCES ... [LIBRARIES ...] [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
function(mirelo_add_test_plugin target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY "${MIRELO_PLUGIN_TREE_DIR}/plugins")
    endif()
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME "${target}")
    endif()
    mirelo_add_plugin(${target} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES}
        OUTPUT_NAME "${ARG_OUTPUT_NAME}" OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    set_property(GLOBAL APPEND PROPERTY MIRELO_TEST_PLUGINS ${target})
endfunction()

# mirelo_add_tree_test(<area> SOURCES ... [LIBRARIES ...] [TIMEOUT s] [PLACEMENT dir])
# A test executable placed in <PLACEMENT>/tests (default: the tree's Release/tests), built after
# every test plug-in added so far.
function(mirelo_add_tree_test area)
    cmake_parse_arguments(ARG "" "TIMEOUT;PLACEMENT" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ARG_PLACEMENT)
        set(ARG_PLACEMENT "${MIRELO_PLUGIN_TREE_DIR}/Release")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    mirelo_add_test(${area} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES} TIMEOUT ${ARG_TIMEOUT})
    set(_dir "${ARG_PLACEMENT}/tests")
    file(RELATIVE_PATH _to_bin "${_dir}" "${MIRELO_BIN_DIR}")
    set_target_properties(test_${area} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${_dir}"
        BUILD_RPATH "\$ORIGIN/${_to_bin}")
    get_property(_plugins GLOBAL PROPERTY MIRELO_TEST_PLUGINS)
    if(_plugins)
        add_dependencies(test_${area} ${_plugins})
    endif()
endfunction()

# mirelo_add_screenshots(<area> SOURCES ... [LIBRARIES ...])
# A program screenshots_<area> on the shared test main that shows windows under Xvfb (xcb) and
# writes PNGs to build/screenshots/<area>/ through saveScreenshot (tests/support/screenshots.h),
# which fails a missing or blank picture. CTest label "screenshots"; one Xvfb user at a time.
function(mirelo_add_screenshots area)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    set(target "screenshots_${area}")
    mirelo_test_executable(${target} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES})
    target_compile_definitions(${target} PRIVATE MIRELO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/${area}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${target}
        COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES
        LABELS screenshots
        RESOURCE_LOCK xvfb
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;TZ=UTC;${MIRELO_SANITIZER_ENVIRONMENT}")
endfunction()

# mirelo_add_h5probe(<target> OUTPUT_DIRECTORY dir [FAULTS])
# The probe program "mirelo-h5probe" in a plug-in folder: the h5 layer and the netCDF variable
# header without the core, so it starts quickly. FAULTS builds the test variant that crashes, hangs
# or fails when MIRELO_H5PROBE_FAULT says "abort", "sleep" or "fail".
function(mirelo_add_h5probe target)
    cmake_parse_arguments(ARG "FAULTS" "OUTPUT_DIRECTORY" "" ${ARGN})
    set(_src "${CMAKE_SOURCE_DIR}/src/importers/h5probe")
    add_executable(${target}
        "${_src}/main.cpp" "${_src}/probesteps.cpp" "${_src}/probesteps.h" "${_src}/hdf5walk.cpp"
        "${_src}/hdf5walk.h" "${_src}/netcdfwalk.cpp" "${_src}/netcdfwalk.h" "${_src}/probelock.cpp"
        "${CMAKE_SOURCE_DIR}/src/core/h5/h5file.cpp" "${CMAKE_SOURCE_DIR}/src/core/h5/h5file.h")
    mirelo_target_defaults(${target})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src/core" "${_src}"
        "${CMAKE_SOURCE_DIR}/src/importers/hdfsession")
    target_link_libraries(${target} PRIVATE Qt5::Core hdf5::hdf5_cpp hdf5::hdf5 mirelo_netcdf_header)
    if(ARG_FAULTS)
        target_compile_definitions(${target} PRIVATE MIRELO_H5PROBE_FAULTS)
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME mirelo-h5probe
        AUTOMOC OFF
        RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
endfunction()

# mirelo_use_shared_data(<target>): MIRELO_SHARED_DATA_DIR names shared/data, which lies beside the
# repository or beside the folder of work trees; tests skip what they need from it when it is absent.
# The cache entry MIRELO_SHARED_DATA points elsewhere (a folder that does not exist runs the tests as
# without the data).
set(MIRELO_SHARED_DATA "" CACHE PATH "Real data for tests; empty: ../shared/data beside the repository")
function(mirelo_use_shared_data target)
    set(_shared_data "${CMAKE_SOURCE_DIR}/../shared/data")
    if(NOT EXISTS "${_shared_data}" AND EXISTS "${CMAKE_SOURCE_DIR}/../../shared/data")
        set(_shared_data "${CMAKE_SOURCE_DIR}/../../shared/data")
    endif()
    if(MIRELO_SHARED_DATA)
        set(_shared_data "${MIRELO_SHARED_DATA}")
    endif()
    target_compile_definitions(${target} PRIVATE MIRELO_SHARED_DATA_DIR="${_shared_data}")
endfunction()
