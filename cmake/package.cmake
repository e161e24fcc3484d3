# The Debian package, made by cpack of the same files as the install. What
# can only be known when it is made (its date unless SOURCE_DATE_EPOCH gives
# one, and the packages the program was linked with statically) is settled
# then, by cmake/cpack_project.cmake; the date is the latest changelog
# entry's (cmake/changelog.cmake).

set(CPACK_AGENT_SOURCE_DATE_EPOCH ${AGENT_RELEASE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_project.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_post_build.cmake")
set(CPACK_AGENT_BUILD_DIR "${CMAKE_BINARY_DIR}")
if(agent_static_link AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The linker's own list of the files it linked: those of Debian's packages
  # are named in the package's fields.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--dependency-file=${CMAKE_BINARY_DIR}/CMakeFiles/linker-check.d"
    AGENT_LINKER_LISTS_INPUTS)
  find_program(DPKG_QUERY dpkg-query)
  if(AGENT_LINKER_LISTS_INPUTS AND DPKG_QUERY)
    set(CPACK_AGENT_LINK_INPUTS "${CMAKE_BINARY_DIR}/agent.link-inputs")
    set(CPACK_AGENT_DPKG_QUERY "${DPKG_QUERY}")
    target_link_options(agent PRIVATE "LINKER:--dependency-file=${CPACK_AGENT_LINK_INPUTS}")
    # CMake's own use of the option for its dependencies (3.27 on) would
    # take the place of this one.
    set(CMAKE_LINK_DEPENDS_USE_LINKER FALSE)
    # LGPL: who has a program linked with glibc statically may ask for the
    # source it was linked with, and Built-Using keeps it in the archive.
    # GCC's runtime library exception asks nothing of libstdc++ and libgcc.
    set(CPACK_AGENT_SOURCES_KEPT_FOR_LICENCE glibc)
  else()
    message(STATUS "The package will not name the packages the program is linked with: "
                   "that needs dpkg-query and a linker with --dependency-file")
  endif()
endif()

set(CPACK_PACKAGE_NAME agent)
set(CPACK_PACKAGE_CONTACT "agent maintainers <maintainers@agent.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console exercise in Russian for an 80-column screen")
set(CPACK_PACKAGE_DESCRIPTION "A tour dialogue with four price verdicts, an 8 x 5 array of reals
with its sum and a framed table, and a search of every second row.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the platform it was built for, which dpkg
# on the builder does not know.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(debian_architecture_x86_64 amd64)
  set(debian_architecture_aarch64 arm64)
  if(NOT DEFINED debian_architecture_${CMAKE_SYSTEM_PROCESSOR})
    message(FATAL_ERROR "no Debian architecture is known here for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture_${CMAKE_SYSTEM_PROCESSOR}})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION education)
if(NOT agent_static_link)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
