# Packaging: the Debian packages trovink and trovink-dev (`cpack -G DEB` in
# the build folder) and, in a Windows build, the zip (`cpack -G ZIP`,
# cmake/windows-package.cmake).  Included at the end of the top-level
# CMakeLists.txt, once every install() rule is known.
#
# The files that only a Debian package holds (its changelog and lintian's
# overrides) are the install components `debian` and `debian-dev`, left
# out of a plain `cmake --install`: each joins its package through the
# component groups below.
if(NOT WIN32)
  trovink_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
  add_custom_target(trovink_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME trovink COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/trovink-dev
          COMPONENT debian-dev EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/trovink-dev.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME trovink-dev
          COMPONENT debian-dev EXCLUDE_FROM_ALL)
endif()

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME trovink)
set(CPACK_PACKAGE_VENDOR "trovink maintainers")
set(CPACK_PACKAGE_CONTACT "trovink maintainers <maintainers@users.noreply.c-seed-34debb9b.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "trovink writes a text listing of a Standard MIDI File, plain or in a RIFF
MIDI wrapper: the header and every event of every track on a line of its own,
with its time, channel, kind and data bytes, naming notes, drum sounds,
controllers, programs in the GM, LA and PCM maps, manufacturers, Roland, Kawai,
Korg, Yamaha and universal exclusive messages, and meta events. The listing is
Shift_JIS text with CR LF line ends. trovink16 is the same program with 16-bit
integers, as the DOS build lists files. trovink-utf8 shows a listing, or a MIDI
file, as UTF-8 text with LF line ends for a terminal, each of the file's own
texts read as Japanese, Western or UTF-8 the way a person would. trovink-midi
writes the MIDI file that a listing describes, byte for byte for an unedited
listing, so that a file can be changed as text.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TROVINK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TROVINK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What the programs link against (ldd), with the versions dpkg-shlibdeps
  # finds for a g++ 12 build: libc alone when the C++ runtime is linked in.
  if(TROVINK_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5)")
  endif()
endif()
# The Windows build is packaged as a zip: `cpack -G ZIP` (cmake/windows-package.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
else()
  # Two Debian packages, one for each install component: trovink, and
  # trovink-dev for building against the library.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs debian dev debian-dev)
  set(CPACK_COMPONENT_PROGRAMS_GROUP programs)
  set(CPACK_COMPONENT_DEBIAN_GROUP programs)
  set(CPACK_COMPONENT_DEV_GROUP dev)
  set(CPACK_COMPONENT_DEBIAN-DEV_GROUP dev)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME trovink)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME trovink-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  # CPack puts the summary above each of them.
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_DEV_DESCRIPTION
      "trovink's listing as a C++20 library: one call lists a Standard MIDI File,
plain or in a RIFF MIDI wrapper, from any source of bytes into any sink, with
the time mode and the integer widths of trovink or trovink16 as options, and
returns a typed outcome: the exit code, the message, and where the input
ended. This package holds the header trovink/trovink.h, the static library
and its CMake package (find_package(trovink), target trovink::trovink).")
endif()
include(CPack)
