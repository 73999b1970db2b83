# The Windows build: trovink.exe and trovink16.exe, cross-built with
# MinGW-w64 (cmake/mingw-w64-x86_64.cmake) and run under Wine.

# Statically linked: the programs import from Windows' own DLLs only
# (KERNEL32, msvcrt), so that the .exe alone is the program.
if(MINGW)
  add_link_options(-static)
endif()

# The programs install at the top of the zip's folder (the install
# component `programs`, cmake/windows-package.cmake).
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the programs install: the top of the zip's folder" FORCE)

# The page as one file, as the web build makes it (cmake --preset web &&
# cmake --build --preset web), for the zip.
# Given with -DTROVINK_WEB_PAGE=FILE, or the trovink.html of the web build
# found as cmake/find-build.cmake finds it.
include(${CMAKE_CURRENT_LIST_DIR}/find-build.cmake)
trovink_find_build(TROVINK_WEB_BUILD trovink.html "The web build whose trovink.html the Windows zip holds"
                   ${PROJECT_SOURCE_DIR}/build-web)
set(TROVINK_WEB_PAGE ${TROVINK_WEB_BUILD}/trovink.html CACHE FILEPATH
    "The page as one file (trovink.html of the web build) that the Windows zip holds")

# Cross-built programs (the tests, and GoogleTest's listing of them) run
# under Wine, in a Wine prefix of the build folder's own.  The tests are
# listed when ctest starts, not after each link: building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TROVINK_WINE NAMES wine wine64 PATHS /usr/lib/wine)
  if(TROVINK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${PROJECT_BINARY_DIR}/wine)
  else()
    message(STATUS "Wine not found: the Windows programs are built, their tests cannot run here "
                   "(Debian: apt-get install wine wine64)")
  endif()
endif()
