# Install rules and the link options of the binary that goes onto the device.
#
# The install prefix is the daemon's working directory on the device: the daemon serves ./dist
# and keeps 6677.db where it is started, so the binary, the web UI and the service files all go
# into one directory, by default the device's /home/root/6677:
#
#   PREFIX/cellgate                   the daemon (`cmake --install --strip` strips it)
#   PREFIX/dist/                      the web UI
#   PREFIX/service/cellgate.service   systemd unit, WorkingDirectory=PREFIX
#   PREFIX/service/cellgate.init      init script for devices without systemd
#
# The service files name the prefix given at install time (`cmake --install B --prefix P`), and
# DESTDIR stages them without changing what they name.

option(CELLGATE_DEVICE_LINK
       "Link for the device: libmicrohttpd from its static archive, unused code dropped" OFF)

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /home/root/6677 CACHE PATH "The daemon's working directory on the device" FORCE)
endif()

if(CELLGATE_DEVICE_LINK)
  # Debian's libmicrohttpd.a is built with HTTPS support: its daemon code calls GnuTLS, so the
  # archive still needs libgnutls (shared) although cellgate never speaks TLS.
  find_library(CELLGATE_MHD_ARCHIVE NAMES libmicrohttpd.a HINTS ${MHD_LIBRARY_DIRS} REQUIRED)
  pkg_check_modules(CELLGATE_GNUTLS REQUIRED IMPORTED_TARGET gnutls)
  find_package(Threads REQUIRED)
  set_property(TARGET PkgConfig::MHD PROPERTY INTERFACE_LINK_LIBRARIES
               ${CELLGATE_MHD_ARCHIVE} PkgConfig::CELLGATE_GNUTLS Threads::Threads)

  # Every function and object in a section of its own, so the linker can drop what nothing calls;
  # a library the binary calls nothing of is not recorded as needed.
  foreach(target cellgate_lib cellgate)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endforeach()
  target_link_options(cellgate PRIVATE -Wl,--gc-sections -Wl,--as-needed)
endif()

set(CELLGATE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS cellgate RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION dist)

# The service files are written at install time, when the final prefix is known.
install(CODE "
  set(CELLGATE_WORKDIR \"\${CMAKE_INSTALL_PREFIX}\")
  set(generated \"${CMAKE_CURRENT_BINARY_DIR}/service-\${CMAKE_INSTALL_CONFIG_NAME}\")
  configure_file(\"${CELLGATE_PACKAGING_DIR}/cellgate.service.in\" \"\${generated}/cellgate.service\" @ONLY)
  configure_file(\"${CELLGATE_PACKAGING_DIR}/cellgate.init.in\" \"\${generated}/cellgate.init\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/service\" TYPE FILE FILES \"\${generated}/cellgate.service\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/service\" TYPE PROGRAM FILES \"\${generated}/cellgate.init\")
")
