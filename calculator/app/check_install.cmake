# Installs the build into a fresh prefix and checks that everything a user needs landed there.
# Run with -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=... (the library folder under the prefix: lib, or
# lib/<multiarch> for a /usr prefix on Debian).

# Runs an installed program (or the launcher) with its own config home and runtime folder, stopped
# after `timeout` seconds if still running: status (a number when it ended by itself, else a text),
# stdout, stderr, and out, the two together.
function(run_installed program config runtime timeout)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "XDG_CONFIG_HOME=${config}" "XDG_RUNTIME_DIR=${runtime}"
            QT_QPA_PLATFORM=offscreen "${program}"
    TIMEOUT ${timeout} RESULT_VARIABLE s OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(status "${s}" PARENT_SCOPE)
  set(stdout "${o}" PARENT_SCOPE)
  set(stderr "${e}" PARENT_SCOPE)
  set(out "${o}${e}" PARENT_SCOPE)
endfunction()

file(RELATIVE_PATH BIN_TO_LIB "${PREFIX}/bin" "${PREFIX}/${LIBDIR}")
file(REMOVE_RECURSE ${PREFIX} "${PREFIX} moved")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(f bin/Ampelor bin/regsvr bin/ampelor-start ${LIBDIR}/libplatform.so ${LIBDIR}/libFramique.so
          share/applications/ampelor.desktop share/icons/hicolor/32x32/apps/ampelor.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/ampelor.desktop entry)
if(NOT entry MATCHES "\nExec=ampelor-start\n" OR NOT entry MATCHES "\nIcon=ampelor\n")
  message(FATAL_ERROR "the desktop entry does not start the launcher with the icon")
endif()
# The installed program finds its libraries beside it, not in the build tree.
file(READ_ELF ${PREFIX}/bin/Ampelor RUNPATH runpath RPATH rpath)
if(NOT "${runpath}${rpath}" STREQUAL "$ORIGIN/${BIN_TO_LIB}")
  message(FATAL_ERROR "installed Ampelor looks for its libraries in '${runpath}${rpath}'")
endif()

# The launcher registers the installed Framique for a fresh user and starts the installed program,
# which must still be running (its window up) when the check stops it.
set(home ${PREFIX}/home)
file(MAKE_DIRECTORY ${home}/config ${home}/run)
file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
run_installed(${PREFIX}/bin/ampelor-start ${home}/config ${home}/run 4)
if(status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the installed Ampelor ended by itself (${status}): ${out}")
endif()
# Started from a menu, the launcher's registration leaves nothing on standard output.
run_installed(${PREFIX}/bin/ampelor-start ${home}/config ${home}/run 4)
if(status MATCHES "^[0-9]+$" OR NOT stdout STREQUAL "")
  message(FATAL_ERROR "the launcher ended (${status}) or wrote on standard output: '${stdout}' ${stderr}")
endif()
file(GLOB_RECURSE registry ${home}/config/*)
set(found FALSE)
foreach(f ${registry})
  file(READ ${f} text)
  if(text MATCHES "${PREFIX}/${LIBDIR}/libFramique.so")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "the launcher did not register the installed Framique")
endif()

# Started on an account where Framique is not registered, the installed program names the command
# that registers it; pasted into a shell as it stands, that command must register it.
set(fresh ${home}/fresh)
file(MAKE_DIRECTORY ${fresh})
run_installed(${PREFIX}/bin/Ampelor ${fresh} ${home}/run 20)
if(NOT status EQUAL 1 OR NOT out MATCHES "register Framique with: ([^\n]*) \\(:/")
  message(FATAL_ERROR "the unregistered Ampelor did not name the command that registers it (${status}): ${out}")
endif()
set(command "${CMAKE_MATCH_1}")
# That message goes to standard error, where a terminal or a session log shows it and a script
# that keeps the output apart looks for it.
run_installed(${PREFIX}/bin/Ampelor ${fresh} ${home}/run 20)
if(NOT stdout STREQUAL "" OR NOT stderr MATCHES "^Ampelor: [^\n]*register Framique with: ")
  message(FATAL_ERROR "the unregistered Ampelor's message is not on standard error alone: '${stdout}' '${stderr}'")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${fresh} sh -c "${command}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB_RECURSE registry ${fresh}/*.json)
set(found FALSE)
foreach(f ${registry})
  file(READ ${f} text)
  string(FIND "${text}" "${PREFIX}/${LIBDIR}/libFramique.so" at)
  if(at GREATER -1)
    set(found TRUE)
  endif()
endforeach()
if(NOT status EQUAL 0 OR NOT found)
  message(FATAL_ERROR "the command Ampelor named did not register Framique: ${command} (${status}): ${out}")
endif()

# Started through a link to it from another folder (a folder on the PATH, say), the launcher still
# finds everything beside the file it links to.
file(MAKE_DIRECTORY ${home}/links)
file(CREATE_LINK ${PREFIX}/bin/ampelor-start ${home}/links/ampelor-start SYMBOLIC)
run_installed(${home}/links/ampelor-start ${home}/config ${home}/run 4)
if(status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "Ampelor started through a link to the launcher ended by itself (${status}): ${out}")
endif()

# A registration that fails stops the launcher with regsvr's reason and status 1: the program is
# not started on whatever the registry held before.
set(broken ${home}/broken)
file(MAKE_DIRECTORY ${broken}/ampelor)
file(WRITE ${broken}/ampelor/registry.json "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {")
run_installed(${PREFIX}/bin/ampelor-start ${broken} ${home}/run 20)
if(NOT status EQUAL 1 OR NOT out MATCHES "^regsvr: " OR out MATCHES "Ampelor:")
  message(FATAL_ERROR "the launcher went on after a failed registration (${status}): ${out}")
endif()

# The installed tree moved to another folder: the launcher registers the library where it lies now.
file(RENAME ${PREFIX} "${PREFIX} moved")
run_installed("${PREFIX} moved/bin/ampelor-start" ${fresh} "${PREFIX} moved/home/run" 4)
if(status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the moved Ampelor ended by itself (${status}): ${out}")
endif()
file(READ ${fresh}/ampelor/registry.json text)
string(FIND "${text}" "${PREFIX} moved/${LIBDIR}/libFramique.so" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the launcher did not register the moved Framique")
endif()
