# -DTORVELIN_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, halting on the first finding.
option(TORVELIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TORVELIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
