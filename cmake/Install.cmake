# Where an install puts qeb: the program, its manual page, the example
# configuration and the completion for bash. qeb reads its configuration from beside the installed
# program (<prefix>/bin/qeb.cfg), so nothing is installed under /etc.
# On Windows everything sits in one folder: qeb.exe, the example beside it
# (qeb.cfg goes there too) and a README for Windows, both with the CR LF
# line ends that Notepad and cmd expect.
if(WIN32)
  # The ZIP's one folder, which the README names.
  set(QEB_ZIP_FOLDER "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
  install(TARGETS qeb RUNTIME DESTINATION .)
  foreach(text IN ITEMS README.txt qeb.cfg.example)
    set(source "${PROJECT_SOURCE_DIR}/doc/windows/${text}")
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/package/${text}")
    file(READ "${source}" content)
    string(CONFIGURE "${content}" content @ONLY)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE "${copy}" "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    install(FILES "${copy}" DESTINATION .)
  endforeach()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS qeb RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/qeb.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES doc/qeb.cfg.example README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Where bash looks for a command's completion when it is first completed.
install(FILES completion/qeb.bash DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME qeb)
# The pages the README links to, under the same relative path as in the
# source tree, so that its links hold in the installed copy too.
install(FILES doc/architecture.md doc/format.md doc/performance.md doc/reliability.md
              doc/security.md doc/usage.md doc/windows.md
        DESTINATION "${CMAKE_INSTALL_DOCDIR}/doc")
