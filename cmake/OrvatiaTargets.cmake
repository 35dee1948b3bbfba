# orv_library(NAME folder-name) creates the static library of one folder.
# Sources are added with target_sources() in the folder's CMakeLists.txt.
function(orv_library name)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

include(GoogleTest)
find_package(GTest REQUIRED)

# orv_gtest(NAME [PREFIX p] [MEMORY_LOCK l] SOURCES ... LIBS ...) creates one GoogleTest executable registered
# with CTest; PREFIX goes before each test's name (by default the test folder under tests/, as
# in "platform."). Widget tests run on the offscreen platform.
function(orv_gtest name)
  cmake_parse_arguments(T "" "PREFIX;MEMORY_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_PREFIX)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "." folder "${folder}")
    set(T_PREFIX "${folder}.")
  endif()
  # Tests that each take gigabytes (the largest pages, XML of millions of nodes) share a lock, so
  # they run one at a time: side by side they took more memory than the machine has.
  set(lock)
  if(T_MEMORY_LOCK)
    set(lock RESOURCE_LOCK ${T_MEMORY_LOCK})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ORV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ORV_TEST_TIMEOUT} ${lock})
endfunction()
