# Shared build helpers for every folder of the suite.

# Where the build tree keeps test programs and their data.
set(ZOQ_TEST_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

function(zoq_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(ZOQ_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# zoq_add_subdirectories(a b c): adds each listed sub-folder that has a CMakeLists.txt.
macro(zoq_add_subdirectories)
    foreach(_zoq_dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_zoq_dir}/CMakeLists.txt)
            add_subdirectory(${_zoq_dir})
        endif()
    endforeach()
endmacro()

# zoq_add_plugin(name sources...): a loadable module placed in the plug-in folder.
function(zoq_add_plugin name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZOQ_PLUGIN_OUTPUT_DIRECTORY})
    zoq_warnings(${name})
endfunction()

# zoq_own_bus_command(out target): the command that runs `target` on a
# private session bus.
function(zoq_own_bus_command out target)
    find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
    set(${out} ${DBUS_RUN_SESSION} -- $<TARGET_FILE:${target}> PARENT_SCOPE)
endfunction()

# ZOQ_PCH precompiles GoogleTest and GoogleMock once, for every test
# executable: they are most of a test file's parsing. It pays with clang (the
# sanitizer build); with g++ it saves little, and its header sets off a false
# -Warray-bounds in the standard library's string.
# ccache caches such compilations only when told to overlook the precompiled
# header's macros and time stamps.
if(ZOQ_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The one precompiled test framework header. A test program's unity build has
# one to three sources, so a header of its own cost more than it saved
# (about 8 s of processor time each under the sanitizers, 95 of them). A
# precompiled header is only read with the code model it was made with, and
# the test programs that use Qt compile as position-independent code (not
# executables), as Qt asks: so do all the others.
if(ZOQ_PCH)
    add_library(ZoqTestFrameworkPch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestFrameworkPch.cpp)
    set_property(GLOBAL APPEND PROPERTY ZOQ_TEST_TARGETS ZoqTestFrameworkPch)
    target_link_libraries(ZoqTestFrameworkPch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(ZoqTestFrameworkPch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    zoq_warnings(ZoqTestFrameworkPch)
    # Without a time stamp in it, a rebuilt header is the same file, and
    # ccache finds the objects compiled with it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(ZoqTestFrameworkPch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()

# zoq_add_gtest(name SOURCES ... LIBS ... [ENV k=v ...] [LABELS ...] [OWN_BUS] [UNITY])
# One test executable per tests/ folder, registered as one ctest. OWN_BUS runs
# it on a session bus of its own: tests that take a well-known bus name would
# otherwise clash with others doing the same in parallel. UNITY compiles the
# test files in batches of eight (a unity build), so the headers they share
# are parsed once a batch: only for folders whose test files keep their
# helpers' names apart.
function(zoq_add_gtest name)
    cmake_parse_arguments(ARG "OWN_BUS;UNITY" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY ZOQ_TEST_TARGETS ${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    zoq_warnings(${name})
    if(ARG_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
        # g++ takes each included test file for a header and warns about the
        # fixtures each keeps in its anonymous namespace; in a unity batch
        # those are still private to the one translation unit.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    if(ZOQ_PCH)
        target_precompile_headers(${name} REUSE_FROM ZoqTestFrameworkPch)
        target_compile_options(${name} PRIVATE -fPIC)
    endif()
    if(ARG_OWN_BUS)
        zoq_own_bus_command(command ${name})
        add_test(NAME ${name} COMMAND ${command})
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(ARG_ENV)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# The replay tests' main, compiled once for all of them.
add_library(ZoqFuzzReplayMain OBJECT ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp)
set_property(GLOBAL APPEND PROPERTY ZOQ_TEST_TARGETS ZoqFuzzReplayMain)
zoq_warnings(ZoqFuzzReplayMain)

# zoq_add_fuzz(name SOURCE file.cpp LIBS ... CORPUS dir)
# The fuzz entry point LLVMFuzzerTestOneInput always links into a replay test that
# runs every file of the seed corpus and of the corpus' crashes/ folder; with
# ZOQ_FUZZ=ON (clang) it also builds the libFuzzer binary <name>_fuzzer.
function(zoq_add_fuzz name)
    cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(${name}_replay ${ARG_SOURCE})
    set_property(GLOBAL APPEND PROPERTY ZOQ_TEST_TARGETS ${name}_replay ${name}_fuzzer)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} ZoqFuzzReplayMain)
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    zoq_warnings(${name}_replay)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS})
    if(ZOQ_FUZZ)
        add_executable(${name}_fuzzer ${ARG_SOURCE})
        target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
        target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    endif()
endfunction()

# zoq_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program, not a test.
function(zoq_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ZOQ_BENCH OR NOT ZOQ_TESTS)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    zoq_warnings(${name})
endfunction()

# zoq_skip_unity(list_file): the sources listed in list_file (one path from
# the repository root a line, # comments) compile on their own in unity builds
# (every target under ZOQ_UNITY, the UNITY test programs always):
# their private names clash with a neighbour's in a batch. Called once, after
# every target exists.
function(zoq_skip_unity list_file)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} lines REGEX "^[^#]")
    set(skip)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${line})
            message(FATAL_ERROR "${list_file}: no source ${line}")
        endif()
        list(APPEND skip ${CMAKE_SOURCE_DIR}/${line})
    endforeach()
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(unity ${target} UNITY_BUILD)
            get_target_property(sources ${target} SOURCES)
            if(NOT unity OR NOT sources)
                continue()
            endif()
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
                if(source IN_LIST skip)
                    set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
        endforeach()
    endwhile()
