# Installation and desktop integration: the program, its manual page, the desktop entry, the
# AppStream metainfo and the icons (rendered at build time from the player sprite), and the
# score board's server with its manual page when it is built, laid out under the usual GNU
# folders. `cmake --install build --prefix PREFIX` (DESTDIR is honoured).

include(GNUInstallDirs)

set(GLOUTO_APP_ID io.github.glouto.glouto)
set(GLOUTO_ICON_SIZES 16 24 32 48 64 128 256)
set(GLOUTO_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
# Permissions are stated, not left to the installing shell's umask: under umask 077 a system-wide
# install would otherwise be readable by root alone.
set(GLOUTO_READABLE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(GLOUTO_RUNNABLE ${GLOUTO_READABLE} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

add_subdirectory(tools/icons)

# The folders the files go to. CMake makes a missing folder through the umask, so those that do
# not exist yet are made first, here, and given their permissions; folders that exist already are
# left as they are.
set(GLOUTO_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man6
    ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS GLOUTO_ICON_SIZES)
  list(APPEND GLOUTO_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "set(glouto_folders \"${GLOUTO_INSTALL_FOLDERS}\")
set(glouto_folder_permissions ${GLOUTO_RUNNABLE})")
install(CODE [[
  foreach(folder IN LISTS glouto_folders)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    set(folder "$ENV{DESTDIR}${folder}")
    set(missing "")
    while(NOT EXISTS "${folder}")
      list(PREPEND missing "${folder}")
      get_filename_component(parent "${folder}" DIRECTORY)
      if(parent STREQUAL folder OR parent STREQUAL "")
        break()
      endif()
      set(folder "${parent}")
    endwhile()
    foreach(made IN LISTS missing)
      file(MAKE_DIRECTORY "${made}")
      file(CHMOD "${made}" DIRECTORY_PERMISSIONS ${glouto_folder_permissions})
    endforeach()
  endforeach()
]])

install(TARGETS glouto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${GLOUTO_RUNNABLE})
install(FILES ${GLOUTO_DATA_DIR}/glouto.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        PERMISSIONS ${GLOUTO_READABLE})
if(GLOUTO_BOARD)
  install(TARGETS glouto-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          PERMISSIONS ${GLOUTO_RUNNABLE})
  install(FILES ${GLOUTO_DATA_DIR}/glouto-board.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
          PERMISSIONS ${GLOUTO_READABLE})
endif()
install(FILES ${GLOUTO_DATA_DIR}/${GLOUTO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${GLOUTO_READABLE})
install(FILES ${GLOUTO_DATA_DIR}/${GLOUTO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo PERMISSIONS ${GLOUTO_READABLE})
foreach(size IN LISTS GLOUTO_ICON_SIZES)
  install(FILES ${GLOUTO_ICON_ROOT}/${size}x${size}/apps/${GLOUTO_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          PERMISSIONS ${GLOUTO_READABLE})
endforeach()

if(GLOUTO_TESTS)
  enable_testing()
  # A validator passes when it succeeds and reports no issue (lines matching ISSUES); when it is
  # not installed the test is skipped.
  set(GLOUTO_VALIDATE ${CMAKE_CURRENT_BINARY_DIR}/package/validate.sh)
  file(WRITE ${GLOUTO_VALIDATE} [=[
#!/bin/sh
# validate.sh ISSUES TOOL [ARGUMENT...]
issues=$1
shift
if ! command -v "$1" >/dev/null 2>&1; then
    echo "$1 is not installed: skipped"
    exit 77
fi
out=$("$@" 2>&1)
status=$?
[ -n "$out" ] && printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
if printf '%s\n' "$out" | grep -Eq -- "$issues"; then exit 1; fi
exit 0
]=])
  set(desktop_entry ${GLOUTO_DATA_DIR}/${GLOUTO_APP_ID}.desktop)
  set(metainfo ${GLOUTO_DATA_DIR}/${GLOUTO_APP_ID}.metainfo.xml)
  add_test(NAME package.desktop_entry
           COMMAND sh ${GLOUTO_VALIDATE} "." desktop-file-validate ${desktop_entry})
  add_test(NAME package.metainfo
           COMMAND sh ${GLOUTO_VALIDATE} "^[EWIP]: " appstreamcli validate --no-net --pedantic
                   --no-color ${metainfo})
  add_test(NAME package.man_page
           COMMAND sh ${GLOUTO_VALIDATE} "." groff -man -Tutf8 -ww -z ${GLOUTO_DATA_DIR}/glouto.6
                   ${GLOUTO_DATA_DIR}/glouto-board.6)
  set_tests_properties(package.desktop_entry package.metainfo package.man_page
                       PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME package.install
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-install.sh ${CMAKE_BINARY_DIR})
  # The README's pictures can still be taken: the steered game still reaches its frame in play.
  add_test(NAME package.screenshots
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-screenshots.sh --no-build
                   --build ${CMAKE_BINARY_DIR} --out ${CMAKE_CURRENT_BINARY_DIR}/package/screenshots)
  set_tests_properties(package.desktop_entry package.metainfo package.man_page package.install
                       package.screenshots PROPERTIES LABELS e2e TIMEOUT 300)
endif()
