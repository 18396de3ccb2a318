# Shared build rules for every folder of the project.

set(TW_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Every library is shared so that the classes a library registers with the
# class factory are there whenever the library is linked.
add_link_options(-Wl,--no-as-needed)

if(TW_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT TW_BUILD_FUZZ)
  set(TW_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_compile_options(${TW_SANITIZER_FLAGS})
  add_link_options(${TW_SANITIZER_FLAGS})
endif()
if(TW_BUILD_FUZZ)
  # The sanitizers of the test build: undefined behaviour stops a fuzz run
  # as a crash does.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tw_add_library(name SOURCES... [LIBS ...])
function(tw_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  # A library's calls of its own functions are bound when it is linked, not
  # looked up by name at every start (as Qt's own libraries are built).
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TW_WARNINGS})
  target_compile_definitions(${name} PUBLIC $<$<CONFIG:Debug>:TW_DEVELOPMENT>)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# tw_add_gtest(name SOURCES... LIBS ...): one GoogleTest program, one ctest entry.
function(tw_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${TW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} twtestsupport GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Every header compiles on its own: tw_check_headers(target HEADERS...
# [LIBS...]) makes one translation unit per header that includes only that
# header, built with the include paths and definitions of LIBS. They are
# left out of the normal build; the target check_headers builds them all
# (scripts/checklayers.sh).
if(NOT TARGET check_headers)
  add_custom_target(check_headers)
endif()
function(tw_check_headers target)
  cmake_parse_arguments(A "" "" "HEADERS;LIBS" ${ARGN})
  set(units)
  foreach(h IN LISTS A_HEADERS)
    file(RELATIVE_PATH hrel ${PROJECT_SOURCE_DIR} ${h})
    string(MAKE_C_IDENTIFIER "${hrel}" id)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${hrel}\"\n")
    list(APPEND units ${unit})
  endforeach()
  if(NOT units)
    return()
  endif()
  add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${units})
  # Only whether they compile matters: no sanitizer code for them.
  set_target_properties(${target}_headers PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                        COMPILE_OPTIONS "${TW_WARNINGS}")
  target_link_libraries(${target}_headers PRIVATE ${A_LIBS})
  add_dependencies(check_headers ${target}_headers)
endfunction()

# Each folder is one shared library named after its path (platform/lang ->
# platform_lang) built from the folder's sources; it links every library of
# the folders that come before it (TW_FOLDERS in the top-level file).
set_property(GLOBAL PROPERTY TW_LIBS "")
function(tw_folder_library)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  get_property(before GLOBAL PROPERTY TW_LIBS)
  tw_add_library(${name} SOURCES ${sources} LIBS ${before} ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY TW_LIBS ${name})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tw_check_headers(${name} HEADERS ${headers} LIBS ${name})
  set(TW_FOLDER_TARGET ${name} PARENT_SCOPE)
endfunction()

# In tests/<folder>: every test_*.cpp is one test program linked with the
# folder's library (and with LIBS).
function(tw_folder_tests)
  cmake_parse_arguments(A "" "" "LIBS;SUPPORT" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" lib "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    tw_add_gtest(${lib}_${stem} SOURCES ${t} ${A_SUPPORT} LIBS ${lib} ${A_LIBS})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tw_check_headers(tests_${lib} HEADERS ${headers} LIBS ${lib} ${A_LIBS} twtestsupport GTest::gmock)
endfunction()
