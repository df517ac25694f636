// A shared object that loads but is no in-process server: it has no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int VtNotAComServer() {
    return 1;
}
