# trovink_find_build(VAR FILE DOC FALLBACK): the cache path VAR names
# another build folder of these sources, the one that holds FILE (a native
# build's `trovink`, the web build's `trovink.html`).  Given with -DVAR=DIR,
# it is taken as it is.  Otherwise it is found: the first of build/ and
# build-*/ in the sources (the folders the README and the presets make)
# that was configured from these sources and holds FILE; where none does
# yet, FALLBACK, to be built before what needs it runs.
function(trovink_find_build var file doc fallback)
  if(NOT "$CACHE{${var}}" STREQUAL "")
    return()
  endif()
  set(found "")
  file(GLOB candidates LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/build-*")
  foreach(dir "${PROJECT_SOURCE_DIR}/build" ${candidates})
    if(dir STREQUAL PROJECT_BINARY_DIR OR NOT EXISTS "${dir}/${file}" OR NOT EXISTS "${dir}/CMakeCache.txt")
      continue()
    endif()
    file(STRINGS "${dir}/CMakeCache.txt" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    if(home STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${PROJECT_SOURCE_DIR}")
      set(found "${dir}")
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    set(found "${fallback}")
    message(STATUS "${var}: ${found} (not built yet; or configure with -D${var}=DIR)")
  else()
    message(STATUS "${var}: ${found} (found; or configure with -D${var}=DIR)")
  endif()
  set(${var} "${found}" CACHE PATH "${doc}" FORCE)
endfunction()
