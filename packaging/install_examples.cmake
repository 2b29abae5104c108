# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the example crontab and systemd units with the programs' path as
# this installation puts them: CMAKE_INSTALL_PREFIX is known only now
# (`cmake --install --prefix`, cpack's /usr). The examples in the source
# tree name /usr/local/bin, the default prefix.
set(bindir "${HL_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(examples "${HL_EXAMPLES_DIR}")
if(NOT IS_ABSOLUTE "${examples}")
  set(examples "${CMAKE_INSTALL_PREFIX}/${examples}")
endif()
set(staged "${CMAKE_CURRENT_BINARY_DIR}/installed-examples")
file(REMOVE_RECURSE "${staged}")
file(GLOB units RELATIVE "${HL_SOURCE_DIR}/examples" "${HL_SOURCE_DIR}/examples/systemd/*")
foreach(example crontab ${units})
  file(READ "${HL_SOURCE_DIR}/examples/${example}" text)
  string(REPLACE "/usr/local/bin/" "${bindir}/" text "${text}")
  get_filename_component(folder "${example}" DIRECTORY)
  file(WRITE "${staged}/${example}" "${text}")
  file(INSTALL "${staged}/${example}" DESTINATION "${examples}/${folder}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
