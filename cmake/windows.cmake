# The Windows build (cmake/mingw-w64.cmake): every program of
# VISTAC_PROGRAMS as a static .exe that needs no DLL beyond Windows' own,
# with the UTF-8 manifest; the POSIX calls come from common/posix_windows.h.
# `cpack -G ZIP` in the build folder gives vistac-<version>-win64.zip.
enable_language(RC)
# They are linked statically with the others (CMakeLists.txt).
foreach(program ${VISTAC_PROGRAMS})
  target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/windows/utf8.rc)
endforeach()
install(TARGETS ${VISTAC_PROGRAMS} RUNTIME DESTINATION .)

# The manual pages as HTML (groff, a host program), one for each program and
# the one of the source language.
find_program(GROFF groff REQUIRED)
set(MAN_PAGES)
foreach(page ${VISTAC_PROGRAMS})
  list(APPEND MAN_PAGES ${page}.1)
endforeach()
list(APPEND MAN_PAGES vistac.5)
set(MAN_HTML)
foreach(page ${MAN_PAGES})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/docs/man/${page})
    continue()
  endif()
  set(html ${CMAKE_BINARY_DIR}/man/${page}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GROFF} -Thtml -man -P -l ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${html}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND MAN_HTML ${html})
endforeach()
add_custom_target(man_html ALL DEPENDS ${MAN_HTML})
install(FILES ${MAN_HTML} DESTINATION man)

# The README, the statement reference, the examples and the editor files.
install(FILES README.md DESTINATION .)
install(FILES docs/statements.md docs/airfield-map.svg DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)
install(DIRECTORY editors/ DESTINATION editors PATTERN test EXCLUDE PATTERN node_modules EXCLUDE)

# The licence texts of what the programs embed: the mingw-w64 runtime and
# its threads library, linked in statically, and every library the tree
# carries with a licence file of its own.
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses RENAME mingw-w64-runtime.txt)
file(GLOB_RECURSE TREE_LICENSES ${CMAKE_SOURCE_DIR}/tools/*/LICENSE* ${CMAKE_SOURCE_DIR}/third_party/*/LICENSE*)
foreach(licence ${TREE_LICENSES})
  get_filename_component(folder ${licence} DIRECTORY)
  get_filename_component(library ${folder} NAME)
  install(FILES ${licence} DESTINATION licenses RENAME ${library}.txt)
endforeach()

set(CPACK_PACKAGE_NAME vistac)
set(CPACK_PACKAGE_FILE_NAME vistac-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
