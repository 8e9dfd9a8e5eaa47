# cmake -DFILE=<file> -DSIZE=<bytes> -P padfile.cmake
# Pads FILE with zero bytes up to SIZE bytes when it is shorter.
file(SIZE "${FILE}" _size)
if(_size LESS SIZE)
  find_program(_truncate truncate REQUIRED)
  execute_process(COMMAND ${_truncate} -s ${SIZE} "${FILE}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Could not pad ${FILE} to ${SIZE} bytes")
  endif()
endif()
