# The zip for Windows users: `cpack -G ZIP` in the Windows build gives
# trovink-VERSION-win64.zip, one folder of that name holding both programs,
# the README, the licence and the manual page as plain text, the texts with
# CR LF line ends.  Its files are the install component `windows`, apart
# from the layout of a Linux installation.
set(TROVINK_PACKAGE_TEXT ${PROJECT_BINARY_DIR}/package-text)
find_program(TROVINK_GROFF groff)
if(NOT TROVINK_GROFF)
  message(WARNING "groff not found: the zip's trovink.txt is the manual page's source, not its rendering")
endif()
set(TROVINK_TEXTS ${TROVINK_PACKAGE_TEXT}/trovink.txt ${TROVINK_PACKAGE_TEXT}/README.md)
set(TROVINK_TEXT_COMMANDS
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/trovink.1 -DOUT=${TROVINK_PACKAGE_TEXT}/trovink.txt
            -DGROFF=${TROVINK_GROFF} -P ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${TROVINK_PACKAGE_TEXT}/README.md
            -P ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake)
set(TROVINK_TEXT_SOURCES ${PROJECT_SOURCE_DIR}/man/trovink.1 ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  list(APPEND TROVINK_TEXTS ${TROVINK_PACKAGE_TEXT}/LICENSE.txt)
  list(APPEND TROVINK_TEXT_SOURCES ${PROJECT_SOURCE_DIR}/LICENSE)
  list(APPEND TROVINK_TEXT_COMMANDS
       COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${TROVINK_PACKAGE_TEXT}/LICENSE.txt
               -P ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake)
else()
  message(WARNING "No LICENSE at the top of the sources: the zip goes without one")
endif()
add_custom_command(OUTPUT ${TROVINK_TEXTS} ${TROVINK_TEXT_COMMANDS}
                   DEPENDS ${TROVINK_TEXT_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake
                   COMMENT "The zip's texts: the manual page as plain text, README and licence with CR LF")
add_custom_target(trovink_package_texts ALL DEPENDS ${TROVINK_TEXTS})

install(TARGETS trovink trovink16 RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
install(FILES ${TROVINK_TEXTS} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME trovink-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
