# cmake --install puts the program into <prefix>/<libdir>/tamberon/bin with its Resources tree beside
# it in <prefix>/<libdir>/tamberon/Resources (where the program looks for it), a starter in
# <prefix>/bin, the desktop entry, the MIME types (group files, and CAF audio for systems that lack
# it) and the icon. <libdir> is the configured library folder: lib, or lib/<architecture> under /usr
# on Debian.
#
# The caller sets TAMBERON_INSTALL_RESOURCES (the built Resources folder) and either has a target
# "tamberon" or sets TAMBERON_INSTALL_PROGRAM (the built program's path); the install test uses the
# latter to install a finished build under several prefixes.
include(GNUInstallDirs)

set(TAMBERON_INSTALL_ROOT "${CMAKE_INSTALL_LIBDIR}/tamberon")
set(TAMBERON_INSTALL_FILES "${CMAKE_CURRENT_LIST_DIR}/../tools/install")

if(TARGET tamberon)
  install(TARGETS tamberon RUNTIME DESTINATION "${TAMBERON_INSTALL_ROOT}/bin")
else()
  install(PROGRAMS "${TAMBERON_INSTALL_PROGRAM}" DESTINATION "${TAMBERON_INSTALL_ROOT}/bin")
endif()

# Resources carry no execute bits: a document opener would run an executable file instead of
# opening it.
install(DIRECTORY "${TAMBERON_INSTALL_RESOURCES}/"
        DESTINATION "${TAMBERON_INSTALL_ROOT}/Resources"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)

# The starter finds the program relative to itself, so that an install under any prefix (and a
# staged one under DESTDIR) starts; only folders configured as absolute paths are written as such.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TAMBERON_STARTER_PROGRAM "\"${CMAKE_INSTALL_FULL_LIBDIR}/tamberon/bin/tamberon\"")
else()
  file(RELATIVE_PATH TAMBERON_STARTER_RELATIVE "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TAMBERON_INSTALL_ROOT}/bin/tamberon")
  set(TAMBERON_STARTER_PROGRAM "\"$here/${TAMBERON_STARTER_RELATIVE}\"")
endif()
configure_file("${TAMBERON_INSTALL_FILES}/tamberon.sh.in" "${CMAKE_CURRENT_BINARY_DIR}/tamberon-starter.sh" @ONLY)

install(PROGRAMS "${CMAKE_CURRENT_BINARY_DIR}/tamberon-starter.sh"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tamberon)
install(FILES "${TAMBERON_INSTALL_FILES}/tamberon.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${TAMBERON_INSTALL_FILES}/tamberon-mime.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME tamberon.xml)

# The icon that the artwork generator paints.
foreach(size 48 256)
  install(FILES "${TAMBERON_INSTALL_RESOURCES}/icon/tamberon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME tamberon.png)
endforeach()
