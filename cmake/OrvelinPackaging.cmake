# The Debian package of the program: `cpack -G DEB` in the build tree makes
# <name>_<version>_<arch>.deb with
#   /usr/bin/orvelin                                  the program, marked as a deb install
#   /usr/share/applications/<identifier>.desktop      the launcher entry
#   /usr/share/metainfo/<identifier>.metainfo.xml     AppStream metadata (software centres)
#   /usr/share/icons/hicolor/<n>x<n>/apps/orvelin.png  the icon at 32, 128 and 256 pixels
#   /usr/share/man/man1/orvelin.1.gz                  the manual page
#   /usr/share/doc/orvelin/copyright, changelog.gz    as Debian policy asks
# <identifier> is ORVELIN_IDENTIFIER: the AppStream id, the launcher's name and
# the window's Wayland app_id and X11 class are all that one name.
# Its name, version, authors and description are read from the package
# information compiled into the program, so that the package and the program's
# own answers cannot disagree. Dependencies come from dpkg-shlibdeps (dpkg-dev).
# scripts/check_package.sh runs lintian and appstreamcli on the result.

if(NOT TARGET orvelin)
  # Without the GTK back end there is no program to package.
  return()
endif()

find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)

# --- Package information, from the program's sources --------------------------

set(_orvelin_info_header ${PROJECT_SOURCE_DIR}/src/identity/package_info.h)
set(_orvelin_info_source ${PROJECT_SOURCE_DIR}/src/identity/package_info.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_orvelin_info_header} ${_orvelin_info_source})
file(READ ${_orvelin_info_header} _orvelin_info_h)
file(READ ${_orvelin_info_source} _orvelin_info_cpp)

# orvelin_package_field(<var> <text> <regex with one group> <what>)
function(orvelin_package_field var text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "Packaging: cannot find the ${what} in the package information "
                        "(src/identity/package_info.h/.cpp); the pattern ${regex} no longer matches.")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

orvelin_package_field(ORVELIN_PACKAGE_VERSION "${_orvelin_info_h}"
                      "kPackageVersion = \"([^\"]+)\"" "version")
orvelin_package_field(ORVELIN_PRODUCT_NAME "${_orvelin_info_h}"
                      "kProductName = \"([^\"]+)\"" "product name")
orvelin_package_field(ORVELIN_PACKAGE_AUTHORS "${_orvelin_info_cpp}"
                      "\\.authors = \"([^\"]+)\"" "authors")
orvelin_package_field(ORVELIN_PACKAGE_DESCRIPTION "${_orvelin_info_cpp}"
                      "\\.description = \"([^\"]+)\"" "description")
orvelin_package_field(ORVELIN_PACKAGE_NAME "${_orvelin_info_cpp}"
                      "\\.package_name = \"([^\"]+)\"" "package name")
if(NOT ORVELIN_PACKAGE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "Packaging: the program's version ${ORVELIN_PACKAGE_VERSION} "
                      "(src/identity/package_info.h) differs from the project's ${PROJECT_VERSION} "
                      "(CMakeLists.txt); make them the same.")
endif()

set(ORVELIN_PACKAGE_MAINTAINER "${ORVELIN_PACKAGE_AUTHORS} <orvelin@qel.io>" CACHE STRING
    "The Debian package's Maintainer: a name and an address, \"Name <user@host>\"")
if(NOT ORVELIN_PACKAGE_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "ORVELIN_PACKAGE_MAINTAINER must be \"Name <user@host>\"; "
                      "got \"${ORVELIN_PACKAGE_MAINTAINER}\"")
endif()

# The installed program's file name, which is also the icon's and the manual page's name.
get_target_property(_orvelin_output_name orvelin OUTPUT_NAME)
if(NOT _orvelin_output_name)
  set(_orvelin_output_name orvelin)
endif()
set(ORVELIN_ICON_NAME ${_orvelin_output_name})
string(TOUPPER ${_orvelin_output_name} ORVELIN_MAN_NAME_UPPER)
# The program names its window after the identifier (Wayland app_id, both
# parts of WM_CLASS); desktops match the launcher <identifier>.desktop to the
# window by it.
set(ORVELIN_WM_CLASS ${ORVELIN_IDENTIFIER})

# --- Icons and the launcher entry, made at build time --------------------------

