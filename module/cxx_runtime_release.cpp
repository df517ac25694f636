// With the C++ runtime linked into the module, each load of the module constructs that
// runtime's emergency exception pool (about 70 KiB from malloc), and libstdc++ never frees
// it: a host that loads and unloads the module again and again (CoFreeUnusedLibraries) would
// lose that much at every unload. The runtime's own release hook frees it when the module is
// unloaded.
#include <version> // names the standard library in use

#if defined(VT_STATIC_CXX_RUNTIME) && defined(__GLIBCXX__)

namespace __gnu_cxx {
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

struct CxxRuntimeRelease {
    CxxRuntimeRelease() = default;
    CxxRuntimeRelease(const CxxRuntimeRelease&) = delete;
    CxxRuntimeRelease& operator=(const CxxRuntimeRelease&) = delete;
    ~CxxRuntimeRelease() { __gnu_cxx::__freeres(); }
};

// Constructed before the module's other statics, so destroyed after them: no destructor of
// the module runs with the pool gone.
[[gnu::init_priority(101)]] const CxxRuntimeRelease g_cxxRuntimeRelease;

} // namespace

#endif
