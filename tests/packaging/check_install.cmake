# MODE=install: installs the build into SCRATCH/root/usr; MODE=deb: makes the .deb with CPack
# and unpacks it into SCRATCH/root with dpkg -x. Either way the files under usr/ must be
# exactly the expected list, and the desktop entry and metainfo must pass their validators.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
set(root ${SCRATCH}/root)
if(MODE STREQUAL "install")
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root}/usr
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
  endif()
else()
  find_program(DPKG_DEB dpkg-deb)
  if(NOT DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb is missing (scripts/setup installs dpkg-dev)")
  endif()
  execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}/deb
                  WORKING_DIRECTORY ${BUILD_DIR} OUTPUT_VARIABLE log ERROR_VARIABLE log
                  RESULT_VARIABLE status)
  file(GLOB packages ${SCRATCH}/deb/voltaro_*.deb)
  if(NOT status EQUAL 0 OR NOT packages)
    message(FATAL_ERROR "cpack made no package (${status}):\n${log}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} -x ${packages} ${root} RESULT_VARIABLE status)
  execute_process(COMMAND ${DPKG_DEB} -f ${packages} Package Version Depends
                  OUTPUT_VARIABLE fields)
  file(STRINGS ${SOURCE_DIR}/CMakeLists.txt project REGEX "^project\\(Voltaro VERSION")
  string(REGEX MATCH "VERSION ([0-9.]+)" ignored "${project}")
  foreach(expected "Package: voltaro" "Version: ${CMAKE_MATCH_1}" "libqt6widgets6" "libklu"
                   "libsqlite3")
    string(FIND "${fields}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the package's control fields lack '${expected}':\n${fields}")
    endif()
  endforeach()
endif()

set(expected
    bin/voltaro bin/voltaro-cli bin/voltaro-backend
    share/applications/org.voltaro.Voltaro.desktop
    share/metainfo/org.voltaro.Voltaro.metainfo.xml
    share/mime/packages/org.voltaro.Voltaro.xml
    share/icons/hicolor/scalable/apps/org.voltaro.Voltaro.svg
    share/man/man1/voltaro.1 share/man/man1/voltaro-cli.1 share/man/man1/voltaro-backend.1
    share/bash-completion/completions/voltaro-cli
    share/zsh/vendor-completions/_voltaro-cli
    share/doc/voltaro/LICENSE share/doc/voltaro/README.md)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/org.voltaro.Voltaro.png)
endforeach()
file(GLOB docs RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/*.md)
foreach(doc ${docs})
  list(APPEND expected share/doc/voltaro/${doc})
endforeach()
file(GLOB_RECURSE examples RELATIVE ${SOURCE_DIR}/examples ${SOURCE_DIR}/examples/*)
foreach(example ${examples})
  list(APPEND expected share/doc/voltaro/examples/${example})
endforeach()

file(GLOB_RECURSE installed RELATIVE ${root}/usr ${root}/usr/*)
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "installed files differ.\n missing: ${missing}\n not expected: ${extra}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE}
                          ${root}/usr/share/applications/org.voltaro.Voltaro.desktop
                  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
  string(FIND "${report}" "error:" error)
  if(NOT status EQUAL 0 OR NOT error EQUAL -1)
    message(FATAL_ERROR "desktop-file-validate:\n${report}")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                          ${root}/usr/share/metainfo/org.voltaro.Voltaro.metainfo.xml
                  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate:\n${report}")
  endif()
endif()
list(LENGTH installed count)
message(STATUS "${count} files installed as expected (${MODE})")
