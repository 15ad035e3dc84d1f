# The Windows build (cmake/mingw-w64.cmake): every program of
# VISTAC_PROGRAMS as a static .exe that needs no DLL beyond Windows' own,
# with the UTF-8 manifest and the POSIX calls of common/posix_windows.h.
enable_language(RC)
foreach(program ${VISTAC_PROGRAMS})
  target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/windows/utf8.rc)
  target_link_options(${program} PRIVATE -static)
endforeach()
install(TARGETS ${VISTAC_PROGRAMS} RUNTIME DESTINATION .)
