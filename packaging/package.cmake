# Install rules and the Debian package (cpack -G DEB, run by scripts/package).
#
# The install tree is laid out from the root of the file system: the programs in
# /opt/fixturepanel/bin, links to them in /usr/bin, the menu entry and icon where desktops look,
# the manual pages and Debian's copyright and changelog. Everything installed is root's alone.
# The panel keeps motor.ini beside its executable (it resolves its own folder through the
# /usr/bin link); there the package puts a link to /var/opt/fixturepanel/motor.ini, in the state
# folder that the maintainer scripts make and open to the operators.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Root of the install tree" FORCE)
endif()

set(fixturepanel_bindir opt/fixturepanel/bin)
set(programs fixturepanel fixturesim)
if(TARGET fixturereport)
  list(APPEND programs fixturereport)
endif()

install(TARGETS ${programs} RUNTIME DESTINATION ${fixturepanel_bindir})
# A stripped program of a Debian package carries no .comment either (the compilers' versions).
foreach(program ${programs})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND objcopy --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${fixturepanel_bindir}/${program}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/fixturepanel-record DESTINATION ${fixturepanel_bindir})

# The limits of the panel's heater checks, a conffile: written from the panel's own table of
# limits, so that the installed file and the defaults are one and the same. Only root can change
# it; the panel trusts no limits file that another user could write.
add_executable(limitsini ${PROJECT_SOURCE_DIR}/tools/limitsini/main.cpp)
target_link_libraries(limitsini PRIVATE fixturepanel_core)
set(limits_file ${CMAKE_CURRENT_BINARY_DIR}/packaging/limits.ini)
add_custom_command(OUTPUT ${limits_file}
                   COMMAND limitsini > ${limits_file}
                   DEPENDS limitsini VERBATIM)
add_custom_target(package_limits ALL DEPENDS ${limits_file})
install(FILES ${limits_file} DESTINATION etc/fixturepanel)

# The report's criteria, a conffile: written by the report tool from its built-in criteria, so
# that the installed file and the defaults are one and the same.
if(TARGET fixturereport)
  set(criteria_file ${CMAKE_CURRENT_BINARY_DIR}/packaging/criteria.ini)
  add_custom_command(OUTPUT ${criteria_file}
                     COMMAND fixturereport --print-criteria > ${criteria_file}
                     DEPENDS fixturereport VERBATIM)
  add_custom_target(package_criteria ALL DEPENDS ${criteria_file})
  install(FILES ${criteria_file} DESTINATION etc/fixturepanel)
endif()

# The package's conffiles, those of packaging/conffiles that this build installs.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/conffiles conffile_paths)
if(NOT TARGET fixturereport)
  list(FILTER conffile_paths EXCLUDE REGEX "/criteria\\.ini$")
endif()
list(JOIN conffile_paths "\n" conffile_text)
set(conffiles ${CMAKE_CURRENT_BINARY_DIR}/packaging/control/conffiles)
file(WRITE ${conffiles} "${conffile_text}\n")

# Relative links, so that an unpacked tree runs its own programs wherever it is unpacked.
set(link_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/usr-bin)
file(MAKE_DIRECTORY ${link_dir})
foreach(program ${programs} fixturepanel-record)
  file(CREATE_LINK ../../${fixturepanel_bindir}/${program} ${link_dir}/${program} SYMBOLIC)
  install(FILES ${link_dir}/${program} DESTINATION usr/bin)
endforeach()

file(CREATE_LINK ../../../var/opt/fixturepanel/motor.ini ${link_dir}/motor.ini SYMBOLIC)
install(FILES ${link_dir}/motor.ini DESTINATION ${fixturepanel_bindir})

# Manual pages and the changelog compressed as Debian has them: gzip -9n, so that the same
# text gives the same bytes.
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/doc)
file(MAKE_DIRECTORY ${doc_dir})
set(compressed_docs)
foreach(program ${programs} fixturepanel-record)
  set(page ${CMAKE_CURRENT_LIST_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${doc_dir}/${program}.1.gz
                     COMMAND gzip -9n -c ${page} > ${doc_dir}/${program}.1.gz
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed_docs ${doc_dir}/${program}.1.gz)
  install(FILES ${doc_dir}/${program}.1.gz DESTINATION usr/share/man/man1)
endforeach()
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${doc_dir}/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
list(APPEND compressed_docs ${doc_dir}/changelog.gz)
add_custom_target(package_docs ALL DEPENDS ${compressed_docs})
install(FILES ${doc_dir}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION usr/share/doc/fixturepanel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION usr/share/lintian/overrides
        RENAME fixturepanel)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/fixturepanel.desktop DESTINATION usr/share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fixturepanel.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/docs/udev/99-fixture-serial.rules
        DESTINATION usr/share/doc/fixturepanel/examples)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(FIXTUREPANEL_DEB_FILE ${PROJECT_NAME}_${PROJECT_VERSION}_${deb_architecture}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's panel of the thermal test fixture")
set(CPACK_PACKAGE_DESCRIPTION
    "Heats the 24 memory channels of a two-socket server board to a test\n"
    "temperature of 40 or 70 degrees C through the fixture's CPLD board and the\n"
    "board's BMC serial console, and draws the channel temperatures as live\n"
    "curves. With the fixture simulator fixturesim and the report tool\n"
    "fixturereport.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "fixturepanel maintainers <maintainers@users.noreply.c-seed-35bb8e99.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
set(CPACK_DEBIAN_FILE_NAME ${FIXTUREPANEL_DEB_FILE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setfacl: the state folder's default ACL (postinst).
set(CPACK_DEBIAN_PACKAGE_DEPENDS acl)
# The buttons are labelled in Chinese; without a CJK font they show empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/preinst
                                       ${CMAKE_CURRENT_LIST_DIR}/postinst
                                       ${CMAKE_CURRENT_LIST_DIR}/postrm
                                       ${conffiles})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
