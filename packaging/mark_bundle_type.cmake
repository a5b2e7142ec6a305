# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the files are staged: writes the
# package kind's code into the staged program's bundle-type marker. Package
# kinds without a code of their own keep the compiled "UNK" and answer "app".

set(_codes DEB=DEB)
set(_code "")
foreach(pair IN LISTS _codes)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 generator)
  if(generator STREQUAL CPACK_GENERATOR)
    list(GET pair 1 _code)
  endif()
endforeach()
if(_code STREQUAL "")
  return()
endif()

set(_program "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ORVELIN_PROGRAM}")
cmake_path(NORMAL_PATH _program)
if(NOT EXISTS "${_program}")
  message(FATAL_ERROR "Packaging: the staged program ${_program} is missing; "
                      "cannot write its bundle-type marker.")
endif()
execute_process(
  COMMAND "${CPACK_ORVELIN_PYTHON}" "${CPACK_ORVELIN_MARKER_TOOL}" "${_program}" "${_code}"
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "Packaging: writing the bundle-type marker \"${_code}\" into ${_program} failed.")
endif()
