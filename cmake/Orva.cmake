# Build helpers shared by every subsystem folder.

set(ORVA_WARNINGS -Wall -Wextra)

# Fuzzing: clang's libFuzzer with coverage instrumentation of every library,
# under AddressSanitizer and UndefinedBehaviorSanitizer (unless another
# sanitizer is asked for).
if(ORVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVA_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/setup installs it with ORVA_FUZZ=1)")
  endif()
  if(ORVA_SANITIZE STREQUAL "")
    set(ORVA_SANITIZE address)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ORVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVA_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The environment every test runs in. Under AddressSanitizer, LeakSanitizer
# reads its suppressions from tests/lsan.supp: leaks of outside libraries
# (the GL driver's) that the tests cannot free. Programs the tests start
# inherit it. The test programs also keep the GL driver loaded to the end
# (tests/support/Keep_GL_Driver.cpp), so its memory is never reported as
# leaks of an unloaded, nameless module.
set(ORVA_TEST_ENVIRONMENT "")
if(ORVA_SANITIZE STREQUAL "address")
  set(ORVA_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()

# orva_test_environment(<test> ...): gives tests made with add_test the
# environment above (orva_test does so for its own).
function(orva_test_environment)
  if(ORVA_TEST_ENVIRONMENT)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${ORVA_TEST_ENVIRONMENT}")
  endif()
endfunction()

# orva_library(<name> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# One static library per subsystem folder; includes are rooted at the
# repository ("foundation/Debug_Log.h").
function(orva_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# orva_test(<folder> [TARGET <name>] [SERIAL] SOURCES ... LINKS ...)
# One GoogleTest program per subsystem folder (test_<folder>, or <name> for a
# further program of the folder, such as one built with other build
# constants); every case is labelled with the folder's name so
# `ctest -L <folder>` runs one subsystem.
function(orva_test folder)
  cmake_parse_arguments(ARG "SERIAL" "TARGET" "SOURCES;LINKS" ${ARGN})
  set(target test_${folder})
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  if(ORVA_SANITIZE STREQUAL "address")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/Keep_GL_Driver.cpp)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
  target_compile_options(${target} PRIVATE ${ORVA_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} orva_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  # SERIAL: the program's cases run alone (real-time peers such as a JACK
  # server without real-time scheduling miss cycles under a full machine).
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  set(environment)
  if(ORVA_TEST_ENVIRONMENT)
    set(environment ENVIRONMENT "${ORVA_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${folder} RUN_SERIAL ${serial} ${environment}
    DISCOVERY_TIMEOUT 60)
endfunction()
