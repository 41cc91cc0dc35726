include(CMakePackageConfigHelpers)

install(TARGETS orvex_svcs orvex_platform EXPORT orvex_svcs_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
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

configure_file(${PROJECT_SOURCE_DIR}/cmake/orvex_svcs.pc.in
  ${PROJECT_BINARY_DIR}/orvex_svcs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvex_svcs.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
