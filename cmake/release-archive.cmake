# The release archive: quarn-<version>-<host>.tar.xz, what "cmake --install"
# puts in place under one top directory, debug information stripped. Made by
# the "archive" target, or by the generated script itself:
#   cmake [-DOUTPUT_DIR=<dir>] -P <build>/release-archive.cmake
# A sanitizer build is no release: its programs carry the sanitizer runtime
# and source paths the sanitizers record, so it has no archive.
if(QUARN_SANITIZE)
  return()
endif()
# The binutils strip: llvm-strip refuses the relocation sections of a static
# program, so CMake's choice for clang (CMAKE_STRIP) will not do.
find_program(QUARN_STRIP NAMES strip REQUIRED)
set(QUARN_ARCHIVE_SCRIPT "${CMAKE_BINARY_DIR}/release-archive.cmake")
configure_file("${CMAKE_CURRENT_LIST_DIR}/release-archive.cmake.in" "${QUARN_ARCHIVE_SCRIPT}" @ONLY)
add_custom_target(archive
  COMMAND "${CMAKE_COMMAND}" -P "${QUARN_ARCHIVE_SCRIPT}"
  COMMENT "Making ${QUARN_ARCHIVE_NAME}.tar.xz"
  VERBATIM)
add_dependencies(archive quarn++)
foreach(target quarn-ar quarn-nm quarn-ranlib catalogues)
  if(TARGET ${target})
    add_dependencies(archive ${target})
  endif()
endforeach()
