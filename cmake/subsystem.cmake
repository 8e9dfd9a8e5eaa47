# The libraries in their one order, lowest first. Each subsystem has a core
# library without widgets (tabrix_<name>, the classes of src/<name>/) and may
# have a window library above it (tabrix_<name>_ui, the classes of
# src/<name>/ui/). Every core library comes before every window library; a
# library may link and include only libraries that come before it.
set(TABRIX_SUBSYSTEMS app dbaccess catalog design results browser query assist databag transfer compare automation
  viewer)
set(TABRIX_LIBRARY_ORDER)
foreach(_s IN LISTS TABRIX_SUBSYSTEMS)
  list(APPEND TABRIX_LIBRARY_ORDER tabrix_${_s})
endforeach()
foreach(_s IN LISTS TABRIX_SUBSYSTEMS)
  list(APPEND TABRIX_LIBRARY_ORDER tabrix_${_s}_ui)
endforeach()

# Refuses a link to a library of the project that does not come before `target`.
function(_tabrix_check_order target)
  list(FIND TABRIX_LIBRARY_ORDER ${target} _own)
  foreach(_dep IN LISTS ARGN)
    if(_dep MATCHES "^tabrix_")
      list(FIND TABRIX_LIBRARY_ORDER ${_dep} _pos)
      if(_pos LESS 0 OR NOT _pos LESS _own)
        message(FATAL_ERROR "${target} may not link ${_dep}: it does not come before it in TABRIX_LIBRARY_ORDER")
      endif()
    endif()
  endforeach()
endfunction()

function(_tabrix_library target folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  set(_cpp_only ${_srcs})
  list(FILTER _cpp_only INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp_only)
    # A library whose classes are not written yet still links.
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_stub} "// no sources yet\n")
    list(APPEND _srcs ${_stub})
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# tabrix_subsystem(name [DEPENDS core links...] [UI_DEPENDS window links...])
# Builds tabrix_<name> from the folder (Qt Core and what DEPENDS names, never
# Widgets) and, when the folder has a ui/ subfolder, tabrix_<name>_ui from it
# (the core library, Widgets and UI_DEPENDS).
function(tabrix_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  _tabrix_check_order(tabrix_${name} ${ARG_DEPENDS})
  _tabrix_library(tabrix_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tabrix_${name} PUBLIC Qt6::Core ${ARG_DEPENDS})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    _tabrix_check_order(tabrix_${name}_ui ${ARG_UI_DEPENDS})
    _tabrix_library(tabrix_${name}_ui ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    target_link_libraries(tabrix_${name}_ui PUBLIC tabrix_${name} Qt6::Widgets ${ARG_UI_DEPENDS})
  endif()
endfunction()

# Test executables of a subsystem: tests/<name>/*_test.cpp become <name>_tests,
# linked with the subsystem's core library and the core test support only;
# tests/<name>/ui/ become <name>_ui_tests, linked with its window library.
# Files named *_serial_test.cpp (tests that watch the window's own pauses)
# become <exe>_serial, whose tests run alone, not beside other tests.
function(_tabrix_test_executable exe folder main support)
  file(GLOB _all CONFIGURE_DEPENDS ${folder}/*.cpp)
  set(_serial ${_all})
  list(FILTER _serial INCLUDE REGEX "_serial_test\\.cpp$")
  set(_srcs ${_all})
  list(FILTER _srcs EXCLUDE REGEX "_serial_test\\.cpp$")
  foreach(_kind IN ITEMS plain serial)
    if(_kind STREQUAL "plain")
      set(_files ${_srcs})
      set(_target ${exe})
      set(_extra "")
    else()
      set(_files ${_serial})
      set(_target ${exe}_serial)
      set(_extra RUN_SERIAL TRUE)
    endif()
    if(NOT _files)
      continue()
    endif()
    add_executable(${_target} ${_files} ${main})
    target_link_libraries(${_target} PRIVATE ${support} ${ARGN})
    # Each test carries its program's name as a label (ctest -L), so that
    # the tests of chosen programs can be run alone. The discovered tests'
    # properties are written out as separate words, so a property takes one
    # value only: a list (two variables for ENVIRONMENT) would take the next
    # property's name as its second word. The test support finds the
    # driver list in the build folder by itself.
    gtest_discover_tests(${_target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${_target}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT 300 ${_extra})
  endforeach()
endfunction()

function(tabrix_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  _tabrix_test_executable(${name}_tests ${CMAKE_CURRENT_SOURCE_DIR} ${TABRIX_TEST_MAIN} tabrix_testsupport
                          tabrix_${name} ${ARG_DEPENDS})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    _tabrix_test_executable(${name}_ui_tests ${CMAKE_CURRENT_SOURCE_DIR}/ui ${TABRIX_TEST_MAIN_UI}
                            tabrix_testsupport_ui tabrix_${name}_ui ${ARG_UI_DEPENDS})
  endif()
endfunction()
