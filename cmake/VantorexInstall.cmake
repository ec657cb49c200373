# `cmake --install`: the tool, the libraries (under lib/vantorex, their names
# being plain), the headers under include/vantorex, the data files under
# share/vantorex (the folder the data-path search reads under the prefix),
# a CMake package (find_package(vantorex) gives vantorex::dialogmodel, which
# brings its include folder and every library and package it needs) and a
# pkg-config file. Both are relocatable: they find the prefix from their own
# place.
include(CMakePackageConfigHelpers)

set(VX_INSTALL_LIBDIR lib/vantorex)
set(VX_INSTALL_CMAKEDIR lib/cmake/vantorex)

install(TARGETS vantorex RUNTIME DESTINATION bin)
install(TARGETS dialogmodel dialogparser langanalyzer zedatabasemanager zevalue platform
  EXPORT vantorexTargets
  ARCHIVE DESTINATION ${VX_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${VX_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${VX_INSTALL_INCLUDEDIR})

# Each library's headers where its include folder puts them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dialog/lib/libdialogmodel/ DESTINATION ${VX_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${VX_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN zedatabasemanager EXCLUDE)
file(GLOB vx_flat_headers
  ${PROJECT_SOURCE_DIR}/platform/zedatabasemanager/*.h
  ${PROJECT_SOURCE_DIR}/sdk/libbexor/libzevalue/src/*.h
  ${PROJECT_SOURCE_DIR}/dialog/lib/liblanganalyzer/*.h)
install(FILES ${vx_flat_headers} DESTINATION ${VX_INSTALL_INCLUDEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION share/vantorex)

install(EXPORT vantorexTargets NAMESPACE vantorex:: DESTINATION ${VX_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vantorexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vantorexConfig.cmake INSTALL_DESTINATION ${VX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantorexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantorexConfig.cmake ${PROJECT_BINARY_DIR}/vantorexConfigVersion.cmake
  DESTINATION ${VX_INSTALL_CMAKEDIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/vantorex.pc.in ${PROJECT_BINARY_DIR}/vantorex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantorex.pc DESTINATION lib/pkgconfig)
