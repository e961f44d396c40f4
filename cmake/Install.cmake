# Where an install puts qeb: the program, its manual page and the example
# configuration. qeb reads its configuration from beside the installed
# program (<prefix>/bin/qeb.cfg), so nothing is installed under /etc.
# On Windows everything sits in one folder: qeb.exe, the example beside it
# (qeb.cfg goes there too) and a README for Windows, both with the CR LF
# line ends that Notepad and cmd expect.
if(WIN32)
  install(TARGETS qeb RUNTIME DESTINATION .)
  foreach(text IN ITEMS README.txt qeb.cfg.example)
    configure_file("doc/windows/${text}" "${CMAKE_CURRENT_BINARY_DIR}/package/${text}" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/package/${text}" DESTINATION .)
  endforeach()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS qeb RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/qeb.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES doc/qeb.cfg.example README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
