# cmake --install puts the program into <prefix>/lib/tamberon/bin with its Resources tree beside it
# in <prefix>/lib/tamberon/Resources (where the program looks for it), a starter in <prefix>/bin,
# the desktop entry, the MIME type of group files and the icon.
include(GNUInstallDirs)

set(TAMBERON_INSTALL_ROOT "${CMAKE_INSTALL_LIBDIR}/tamberon")

install(TARGETS tamberon RUNTIME DESTINATION "${TAMBERON_INSTALL_ROOT}/bin")

# Resources carry no execute bits: a document opener would run an executable file instead of
# opening it.
install(DIRECTORY "${CMAKE_BINARY_DIR}/Resources/"
        DESTINATION "${TAMBERON_INSTALL_ROOT}/Resources"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)

install(PROGRAMS "${CMAKE_SOURCE_DIR}/tools/install/tamberon.sh"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tamberon)
install(FILES "${CMAKE_SOURCE_DIR}/tools/install/tamberon.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/tools/install/tamberon-mime.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME tamberon.xml)

# The icon that the artwork generator paints.
foreach(size 48 256)
  install(FILES "${CMAKE_BINARY_DIR}/Resources/icon/tamberon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME tamberon.png)
endforeach()
