# One static library per subsystem folder. Sources are picked up from the folder,
# so adding a class means adding its file pair, nothing else.
function(tabrix_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  set(_cpp_only ${_srcs})
  list(FILTER _cpp_only INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp_only)
    # A subsystem whose classes are not written yet still links.
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_stub} "// no sources yet\n")
    list(APPEND _srcs ${_stub})
  endif()
  add_library(tabrix_${name} STATIC ${_srcs})
  target_include_directories(tabrix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tabrix_${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_DEPENDS})
endfunction()

# A test executable per subsystem: every *_test.cpp of the folder, the shared
# harness and GoogleTest, each test registered with CTest.
function(tabrix_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name}_tests ${_srcs})
  target_link_libraries(${name}_tests PRIVATE tabrix_testsupport ${ARG_DEPENDS})
  gtest_discover_tests(${name}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TABRIX_ODBC_DIR=${PROJECT_BINARY_DIR}/odbc"
               TIMEOUT 300)
endfunction()
