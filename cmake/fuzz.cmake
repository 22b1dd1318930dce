# The libFuzzer targets (fuzz/*_fuzz.cpp), one program per group of parsers of outside input.
# Off unless CELLGATE_FUZZ is ON, and then only with clang++, in a build directory of its own:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCELLGATE_TESTS=OFF -DCELLGATE_FUZZ=ON
# `make fuzz` and `make fuzz-smoke` (mk/fuzz.mk) do this and run them; fuzz/README.md says more.
option(CELLGATE_FUZZ "Build the libFuzzer targets under fuzz/ (needs CMAKE_CXX_COMPILER=clang++)" OFF)
if(NOT CELLGATE_FUZZ)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CELLGATE_FUZZ needs clang++ (libFuzzer); this build uses "
                      "${CMAKE_CXX_COMPILER_ID}. Configure a separate build directory with "
                      "-DCMAKE_CXX_COMPILER=clang++, or run `make fuzz`.")
endif()

# The fuzz build makes the fuzzers only; the daemon itself is built by the other builds.
set_target_properties(cellgate cellgate_lib PROPERTIES EXCLUDE_FROM_ALL TRUE)

set(CELLGATE_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                             -fno-omit-frame-pointer)
# Whatever the build type: -O1 keeps the build quick (the smoke in CI builds from scratch) and the
# runs fast; line tables are enough for the sanitizers' stack traces.
set(CELLGATE_FUZZ_CODE -O1 -gline-tables-only)

# The pure parsers and what they need to link, instrumented for coverage (fuzzer-no-link) and
# checked by the sanitizers. Nothing here opens a socket or starts a process; the D-Bus objects
# are only linked (modem/serving_cell.cpp holds the reader of the printed reply beside its call).
set(CELLGATE_FUZZ_PARSER_SOURCES
  http/json_text.cpp http/replies.cpp http/request.cpp http/router.cpp http/static_files.cpp
  radio/bands.cpp radio/cell_lock.cpp radio/cells.cpp radio/engineering.cpp radio/serving_cell.cpp
  modem/at_exchange.cpp modem/bus.cpp modem/device_info_parse.cpp modem/serving_cell.cpp
  traffic/query_values.cpp traffic/reboot_job.cpp traffic/traffic_text.cpp traffic/vnstat_json.cpp
  charge/battery_status.cpp charge/charge_rule.cpp charge/charge_text.cpp
  maintenance/multipart.cpp maintenance/update_text.cpp
  store/message_rows.cpp store/sql_rows.cpp store/sql_text.cpp
  sms/request_fields.cpp sms/webhook_text.cpp)
list(TRANSFORM CELLGATE_FUZZ_PARSER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)

add_library(cellgate_fuzz_parsers STATIC ${CELLGATE_FUZZ_PARSER_SOURCES})
target_include_directories(cellgate_fuzz_parsers PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cellgate_fuzz_parsers PUBLIC ${CELLGATE_FUZZ_CODE} ${CELLGATE_FUZZ_SANITIZERS}
                                             PRIVATE -fsanitize=fuzzer-no-link)
target_link_options(cellgate_fuzz_parsers PUBLIC ${CELLGATE_FUZZ_SANITIZERS})
target_link_libraries(cellgate_fuzz_parsers PUBLIC PkgConfig::GIO)

# The checks the targets share (input cutting, UTF-8 and JSON validity). Not instrumented: the
# fuzzer is to be led by the code under test, not by the checker.
add_library(cellgate_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/fuzz/support.cpp)
target_include_directories(cellgate_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/fuzz)
target_compile_options(cellgate_fuzz_support PRIVATE ${CELLGATE_FUZZ_CODE})

file(GLOB CELLGATE_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
add_custom_target(fuzzers)
foreach(source IN LISTS CELLGATE_FUZZ_TARGET_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE cellgate_fuzz_parsers cellgate_fuzz_support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endforeach()
