# Writes the commit the tree is built from into OUT as ZOQ_BUILD_COMMIT, and
# the file only when that changed, so that an unchanged tree rebuilds nothing.
# Run at every build: cmake -DSOURCE_DIR=... -DOUT=... -P BuildCommit.cmake
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR commit STREQUAL "")
    set(commit unknown)
endif()
set(text "#pragma once\n// Written at every build by platform/cmdline/BuildCommit.cmake.\n#define ZOQ_BUILD_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUT} "${text}")
endif()
