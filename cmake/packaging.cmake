# What `cmake --install` adds beyond the targets' own install rules: the
# CMake package, the pkg-config file and the manual pages.
include(CMakePackageConfigHelpers)

set(CJK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/cjkcodeshims)
install(EXPORT cjkcodeshimsTargets NAMESPACE cjkcodeshims:: DESTINATION ${CJK_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cjkcodeshimsConfig.cmake.in
    ${PROJECT_BINARY_DIR}/cjkcodeshimsConfig.cmake
    INSTALL_DESTINATION ${CJK_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cjkcodeshimsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cjkcodeshimsConfig.cmake
              ${PROJECT_BINARY_DIR}/cjkcodeshimsConfigVersion.cmake
        DESTINATION ${CJK_PACKAGE_DIR})

# The .pc file finds the prefix from its own place, so that an installation
# moved or made with `cmake --install --prefix` still points at itself.
set(CJK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH CJK_PC_PREFIX_FROM_PCFILEDIR /root/${CJK_PC_DIR} /root)
string(REGEX REPLACE "/$" "" CJK_PC_PREFIX_FROM_PCFILEDIR "${CJK_PC_PREFIX_FROM_PCFILEDIR}")
foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
        set(CJK_PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
        set(CJK_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cjkcodeshims.pc.in ${PROJECT_BINARY_DIR}/cjkcodeshims.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cjkcodeshims.pc DESTINATION ${CJK_PC_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/cjkconv.1 ${PROJECT_SOURCE_DIR}/docs/strpatch.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
