# The page (web/), built by the preset `web` into build-web/trovink.html,
# installed beside the programs as ${datadir}/trovink/trovink.html, which
# the Debian package ships as /usr/share/trovink/trovink.html.  Where the
# web build is missing the install leaves the page out, and the package
# test says so (and fails in CI).
# The web build is given with -DTROVINK_WEB_BUILD=DIR, or found
# (cmake/find-build.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/find-build.cmake)
trovink_find_build(TROVINK_WEB_BUILD trovink.html "The web build whose trovink.html is installed"
                   ${PROJECT_SOURCE_DIR}/build-web)
install(FILES ${TROVINK_WEB_BUILD}/trovink.html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/trovink OPTIONAL)
