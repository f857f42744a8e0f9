# The Windows build, cross-compiled on Linux by scripts/build-windows: the Qt base modules built
# for Windows (CMAKE_PREFIX_PATH), GoogleTest built here from its source, and the test programs
# run under wine through tarvik-wine, a wrapper made here that gives them a wine prefix of the
# build's own (so their settings never reach a real registry) and finds Qt's DLLs and plugins.
find_package(Qt6 REQUIRED COMPONENTS Core Network Sql Gui Widgets PrintSupport Test)
set(TARVIK_BENCH OFF)

set(TARVIK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source (Debian's googletest package)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It makes the GTest::gtest and GTest::gtest_main targets the tests link.
add_subdirectory(${TARVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

# The DLLs the programs load: Qt's and the MinGW runtime's (libstdc++, libgcc, winpthread).
get_target_property(tarvik_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(TARVIK_QT_BIN_DIR "${tarvik_qt_core_dll}" DIRECTORY)
get_filename_component(TARVIK_QT_PREFIX "${TARVIK_QT_BIN_DIR}" DIRECTORY)
# The compiler knows where its runtime DLLs are.
foreach(dll libstdc++-6 libgcc_s_seh-1 libwinpthread-1)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}.dll
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll}.dll is")
  endif()
  get_filename_component(path ${path} REALPATH)
  list(APPEND TARVIK_MINGW_RUNTIME_DLLS ${path})
  get_filename_component(dir ${path} DIRECTORY)
  list(APPEND TARVIK_MINGW_RUNTIME_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES TARVIK_MINGW_RUNTIME_DIRS)
# WINEPATH: the folders of the DLLs, as wine names them (Z: is the root of the Linux file system).
set(TARVIK_WINE_DLL_PATH "Z:${TARVIK_QT_BIN_DIR}")
foreach(dir ${TARVIK_MINGW_RUNTIME_DIRS})
  string(APPEND TARVIK_WINE_DLL_PATH ";Z:${dir}")
endforeach()

find_program(TARVIK_WINE wine)
set(TARVIK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The wine prefix the tests run in")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvik-wine.in ${CMAKE_BINARY_DIR}/tarvik-wine @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TARVIK_TEST_EMULATOR "${CMAKE_BINARY_DIR}/tarvik-wine")

# Test files that drive POSIX itself (pseudo-terminals, fork, signals, file modes, user ids,
# resource limits, preloading, POSIX's error numbers): not built for Windows. Their behaviour's Windows side is shown by
# hand (see the README's Windows section); the rest of the suite runs under wine.
set(TARVIK_POSIX_ONLY_TESTS
  "/(platform/test_os_files|host/test_sso_keyfile|sso/test_sso_socket_owner|importer/test_importfile_faults|tools/test_code_prompt|tools/test_tarvik_import|tools/test_tarvik_rpc|app/test_sso_processes|importer/test_importdocument|importer/test_runjournal|net/test_socket_codes|tools/test_core_dumps|tools/test_tarvik_host)\\.cpp$")
