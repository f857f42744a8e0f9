# The Windows build, cross-compiled on Linux by scripts/build-windows: the Qt base modules built
# for Windows (CMAKE_PREFIX_PATH), GoogleTest built here from its source, and the test programs
# run under wine through tarvik-wine, a wrapper made here that gives them a wine prefix of the
# build's own (so their settings never reach a real registry) and finds Qt's DLLs and plugins.
find_package(Qt6 REQUIRED COMPONENTS Core Network Sql Gui Widgets PrintSupport Test)
set(TARVIK_BENCH OFF)

set(TARVIK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source (Debian's googletest package)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)

# The DLLs the programs load: Qt's and the MinGW runtime's (libstdc++, libgcc, winpthread).
get_target_property(tarvik_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(TARVIK_QT_BIN_DIR "${tarvik_qt_core_dll}" DIRECTORY)
get_filename_component(TARVIK_QT_PREFIX "${TARVIK_QT_BIN_DIR}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE tarvik_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(TARVIK_MINGW_RUNTIME_DIR "${tarvik_libstdcxx}" DIRECTORY)
set(TARVIK_WINPTHREAD_DIR "${CMAKE_FIND_ROOT_PATH}/lib")
list(GET TARVIK_WINPTHREAD_DIR 0 TARVIK_WINPTHREAD_DIR)
set(TARVIK_MINGW_RUNTIME_DLLS "${TARVIK_MINGW_RUNTIME_DIR}/libstdc++-6.dll"
  "${TARVIK_MINGW_RUNTIME_DIR}/libgcc_s_seh-1.dll" "${TARVIK_WINPTHREAD_DIR}/libwinpthread-1.dll")

find_program(TARVIK_WINE wine)
set(TARVIK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The wine prefix the tests run in")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvik-wine.in ${CMAKE_BINARY_DIR}/tarvik-wine @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TARVIK_TEST_EMULATOR "${CMAKE_BINARY_DIR}/tarvik-wine")

# Test files that drive POSIX itself (pseudo-terminals, fork, signals, file modes, user ids,
# resource limits, preloading): not built for Windows. Their behaviour's Windows side is shown by
# hand (see the README's Windows section); the rest of the suite runs under wine.
set(TARVIK_POSIX_ONLY_TESTS
  "/(platform/test_os_files|host/test_sso_keyfile|servers/test_sso_socket_owner|importer/test_importfile_faults|tools/test_code_prompt|tools/test_tarvik_import|tools/test_tarvik_rpc)\\.cpp$")
