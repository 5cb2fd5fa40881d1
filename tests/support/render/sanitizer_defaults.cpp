// AddressSanitizer defaults for this test program (ASAN_OPTIONS still adds to and overrides them). GCC 12's
// sanitizer records a bogus dynamic-TLS range for the main thread once Mesa's driver is loaded, and its leak
// check then crashes reading it; without tracking dynamic TLS the check runs, and the loader's own blocks it
// no longer sees are named in tests/lsan.supp.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
