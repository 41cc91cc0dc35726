include(CMakePackageConfigHelpers)

# The installed library finds liborvex_platform beside it, wherever the
# tree is installed: a consumer's own run path does not reach the
# dependencies of the libraries it links.
set_target_properties(orvex_svcs PROPERTIES INSTALL_RPATH "\$ORIGIN")

install(TARGETS orvex_svcs orvex_svcs_static orvex_platform EXPORT orvex_svcs_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvex_svcs.h
  ${PROJECT_SOURCE_DIR}/platform/include/orvex_platform.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orvex_svcs
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT orvex_svcs_targets NAMESPACE orvex::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orvex_svcs COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvex_svcsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvex_svcsConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orvex_svcs)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvex_svcsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvex_svcsConfig.cmake
  ${PROJECT_BINARY_DIR}/orvex_svcsConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orvex_svcs COMPONENT development)

# The .pc file finds its prefix from its own place (${pcfiledir}), so a
# tree installed with --prefix or DESTDIR elsewhere than the configured
# prefix stays usable.
function(orvex_configure_pkgconfig)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
    set(pc_prefix "\${pcfiledir}/${to_prefix}")
  endif()
  # Seen by configure_file only: the function scope keeps the real prefix.
  set(CMAKE_INSTALL_PREFIX "${pc_prefix}")
  foreach(pc orvex_svcs orvex_svcs-static)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  endforeach()
endfunction()
orvex_configure_pkgconfig()
install(FILES ${PROJECT_BINARY_DIR}/orvex_svcs.pc ${PROJECT_BINARY_DIR}/orvex_svcs-static.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
