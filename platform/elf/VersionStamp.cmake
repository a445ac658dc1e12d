# murivo_stamp_version(<executable> FILE_VERSION <a.b.c.d> PRODUCT_VERSION <text>)
#
# Places the version record (VersionRecord.h) into the executable: a generated source with one object
# in the section ".murivo_version", compiled straight into the executable (not into a static library,
# where nothing would pull it in), marked used and retained so neither compiler nor linker drops it.
# readFileVersion() finds it again in the file.

function(murivo_stamp_version target)
  cmake_parse_arguments(ARG "" "FILE_VERSION;PRODUCT_VERSION" "" ${ARGN})
  if(NOT ARG_FILE_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "murivo_stamp_version(${target}): FILE_VERSION '${ARG_FILE_VERSION}' is not "
                        "one to four numbers separated by dots")
  endif()
  string(REPLACE "." ";" parts "${ARG_FILE_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "murivo_stamp_version(${target}): ${part} in '${ARG_FILE_VERSION}' "
                          "does not fit 16 bits")
    endif()
  endforeach()
  list(GET parts 0 MURIVO_STAMP_MAJOR)
  list(GET parts 1 MURIVO_STAMP_MINOR)
  list(GET parts 2 MURIVO_STAMP_BUILD)
  list(GET parts 3 MURIVO_STAMP_REVISION)
  string(LENGTH "${ARG_PRODUCT_VERSION}" productLength)
  if(productLength GREATER 39 OR ARG_PRODUCT_VERSION MATCHES "[\"\\\\]")
    message(FATAL_ERROR "murivo_stamp_version(${target}): PRODUCT_VERSION '${ARG_PRODUCT_VERSION}' "
                        "must be at most 39 characters, without quotes or backslashes")
  endif()
  set(MURIVO_STAMP_PRODUCT "${ARG_PRODUCT_VERSION}")
  set(MURIVO_STAMP_TARGET "${target}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_stamp.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionStamp.cpp.in ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  # The record's layout comes from VersionRecord.h.
  target_link_libraries(${target} PRIVATE murivo_platform_elf)
endfunction()
