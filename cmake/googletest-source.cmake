# GoogleTest built from its sources with the project (TROVINK_GTEST_SOURCE):
# a cross build has no GoogleTest of its target installed.  Debian's
# googletest package puts the sources in /usr/src/googletest.  GoogleTest
# names its targets GTest::gtest and GTest::gtest_main, as find_package(GTest)
# does; GTest_FOUND tells whether they are there.
if(EXISTS ${TROVINK_GTEST_SOURCE}/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built for the tests only, not installed")
  add_subdirectory(${TROVINK_GTEST_SOURCE}/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The project's warning flags are its own, not GoogleTest's.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
  set(GTest_FOUND TRUE)
else()
  message(STATUS "No GoogleTest sources in TROVINK_GTEST_SOURCE=${TROVINK_GTEST_SOURCE} "
                 "(Debian and Ubuntu: apt-get install googletest)")
  set(GTest_FOUND FALSE)
endif()
