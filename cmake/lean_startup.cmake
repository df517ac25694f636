# Link options that shorten a process's start-up: flvsplit's `info` or a short seek spends
# most of its instructions in the dynamic linker, and most of those binding libstdc++ (its
# own relocations, and every symbol the program and the module take from it).
#
# In a plain Linux build the host and the module each carry their own copy of the C++ and GCC
# runtimes (libstdc++.so and libgcc_s are then not loaded at all). That is safe here because
# nothing of the C++ runtime crosses the module boundary: the module exports four C
# functions, its interfaces are COM interfaces of plain types, no exception leaves an
# interface, and what one side allocates and the other frees goes through CoTaskMemAlloc /
# CoTaskMemFree, which are malloc and free of the one C library. Sanitizer and fuzz builds
# keep the shared runtimes: their interceptors and the heap meter must see every allocation.
option(VT_STATIC_CXX_RUNTIME
    "Link libstdc++ and libgcc statically into flvsplit and the module (plain Linux builds)" ON)

if(NOT WIN32 AND VT_STATIC_CXX_RUNTIME AND VT_SANITIZE STREQUAL "" AND NOT VT_BUILD_FUZZ)
    set(VT_LEAN_STARTUP ON)
else()
    set(VT_LEAN_STARTUP OFF)
endif()

# -z now binds every symbol at load, which costs less than binding lazily through the PLT
# here, as most of them are called anyway; --gc-sections drops the unreferenced parts of the
# static libraries (fewer pages mapped and relocated); --as-needed keeps out libraries nothing
# uses.
function(vt_lean_startup target)
    if(NOT VT_LEAN_STARTUP)
        return()
    endif()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
        "LINKER:-O1" "LINKER:--gc-sections" "LINKER:--as-needed" "LINKER:-z,now")
    target_compile_definitions(${target} PRIVATE VT_STATIC_CXX_RUNTIME=1)
endfunction()
