# Where an install puts qeb: the program, its manual page, the example
# configuration, the README and the pages it links to. qeb reads its
# configuration from beside the installed program (<prefix>/bin/qeb.cfg), so
# nothing is installed under /etc.
# On Windows everything sits in one folder: qeb.exe, the example beside it
# (qeb.cfg goes there too), the README and its doc/ pages.
set(qeb_doc_pages
    doc/architecture.md doc/format.md doc/performance.md doc/reliability.md
    doc/security.md doc/windows.md)
if(WIN32)
  install(TARGETS qeb RUNTIME DESTINATION .)
  install(FILES doc/qeb.cfg.example README.md DESTINATION .)
  install(FILES ${qeb_doc_pages} DESTINATION doc)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS qeb RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/qeb.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES doc/qeb.cfg.example README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES ${qeb_doc_pages} DESTINATION "${CMAKE_INSTALL_DOCDIR}/doc")
