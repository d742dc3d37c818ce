# Shared part of the two mingw-w64 toolchain files; ZODADO_TRIPLE names the target.
# The posix-thread variant is the one Debian's googletest build needs.
find_program(CMAKE_C_COMPILER NAMES ${ZODADO_TRIPLE}-gcc-posix ${ZODADO_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZODADO_TRIPLE}-g++-posix ${ZODADO_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZODADO_TRIPLE}-windres REQUIRED)
# zodado.exe's objects are optimised at link time, and CMake's Makefiles put
# an exe's objects into an archive before the link: gcc's wrappers of ar and
# ranlib load the plugin that reads such objects, binutils' own do not where
# no native gcc is installed ("plugin needed to handle lto object").
find_program(CMAKE_AR NAMES ${ZODADO_TRIPLE}-gcc-ar-posix ${ZODADO_TRIPLE}-gcc-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${ZODADO_TRIPLE}-gcc-ranlib-posix ${ZODADO_TRIPLE}-gcc-ranlib REQUIRED)
find_program(ZODADO_OBJDUMP NAMES ${ZODADO_TRIPLE}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${ZODADO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test executables built for Windows run under Wine. With 32-bit Wine
# installed, plain `wine` starts a 64-bit program through a 32-bit start.exe,
# so the 64-bit build takes the 64-bit loader when there is one.
if(ZODADO_TRIPLE MATCHES "^x86_64")
  find_program(ZODADO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
else()
  find_program(ZODADO_WINE NAMES wine)
endif()
if(ZODADO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZODADO_WINE})
endif()
