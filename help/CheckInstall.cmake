# Installs the help into a fresh prefix, as an installation of the suite
# would, and checks the pages there:
#   cmake -DBUILD=<build tree> -DPREFIX=<folder> -DSOURCE=<sources> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component help --prefix ${PREFIX}
                RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "installing the help into ${PREFIX} failed")
endif()
execute_process(COMMAND /usr/bin/python3 ${SOURCE}/scripts/check-help.py
                        --source ${SOURCE} --pages ${PREFIX}/share/help
                RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "the installed help in ${PREFIX}/share/help has problems")
endif()
