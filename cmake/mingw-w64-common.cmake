# What both Windows cross builds share; the toolchain file that includes this
# sets CMAKE_SYSTEM_PROCESSOR and AMBLER_MINGW_PREFIX first.
# The -posix drivers use the POSIX thread model, which gives std::mutex and
# std::thread; the test programs run under Wine through the emulator.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${AMBLER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMBLER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${AMBLER_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${AMBLER_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${AMBLER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One wine loader runs both 32- and 64-bit programs when wine32 and wine64 are
# installed.
find_program(AMBLER_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${AMBLER_WINE})
