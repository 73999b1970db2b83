# The zip for Windows users: `cpack -G ZIP` in the Windows build gives
# trovink-VERSION-win64.zip, one folder of that name holding every program
# (the install component `programs`, which in a Windows build holds them
# alone: a program joins the zip by its install() line), the page as one
# file (trovink.html, from the web build),
# a README for Windows users, the licence and the manual pages as plain
# text, the texts with CR LF line ends (the install component `windows`).
set(TROVINK_PACKAGE_TEXT ${PROJECT_BINARY_DIR}/package-text)
find_program(TROVINK_GROFF groff)
if(NOT TROVINK_GROFF)
  message(WARNING "groff not found: the zip's manual pages are their sources, not their renderings")
endif()

# The texts: NAME.txt for each manual page, README.txt and LICENSE.txt.
set(TROVINK_TEXTS)
set(TROVINK_TEXT_SOURCES)
set(TROVINK_TEXT_COMMANDS)
function(trovink_text source name)  # [GROFF]: rendered as a manual page
  set(groff)
  if(ARGN AND TROVINK_GROFF)
    set(groff -DGROFF=${TROVINK_GROFF})
  endif()
  list(APPEND TROVINK_TEXTS ${TROVINK_PACKAGE_TEXT}/${name})
  list(APPEND TROVINK_TEXT_SOURCES ${source})
  list(APPEND TROVINK_TEXT_COMMANDS
       COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${TROVINK_PACKAGE_TEXT}/${name} ${groff}
               -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows-text.cmake)
  foreach(list TROVINK_TEXTS TROVINK_TEXT_SOURCES TROVINK_TEXT_COMMANDS)
    set(${list} ${${list}} PARENT_SCOPE)
  endforeach()
endfunction()
foreach(page ${TROVINK_MAN_PAGES})
  get_filename_component(name ${page} NAME_WE)
  trovink_text(${PROJECT_SOURCE_DIR}/man/${page} ${name}.txt GROFF)
endforeach()
trovink_text(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  trovink_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
else()
  message(WARNING "No LICENSE at the top of the sources: the zip goes without one")
endif()
add_custom_command(OUTPUT ${TROVINK_TEXTS} ${TROVINK_TEXT_COMMANDS}
                   DEPENDS ${TROVINK_TEXT_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake
                   COMMENT "The zip's texts: the manual pages as plain text, README and licence with CR LF")
add_custom_target(trovink_package_texts ALL DEPENDS ${TROVINK_TEXTS})
install(FILES ${TROVINK_TEXTS} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

# The page (TROVINK_WEB_PAGE, cmake/windows.cmake): the zip can't be made
# without it.
install(FILES ${TROVINK_WEB_PAGE} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

# The programs, listed once every target is known, for the zip test to find
# each in the zip: the executables named trovink, trovink16 or trovink-NAME
# (those of the tests and tools have other names).
function(trovink_list_programs)
  set(programs)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND dirs ${subdirs})
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "^trovink(16)?$|^trovink-")
        list(APPEND programs "$<TARGET_FILE_NAME:${target}>")
      endif()
    endforeach()
  endwhile()
  list(JOIN programs "\n" programs)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${programs}\n")
endfunction()
cmake_language(DEFER CALL trovink_list_programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME trovink-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs windows)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
