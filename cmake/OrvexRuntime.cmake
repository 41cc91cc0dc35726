# Every process of a router links the library, so it must not pull the
# shared C++ runtime into C programs (load time and resident memory per
# process): the core uses no part of it that needs the runtime library,
# and whatever the toolchain would still add is linked statically with its
# symbols hidden. Sanitizer builds keep the shared runtime their
# interceptors expect.
function(orvex_without_cxx_runtime target)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  if(NOT ORVEX_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      -Wl,--exclude-libs=libstdc++.a:libsupc++.a:libgcc.a:libgcc_eh.a)
  endif()
endfunction()

# Both shared libraries bind every symbol when they are loaded and then
# make their relocated data read-only (full RELRO): no function pointer of
# theirs stays writable for a process's life, and a process's first calls
# take no detour through the dynamic linker. services_cold_start_bench
# shows what that moves to load time (ORVEX_BIND_AT_LOAD=OFF for the
# figures without it).
function(orvex_bind_at_load target)
  if(ORVEX_BIND_AT_LOAD)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endfunction()
