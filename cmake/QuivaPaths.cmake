# Install folders and the compile definitions that tell the programs where
# their files are, in the build tree and once installed.
include(GNUInstallDirs)

set(QUIVA_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quiva)
set(QUIVA_INSTALL_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The build tree mirrors share/ for what is generated (icons, catalogues), so
# the program finds the icons and the catalogues there without an
# install.
set(QUIVA_BUILD_SHARE_DIR ${CMAKE_BINARY_DIR}/share)

# An installed program finds its files relative to its own folder, so that a
# staged or relocated install uses its own copies.
file(RELATIVE_PATH QUIVA_DATA_DIR_BESIDE_PROGRAM
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/quiva)
file(RELATIVE_PATH QUIVA_LOCALE_DIR_BESIDE_PROGRAM
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})
file(RELATIVE_PATH QUIVA_ICON_DIR_BESIDE_PROGRAM
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/icons)

# A package build runs nothing from its build tree; its programs keep no
# trace of that tree and always take their installed files.
if(QUIVA_DEVELOPMENT)
    set(QUIVA_BUILD_TREE ${CMAKE_BINARY_DIR})
    set(QUIVA_SOURCE_TREE ${CMAKE_SOURCE_DIR})
else()
    set(QUIVA_BUILD_TREE "")
    set(QUIVA_SOURCE_TREE "")
endif()

set(QUIVA_PATH_DEFINITIONS
    QUIVA_BUILD_TREE="${QUIVA_BUILD_TREE}"
    # The GtkBuilder file: the source tree's from the build tree, else installed.
    QUIVA_SOURCE_UI_FILE="${QUIVA_SOURCE_TREE}/glade/quiva.ui"
    QUIVA_UI_FILE="${CMAKE_INSTALL_FULL_DATADIR}/quiva/glade/quiva.ui"
    QUIVA_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/quiva"
    QUIVA_DATA_DIR_BESIDE_PROGRAM="${QUIVA_DATA_DIR_BESIDE_PROGRAM}"
    # Message catalogues.
    QUIVA_BUILD_LOCALE_DIR="${QUIVA_BUILD_TREE}/share/locale"
    QUIVA_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
    QUIVA_LOCALE_DIR_BESIDE_PROGRAM="${QUIVA_LOCALE_DIR_BESIDE_PROGRAM}"
    # Icon themes' folder: the build tree's and a staged install's are not
    # on the desktop's theme path.
    QUIVA_BUILD_ICON_DIR="${QUIVA_BUILD_TREE}/share/icons"
    QUIVA_ICON_DIR_BESIDE_PROGRAM="${QUIVA_ICON_DIR_BESIDE_PROGRAM}"
    # The player, installed in the same folder as quiva.
    QUIVA_BUILD_PLAYER="${QUIVA_BUILD_TREE}/player/quiva-player"
    QUIVA_PLAYER_BESIDE_PROGRAM="quiva-player")
