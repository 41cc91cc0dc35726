# Debian packages from the install components (cpack -G DEB in the build
# directory):
#   liborvex-svcs1     runtime: liborvex_svcs.so.1 and liborvex_platform.so.1
#   liborvex-svcs-dev  development: headers, .so links, pkg-config, CMake package
#   orvexctl           the tool, its man page and the bundled simulated chassis
set(CPACK_PACKAGE_NAME orvex-svcs)
set(CPACK_PACKAGE_VENDOR "orvex platform team")
set(CPACK_PACKAGE_CONTACT "orvex platform team <platform@orvex.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it in front of
# every package's description, above the package's own first line (its
# synopsis).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)

# System dependencies come from dpkg-shlibdeps; the runtime package ships
# a shlibs file so the packages built on it depend on it by version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/platform)

set(orvex_runtime_dep "liborvex-svcs1 (= ${PROJECT_VERSION})")

# Descriptions are one string each (string(CONCAT)): set() with several
# strings makes a list, and the package lines would begin with ';'.

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liborvex-svcs1)
string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Platform services of the orvex modular router: runtime library\n"
  "Where a platform process runs, where the active and standby units are, slot\n"
  "numberings, internal addresses and the service directory, with the simulated\n"
  "platform components it runs on.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liborvex-svcs-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${orvex_runtime_dep})
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Platform services of the orvex modular router: development files\n"
  "The public header, the pkg-config file and the CMake package (orvex::svcs).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME orvexctl)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${orvex_runtime_dep})
string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
  "Command-line client of the orvex platform-services library\n"
  "orvexctl answers where a process runs, where the active and standby units\n"
  "are, slot numberings, slot and role addresses, service ports, and the text\n"
  "forms; it lints services files and ships two simulated chassis to try it on.")

include(CPack)
