# What makes a build quick without changing what it builds:
#
# - ccache, when installed (ORVELIN_CCACHE, on by default). Its cache lives in
#   the user's cache folder (ccache's own default, ~/.cache/ccache), outside any
#   clone. Paths are made relative to the source folder, and the source folder
#   is mapped to "." in debug information and __FILE__, so a fresh clone in
#   another folder hits what an earlier build of the same sources put there.
# - lld as the linker, when the compiler takes it (ORVELIN_LLD, on by default).
#
# Neither changes the code compiled: a cold cache or the default linker build
# the same program, only slower.

option(ORVELIN_CCACHE "Compile through ccache when it is installed" ON)
option(ORVELIN_LLD "Link with lld when the compiler takes it" ON)

# The same object for the same source wherever the clone is.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(ORVELIN_CCACHE)
  find_program(ORVELIN_CCACHE_PROGRAM ccache)
  if(ORVELIN_CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
        ${ORVELIN_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()

if(ORVELIN_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ORVELIN_HAVE_LLD)
  if(ORVELIN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
