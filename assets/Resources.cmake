# Included from the library's folder: the big-resource object must be made in
# the folder of the target that links it.
# The pictures and the icon, embedded whole as image files. rcc's two-pass
# mode writes them straight into an object file, which builds far faster
# than compiling them as a C++ array.
set(TORVELIN_ASSET_DIR ${PROJECT_SOURCE_DIR}/assets CACHE PATH
    "Folder holding frames/ and icon/ to embed")

set(entries "    <file alias=\"frames/wordmark.bmp\">${TORVELIN_ASSET_DIR}/frames/wordmark.bmp</file>\n")
foreach(i RANGE 1 24)
  string(LENGTH "${i}" digits)
  if(digits EQUAL 1)
    set(i "0${i}")
  endif()
  string(APPEND entries
         "    <file alias=\"frames/frame${i}.jpg\">${TORVELIN_ASSET_DIR}/frames/frame${i}.jpg</file>\n")
endforeach()
string(APPEND entries "    <file alias=\"icon/torvelin2.ico\">${TORVELIN_ASSET_DIR}/icon/torvelin2.ico</file>\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/frameset.qrc
     CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${entries}  </qresource>\n</RCC>\n")

qt6_add_big_resources(TORVELIN_RESOURCE_OBJECTS ${CMAKE_CURRENT_BINARY_DIR}/frameset.qrc)
