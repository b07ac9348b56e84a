# Every dependency of the system; a missing package fails here, at configure time.
find_package(PkgConfig REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Concurrent Network Xml Sql PrintSupport Svg Test WebSockets)
find_package(Qt5LinguistTools 5.15 REQUIRED)
# Qt's test module names the build folder in a definition on every test unit, for QFINDTESTDATA, which
# no test uses; it would make every clone compile different test units and miss the compiler cache.
get_target_property(_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_test_definitions}")
find_package(Armadillo REQUIRED)
find_package(NLopt REQUIRED CONFIG)
find_package(QCustomPlot REQUIRED CONFIG)
find_package(pugixml REQUIRED CONFIG)
# libzip's CMake package references tools Debian ships separately; pkg-config needs only the library.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(nlohmann_json REQUIRED CONFIG)
find_package(fmt REQUIRED CONFIG)
find_package(spdlog REQUIRED CONFIG)
find_package(pegtl REQUIRED CONFIG)
find_package(HDF5 REQUIRED COMPONENTS C CXX)
find_package(Boost 1.74 REQUIRED CONFIG)
find_package(benchmark REQUIRED CONFIG)
pkg_check_modules(NETCDF_C REQUIRED IMPORTED_TARGET netcdf)
pkg_check_modules(NETCDF_CXX REQUIRED IMPORTED_TARGET netcdf-cxx4)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)

find_path(DTL_INCLUDE_DIR dtl/dtl.hpp REQUIRED)
if(NOT TARGET dtl::dtl)
    add_library(dtl::dtl INTERFACE IMPORTED)
    set_target_properties(dtl::dtl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${DTL_INCLUDE_DIR}")
endif()

# Armadillo's run-time library, NLopt and SQLite are opened at the first call into them (src/core/lazyload):
# their users link the forwarding functions instead, which open them by their library names.
# mirelo_library_name(<variable> <file>): the name the loader finds a shared library by.
function(mirelo_library_name variable file)
    if(NOT ${variable})
        execute_process(COMMAND objdump -p "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR NOT dynamic MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
            message(FATAL_ERROR "Could not read the library name of ${file}")
        endif()
        set(${variable} "${CMAKE_MATCH_1}" CACHE STRING "The name ${file} is opened by")
    endif()
endfunction()
list(GET ARMADILLO_LIBRARIES 0 MIRELO_ARMADILLO_FILE)
mirelo_library_name(MIRELO_ARMADILLO_SONAME "${MIRELO_ARMADILLO_FILE}")
get_target_property(MIRELO_NLOPT_FILE NLopt::nlopt LOCATION)
mirelo_library_name(MIRELO_NLOPT_SONAME "${MIRELO_NLOPT_FILE}")
# SQLite as well: the core reads only database files with it (the built-in one at build time).
find_package(SQLite3 REQUIRED)
list(GET SQLite3_LIBRARIES 0 MIRELO_SQLITE_FILE)
mirelo_library_name(MIRELO_SQLITE_SONAME "${MIRELO_SQLITE_FILE}")
if(NOT TARGET mirelo::armadillo)
    add_library(mirelo::armadillo INTERFACE IMPORTED)
    set_target_properties(mirelo::armadillo PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${ARMADILLO_INCLUDE_DIRS}"
        INTERFACE_LINK_LIBRARIES "mirelo_lazy_libraries")
endif()
