# Configures the source tree against Qt 5 in a build directory of its own and builds the
# server there, so that a change that breaks the Qt 5 build fails the test suite.
# Variables: SOURCE_DIR, BUILD_DIR, QT5_DIR, GENERATOR, CXX_COMPILER, CXX_LAUNCHER (ccache
# or empty).
if(NOT EXISTS "${QT5_DIR}/Qt5Config.cmake")
    message(FATAL_ERROR "Qt 5 (qtbase5-dev) is not installed: no Qt5Config.cmake in '${QT5_DIR}'")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER}"
        -DCMAKE_BUILD_TYPE=Debug
        -DQT_DIR=${QT5_DIR} -DTOOLS_BUILD_TESTS=OFF -DTOOLS_BUILD_BENCH=OFF
    RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring against Qt 5 failed")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target kelvoserver -j 4
    RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "building kelvoserver against Qt 5 failed")
endif()
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" qt_core REGEX "^Qt5Core_DIR:")
if(NOT qt_core OR qt_core MATCHES "NOTFOUND")
    message(FATAL_ERROR "the check build did not select Qt 5")
endif()
