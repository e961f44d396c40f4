# One implementation per operating system among the test helpers: a file
# named *_win32.cpp takes the place of its namesake without the suffix when
# building for Windows, and is left out everywhere else.
function(qeb_choose_system_sources sources_var directory)
  set(sources ${${sources_var}})
  file(GLOB win32_sources CONFIGURE_DEPENDS "${directory}/*_win32.cpp")
  if(WIN32)
    foreach(win32_source IN LISTS win32_sources)
      string(REGEX REPLACE "_win32\\.cpp$" ".cpp" posix_source "${win32_source}")
      list(REMOVE_ITEM sources "${posix_source}")
    endforeach()
  elseif(win32_sources)
    list(REMOVE_ITEM sources ${win32_sources})
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
