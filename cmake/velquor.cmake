# velquor_split_sources(<sources_var> <tests_var> <files...>)
# Library sources and *_test.cpp files of a folder's files; *_posix / *_windows files (and
# their tests) are kept only on their platform.
function(velquor_split_sources sources_var tests_var)
  set(sources)
  set(tests)
  foreach(file IN LISTS ARGN)
    if(file MATCHES "_windows(_test)?\\.cpp$" AND NOT WIN32)
    elseif(file MATCHES "_posix(_test)?\\.cpp$" AND WIN32)
    elseif(file MATCHES "_test\\.cpp$")
      list(APPEND tests "${file}")
    else()
      list(APPEND sources "${file}")
    endif()
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${tests_var} ${tests} PARENT_SCOPE)
endfunction()

# velquor_add_tests(<name> <library> <test sources...>)
# One GoogleTest executable per library; each test case becomes a ctest entry.
function(velquor_add_tests name library)
  if(NOT VELQUOR_TESTS OR NOT ARGN)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    # One variable only: the discovered tests' PROPERTIES would split a list of them.
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
endfunction()

# The short commit id of the build, regenerated on every build so the
# version text never goes stale after a commit.
function(velquor_version_header target)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/build_version.hpp")
  add_custom_target(${target}_version
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSRC=${PROJECT_SOURCE_DIR}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
    BYPRODUCTS ${out}
    VERBATIM)
  add_dependencies(${target} ${target}_version)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")
endfunction()