endfunction()

# zoq_leave_out_tests(): with ZOQ_TESTS off, the default build leaves out
# every target that only the tests, the fuzz corpus replays and the
# benchmarks use: those the helpers above make, and those whose folder or
# sources are a tests/, fuzz/, bench/, testing/ or testsupport/ folder (fixtures, test
# plug-ins, sample data makers). They stay defined, so the folders' own
# CMakeLists that name them need no guard, and each still builds by name
# (the simulated notepad for scripts/try-notepad.sh, say); a program that
# links one of them still gets it. Called once, after every target exists.
function(zoq_leave_out_tests)
    _zoq_test_targets(targets)
    foreach(target IN LISTS targets)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endforeach()
    list(LENGTH targets left_out)
    message(STATUS "ZOQ_TESTS is off: ${left_out} test, replay and benchmark targets left out of the build")
endfunction()

# zoq_test_compile_flags(): adds ZOQ_TEST_CXX_FLAGS, after the build type's
# flags, to every target that only the tests, the fuzz corpus replays and the
# benchmarks use (as zoq_leave_out_tests finds them). The sanitizer build
# compiles them at -O0: the test code is half its compile time and takes two
# to three times as long at -O1, and the tests' time goes into the libraries
# they exercise, which stay at the build type's level. Called once, after
# every target exists.
function(zoq_test_compile_flags)
    separate_arguments(flags UNIX_COMMAND "${ZOQ_TEST_CXX_FLAGS}")
    _zoq_test_targets(targets)
    foreach(target IN LISTS targets)
        target_compile_options(${target} PRIVATE ${flags})
    endforeach()
endfunction()

# _zoq_test_targets(out): every target, in every folder, that only the tests,
# the fuzz corpus replays and the benchmarks use (as zoq_leave_out_tests says).
function(_zoq_test_targets out)
    set(found)
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            _zoq_test_target(is_test ${target} ${dir})
            if(is_test)
                list(APPEND found ${target})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

set(_zoq_test_folders tests fuzz bench testsupport testing)

# Whether `path` (relative to the repository root) runs through a test folder.
function(_zoq_in_test_folder out path)
    string(REPLACE "/" ";" parts "${path}")
    foreach(part IN LISTS parts)
        if(part IN_LIST _zoq_test_folders)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# Whether `target`, defined in `dir`, serves only the tests.
function(_zoq_test_target out target dir)
    set(${out} FALSE PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    get_property(helpers GLOBAL PROPERTY ZOQ_TEST_TARGETS)
    cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE where)
    _zoq_in_test_folder(in_tests "${where}")
    if(target IN_LIST helpers OR in_tests)
        set(${out} TRUE PARENT_SCOPE)
        return()
    endif()
    # Written into the build tree's test folders.
    foreach(property RUNTIME_OUTPUT_DIRECTORY LIBRARY_OUTPUT_DIRECTORY)
        get_target_property(output ${target} ${property})
        if(output)
            cmake_path(IS_PREFIX ZOQ_TEST_OUTPUT_DIRECTORY "${output}" NORMALIZE under_tests)
            if(under_tests)
                set(${out} TRUE PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    # Every source in a test folder.
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
        return()
    endif()
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        _zoq_in_test_folder(in_tests "${source}")
        if(NOT in_tests)
            return()
        endif()
    endforeach()
    set(${out} TRUE PARENT_SCOPE)
endfunction()
