# One strict warning set for every target of the project. CI turns it into
# errors with -DTORVELIN_WERROR=ON.
option(TORVELIN_WERROR "Treat compiler warnings as errors" OFF)

add_library(torvelin_warnings INTERFACE)
target_compile_options(torvelin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wcast-qual
  $<$<BOOL:${TORVELIN_WERROR}>:-Werror>)
