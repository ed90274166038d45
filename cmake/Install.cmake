# Installation layout and the Debian package of the tools.
include(GNUInstallDirs)

foreach(prog IN LISTS TOOLS_PROGRAMS)
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Our stand-in of the batch tool and the client are helpers for trying the server out; they
# stay out of PATH and the stand-in does not carry the real tool's name.
set(TOOLS_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/mips32-build-tools)
install(PROGRAMS $<TARGET_FILE:kelvo_standin> DESTINATION ${TOOLS_LIBEXEC_DIR}
        RENAME kelvo-standin)
install(TARGETS kelvo_client RUNTIME DESTINATION ${TOOLS_LIBEXEC_DIR})

# The server as a service: its unit (installed disabled, enabled by the operator), the
# unit's settings, and the maintainer scripts that make the user it runs as.
if(TARGET kelvoserver)
    install(FILES ${CMAKE_SOURCE_DIR}/kelvoserver/service/kelvoserver.service
            DESTINATION lib/systemd/system)
    install(FILES ${CMAKE_SOURCE_DIR}/kelvoserver/service/kelvoserver.default
            DESTINATION /etc/default RENAME kelvoserver)
    # The settings are the operator's: an upgrade keeps his changes.
    file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/default/kelvoserver\n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
        ${CMAKE_BINARY_DIR}/debian/conffiles
        ${CMAKE_SOURCE_DIR}/kelvoserver/service/postinst
        ${CMAKE_SOURCE_DIR}/kelvoserver/service/prerm
        ${CMAKE_SOURCE_DIR}/kelvoserver/service/postrm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # The server confines each run with bubblewrap (--isolate, which the unit passes).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, bubblewrap")
endif()

# Manual pages, installed compressed as man-db expects them.
find_program(TOOLS_GZIP gzip REQUIRED)
set(TOOLS_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TOOLS_MAN_PAGES)
foreach(prog IN LISTS TOOLS_PROGRAMS)
    list(APPEND TOOLS_MAN_PAGES ${TOOLS_MAN_DIR}/${prog}.1.gz)
endforeach()
add_custom_command(
    OUTPUT ${TOOLS_MAN_PAGES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOOLS_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/doc/manpages.txt
            -DOUTPUT_DIR=${TOOLS_MAN_DIR} -DVERSION=${PROJECT_VERSION} -DGZIP=${TOOLS_GZIP}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPages.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/manpages.txt ${CMAKE_SOURCE_DIR}/cmake/ManPages.cmake
    COMMENT "Generating manual pages")
add_custom_target(man_pages ALL DEPENDS ${TOOLS_MAN_PAGES})
install(FILES ${TOOLS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mips32-build-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Build tools team <tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tool chain around the build of MIPS32 safety software")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Runtime dependencies are read off the linked libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "binutils")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
