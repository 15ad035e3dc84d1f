# Writes the web map library into a C++ file at build time, so that the
# program carries it and the page needs nothing at run time: its script, its
# style (without the pictures it names, which the page does not use) and its
# licence notice from the package's copyright file.
#   cmake -DSCRIPT=... -DSTYLE=... -DCOPYRIGHT=... -DOUT=... -P embed_library.cmake

# `name` as a constant of the bytes of `text`.
function(append_bytes name text)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" digits)
  math(EXPR count "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  file(APPEND "${OUT}.part" "constexpr char ${name}Bytes[] = {\n${hex}0};\n")
  file(APPEND "${OUT}.part" "const std::string_view ${name}(${name}Bytes, ${count});\n")
endfunction()

file(READ "${SCRIPT}" script)
file(READ "${STYLE}" style)
file(READ "${COPYRIGHT}" copyright)
string(REGEX REPLACE "url\\(images/[^)]*\\)" "none" style "${style}")
# The holders of the library's files and the words of its licence.
string(REGEX MATCH "Files: \\*\nCopyright:\n([^L]*)License: ([^\n]*)" holders "${copyright}")
set(licence_name "${CMAKE_MATCH_2}")
string(REGEX REPLACE " +" " " holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) " "\\1Copyright " holders "${holders}")
string(REGEX MATCH "\nLicense: ${licence_name}\n(([ ][^\n]*\n)+)" licence "${copyright}")
if(NOT licence_name OR NOT licence)
  message(FATAL_ERROR "${COPYRIGHT} does not name the library's licence")
endif()
string(REGEX REPLACE "\n \\.\n" "\n\n" licence "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) " "\\1" licence "${licence}")
set(notice "Leaflet, https://leafletjs.com\n${holders}Licence: ${licence_name}\n\n${licence}")
string(REPLACE "*/" "* /" notice "${notice}")

file(WRITE "${OUT}.part" "// Written by tools/vistacmap/embed_library.cmake at build time.\n#include \"vistacmap.h\"\nnamespace vmap {\n")
append_bytes(LibraryScript "${script}")
append_bytes(LibraryStyle "${style}")
append_bytes(LibraryNotice "${notice}")
file(APPEND "${OUT}.part" "}  // namespace vmap\n")
file(RENAME "${OUT}.part" "${OUT}")
