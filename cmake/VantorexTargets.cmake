# vx_glob_library(NAME DIR...): a static library of every .cpp under the given
# folders (non-recursive), so adding a file needs no CMake edit. A library
# whose folders hold no source yet is an INTERFACE target, so dependants link.
function(vx_glob_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(${name}_KIND PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    set(${name}_KIND INTERFACE PARENT_SCOPE)
  endif()
endfunction()
