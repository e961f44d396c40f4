# Where an install puts qeb: the program, its manual page, the example
# configuration, the README and the pages it links to. qeb reads its
# configuration from beside the installed program (<prefix>/bin/qeb.cfg), so
# nothing is installed under /etc.
# On Windows everything sits in one folder: qeb.exe, the example beside it
# (qeb.cfg goes there too), a README for Windows and the doc\ pages, all
# text with the CR LF line ends that Notepad and cmd expect.
set(qeb_doc_pages
    doc/architecture.md doc/format.md doc/performance.md doc/reliability.md
    doc/security.md doc/windows.md)
if(WIN32)
  install(TARGETS qeb RUNTIME DESTINATION .)
  function(qeb_install_windows_text source destination)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/package/${source}")
    file(READ "${PROJECT_SOURCE_DIR}/${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${copy}" "${text}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${source}")
    install(FILES "${copy}" DESTINATION "${destination}")
  endfunction()
  qeb_install_windows_text(doc/windows/README.txt .)
  qeb_install_windows_text(doc/windows/qeb.cfg.example .)
  foreach(page IN LISTS qeb_doc_pages)
    qeb_install_windows_text("${page}" doc)
  endforeach()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS qeb RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/qeb.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES doc/qeb.cfg.example README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES ${qeb_doc_pages} DESTINATION "${CMAKE_INSTALL_DOCDIR}/doc")
