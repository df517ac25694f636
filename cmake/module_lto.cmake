# Link-time optimisation of the filter module. The worker's path through a tag crosses dozens
# of small functions spread over the flv, splitter, reader and platform libraries; inlining
# across them takes about a sixth of the worker's and a tenth of the delivery threads'
# instructions on a file of small tags.
#
# The libraries linked into the module are compiled with both their ordinary code and GCC's
# intermediate form (fat objects): the module is optimised as a whole at its link, while the
# test programs, the host and the benchmarks link the ordinary code as before, at no extra
# link time. GCC only (clang's needs its own linker plugin and has no fat objects), and only
# for the plain optimised build of this platform: sanitizer, fuzz and Windows builds are
# built as before.
option(VT_MODULE_LTO "Optimise the filter module as a whole at its link (GCC Release builds)" ON)

if(VT_MODULE_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32
   AND CMAKE_BUILD_TYPE STREQUAL "Release" AND VT_SANITIZE STREQUAL "" AND NOT VT_BUILD_FUZZ)
    set(VT_MODULE_LTO_ACTIVE ON)
    # GCC's linker plugin optimises every link that meets the intermediate form: all links
    # but the module's take the ordinary code.
    add_link_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:VT_WHOLE_MODULE_LTO>>>:-fno-lto>)
else()
    set(VT_MODULE_LTO_ACTIVE OFF)
endif()

# The static libraries of this project that `target` links, directly or through others.
function(vt_linked_libraries target out)
    set(found "")
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(direct ${current} LINK_LIBRARIES)
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(library IN LISTS direct interface)
            if(NOT TARGET ${library} OR library IN_LIST seen)
                continue()
            endif()
            get_target_property(imported ${library} IMPORTED)
            if(imported)
                continue()
            endif()
            list(APPEND seen ${library})
            list(APPEND pending ${library})
            get_target_property(type ${library} TYPE)
            if(type STREQUAL "STATIC_LIBRARY")
                list(APPEND found ${library})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vt_module_lto target)
    if(NOT VT_MODULE_LTO_ACTIVE)
        return()
    endif()
    vt_linked_libraries(${target} libraries)
    foreach(library IN LISTS libraries ITEMS ${target})
        target_compile_options(${library} PRIVATE -flto=auto -ffat-lto-objects)
    endforeach()
    # Inlined across the module, GCC 12 mistakes the media type an enumerator hands out
    # (CoTaskMemAlloc'd) for the stack object it is copied to, and reports its CoTaskMemFree
    # as freeing a non-heap object; each file's own compile checks the code without that.
    set_target_properties(${target} PROPERTIES VT_WHOLE_MODULE_LTO ON)
    target_link_options(${target} PRIVATE -flto=auto -Wno-free-nonheap-object)
endfunction()
