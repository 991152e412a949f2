# Shared settings for the project's own targets.

if(TESSALY_SANITIZE STREQUAL "address")
  set(TESSALY_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(TESSALY_SANITIZE STREQUAL "thread")
  set(TESSALY_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TESSALY_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSALY_SANITIZE must be '', 'address' or 'thread'")
endif()
if(TESSALY_FUZZ)
  # Coverage for the fuzzers in every library they link.
  list(APPEND TESSALY_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
if(TESSALY_SANITIZER_FLAGS)
  add_compile_options(${TESSALY_SANITIZER_FLAGS})
  add_link_options(${TESSALY_SANITIZER_FLAGS})
endif()

# Warnings are errors for the project's own code only, and only when asked for (the test command
# and CI do): a plain build with a newer or older compiler must not fail on a new warning.
option(TESSALY_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

function(tessaly_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual -Wcast-align -Wformat=2
                                           -Wimplicit-fallthrough)
  if(TESSALY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports these from inside libstdc++ at -O2 for correct code (std::optional<std::string>,
    # vector::insert of a fixed array); the sanitizer builds check the same faults for real.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-array-bounds
                                             -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# A library of one folder: every .cpp in it (no sub-folders) unless SOURCES names them.
function(tessaly_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    tessaly_defaults(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# One test program per *_test.cpp (GoogleTest) or *_qtest.cpp (Qt Test) file of a folder.
# Every test knows where the simulator and the command-line client are built.
function(tessaly_test_folder label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB gtests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB qtests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_qtest.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp")
  foreach(src IN LISTS gtests qtests)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${label}_${name}")
    add_executable(${target} "${src}" ${helpers})
    tessaly_defaults(${target})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Threads::Threads)
    target_compile_definitions(${target} PRIVATE
      TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TESSALY_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
      TESSALY_DVRSIM_PATH="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tessaly-dvrsim"
      TESSALY_CLI_PATH="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tessaly-cli")
    if(src IN_LIST qtests)
      target_link_libraries(${target} PRIVATE Qt6::Test)
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
      add_test(NAME ${target} COMMAND ${target})
    endif()
    set_tests_properties(${target} PROPERTIES LABELS "${label}" TIMEOUT 300)
  endforeach()
endfunction()