set(ORVELIN_ICON_SIZES 32 128 256)
set(_orvelin_icon_dir ${PROJECT_BINARY_DIR}/packaging/icons)
set(_orvelin_icons)
foreach(size IN LISTS ORVELIN_ICON_SIZES)
  list(APPEND _orvelin_icons ${_orvelin_icon_dir}/${size}x${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${_orvelin_icons}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/gen_icons.py
          ${_orvelin_icon_dir} ${ORVELIN_ICON_SIZES}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/gen_icons.py ${PROJECT_SOURCE_DIR}/tools/gen_default_icon.py
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(orvelin_icons ALL DEPENDS ${_orvelin_icons})

# The launcher entry as installed (the end-to-end tests check the window against it).
set(ORVELIN_DESKTOP_FILE ${PROJECT_BINARY_DIR}/packaging/${ORVELIN_IDENTIFIER}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvelin.desktop.in ${ORVELIN_DESKTOP_FILE} @ONLY)
set(_orvelin_metainfo_file ${PROJECT_BINARY_DIR}/packaging/${ORVELIN_IDENTIFIER}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvelin.metainfo.xml.in ${_orvelin_metainfo_file} @ONLY)

install(FILES ${ORVELIN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_orvelin_metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- Debian documentation: copyright, changelog and the manual page ---------

# The changelog's newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in _orvelin_changelog_head LIMIT_COUNT 1)
if(NOT _orvelin_changelog_head MATCHES "^${ORVELIN_PACKAGE_NAME} \\(${ORVELIN_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "Packaging: the newest entry of packaging/debian/changelog.in is "
                      "\"${_orvelin_changelog_head}\", not version ${ORVELIN_PACKAGE_VERSION} "
                      "of ${ORVELIN_PACKAGE_NAME}; add an entry for this version.")
endif()
set(_orvelin_doc_dir ${PROJECT_BINARY_DIR}/packaging/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${_orvelin_doc_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${_orvelin_doc_dir}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvelin.1.in
               ${_orvelin_doc_dir}/${ORVELIN_ICON_NAME}.1 @ONLY)
# Compressed as Debian policy asks: gzip -9, without a name or time stamp.
find_program(ORVELIN_GZIP gzip REQUIRED)
set(_orvelin_compressed)
foreach(file changelog ${ORVELIN_ICON_NAME}.1)
  add_custom_command(
    OUTPUT ${_orvelin_doc_dir}/${file}.gz
    COMMAND ${ORVELIN_GZIP} -9nkf ${_orvelin_doc_dir}/${file}
    DEPENDS ${_orvelin_doc_dir}/${file}
    VERBATIM)
  list(APPEND _orvelin_compressed ${_orvelin_doc_dir}/${file}.gz)
endforeach()
add_custom_target(orvelin_docs ALL DEPENDS ${_orvelin_compressed})
install(FILES ${_orvelin_doc_dir}/copyright ${_orvelin_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVELIN_PACKAGE_NAME})
install(FILES ${_orvelin_doc_dir}/${ORVELIN_ICON_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(size IN LISTS ORVELIN_ICON_SIZES)
  install(FILES ${_orvelin_icon_dir}/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${ORVELIN_ICON_NAME}.png)
endforeach()

# --- CPack ---------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVELIN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ORVELIN_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR ${ORVELIN_PACKAGE_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${ORVELIN_PACKAGE_MAINTAINER})
# Debian's short description names what the package is without repeating its name.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop window for the ${ORVELIN_PRODUCT_NAME} web application")
set(CPACK_PACKAGE_DESCRIPTION
    "${ORVELIN_PRODUCT_NAME} opens the ${ORVELIN_PRODUCT_NAME} web application in a window of its own,
with a menu bar, native window behaviour and a bridge through which the
application's pages use the desktop. It runs in X11 and Wayland sessions.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVELIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spelling is checked in the user's languages when a dictionary is installed;
# the engine's media formats beyond WebM, Ogg and MP3 (H.264, AAC) come with
# the GStreamer libav plugins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary, gstreamer1.0-libav")
# `make package_source` would otherwise pack every build tree and the version control data.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/node_modules/" "__pycache__")

# The program answers its package kind from a marker in its own file; the
# marker is written into the staged copy only, after installation into the
# staging directory and before the package (and its md5sums) is made. A plain
# `cmake --install` is no package and keeps the program's own answer.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/mark_bundle_type.cmake)
set(CPACK_ORVELIN_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ORVELIN_MARKER_TOOL ${PROJECT_SOURCE_DIR}/packaging/write_bundle_marker.py)
set(CPACK_ORVELIN_PROGRAM ${CMAKE_INSTALL_BINDIR}/${_orvelin_output_name})

include(CPack)
