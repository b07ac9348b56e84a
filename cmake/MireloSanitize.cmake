# Sanitizer builds, each in a build folder of its own (scripts/test --sanitize address|thread):
#   -DMIRELO_SANITIZE=address,undefined   AddressSanitizer with LeakSanitizer, and UBSan
#   -DMIRELO_SANITIZE=thread              ThreadSanitizer
# Every report ends the program with a failure, so a test with a report fails. The tests run with the
# suppression files of tests/sanitizers (see mirelo_add_test).
set(MIRELO_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")
set_property(CACHE MIRELO_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

set(MIRELO_SANITIZER_ENVIRONMENT "")
if(MIRELO_SANITIZE STREQUAL "address,undefined")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    set(_dir "${CMAKE_SOURCE_DIR}/tests/sanitizers")
    list(APPEND MIRELO_SANITIZER_ENVIRONMENT
        # Allocations that cannot be served give null, as the code expects of an exhausted heap.
        "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1:check_initialization_order=1"
        "LSAN_OPTIONS=suppressions=${_dir}/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1")
elseif(MIRELO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # Qt is not instrumented: accesses made inside its own code are not checked (its pthread waits
    # still count as synchronisation); see tests/sanitizers/tsan.supp. The longest access history
    # keeps the earlier stack of a report, which the suppressions match against.
    list(APPEND MIRELO_SANITIZER_ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp:second_deadlock_stack=1:ignore_noninstrumented_modules=1:history_size=7")
elseif(NOT MIRELO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MIRELO_SANITIZE must be empty, \"address,undefined\" or \"thread\", not \"${MIRELO_SANITIZE}\"")
endif()
if(MIRELO_SANITIZE)
    # Instrumented code runs several times slower: QtTest's limit per test function (300 s) grows
    # with the test's own limit (see mirelo_add_test).
    list(APPEND MIRELO_SANITIZER_ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1800000")
endif()
