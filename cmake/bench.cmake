# The benchmark programs (`make bench`): the floors the daemon is measured against. Built only
# with -DCELLGATE_BENCH=ON, in the optimised build the benchmarks run.
option(CELLGATE_BENCH "Build the benchmark programs" OFF)

if(CELLGATE_BENCH)
  # A bare libmicrohttpd server driven from the GLib loop the way the daemon drives it.
  add_executable(bench_bare_server ${CMAKE_SOURCE_DIR}/bench/bare_server.cpp)
  target_link_libraries(bench_bare_server PRIVATE PkgConfig::GIO PkgConfig::MHD)

  # run_command against posix_spawn + waitpid, both in one loop.
  add_executable(bench_spawn ${CMAKE_SOURCE_DIR}/bench/spawn.cpp)
  target_link_libraries(bench_spawn PRIVATE cellgate_lib)

  # The telephony calls the dashboard makes, alone on a connection of its own; in pairs with
  # GET /api/info through a small HTTP client of its own.
  add_executable(bench_dbus_floor ${CMAKE_SOURCE_DIR}/bench/dbus_floor.cpp)
  target_link_libraries(bench_dbus_floor PRIVATE PkgConfig::GIO)
endif()
