# What `cmake --install <build> --prefix <dir>` puts into <dir>:
#   lib/       liblattix.so and libqxapi.so, lib/cmake/quorvex/ the package
#              config (find_package(quorvex): quorvex::lattix, quorvex::qxapi,
#              which brings Boost's headers for IConfiguration.h)
#   include/   the public headers, lattix/ and qxapi/
#   bin/       vistaro with doc/ (the user guide) and scanners/ (the camera's
#              plug-ins) beside it, where the program looks for them; the
#              demo tree generator vistaro_demo_tree when the tests are built
if(QUORVEX_FUZZ)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvex_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quorvex)

set_target_properties(raster_headers PROPERTIES EXPORT_NAME lattix_headers)
install(TARGETS lattix qxapi raster_headers EXPORT quorvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/raster/include/lattix ${PROJECT_SOURCE_DIR}/imaging/include/qxapi
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT quorvexTargets NAMESPACE quorvex:: DESTINATION ${quorvex_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quorvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvexConfig.cmake INSTALL_DESTINATION ${quorvex_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvexConfig.cmake ${PROJECT_BINARY_DIR}/quorvexConfigVersion.cmake
  DESTINATION ${quorvex_package_dir})

# The program binds libqxapi.so.0 at run time: from <InstallPath>/lib when
# the machine setting InstallPath names the installation, else through its
# RUNPATH.
file(RELATIVE_PATH vistaro_to_libraries /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(vistaro PROPERTIES INSTALL_RPATH "$ORIGIN/${vistaro_to_libraries}")
install(TARGETS vistaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/desktop/resources/vistaro_guide.pdf DESTINATION ${CMAKE_INSTALL_BINDIR}/doc)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_BINDIR}/scanners)
if(TARGET vistaro_demo_tree)
  install(TARGETS vistaro_demo_tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(QUORVEX_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
