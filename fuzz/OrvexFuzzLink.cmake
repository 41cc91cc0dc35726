# "<parser>_internal_fuzz.cc" reaches the library's internals through the
# core archive (white box); "<parser>_fuzz.cc" uses the shared library's
# exported names only, as the tests do.
function(orvex_fuzz_link target source_name)
  if(source_name MATCHES "_internal_fuzz$")
    target_link_libraries(${target} PRIVATE orvex_svcs_core)
  else()
    target_link_libraries(${target} PRIVATE orvex_svcs)
  endif()
  target_link_libraries(${target} PRIVATE orvex_platform orvex_warnings)
endfunction()
