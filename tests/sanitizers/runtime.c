// Linked into every executable of a sanitized build (SQUELM_SANITIZE=ON): two fixes to how the
// sanitizer runtimes behave in this project's processes. Nothing here runs in a normal build.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

// Shared libraries stay loaded to the end. The WebGPU library loads and unloads the Vulkan driver;
// once unloaded, the memory its globals held looks leaked, and the stacks of what it did leak no
// longer name it for lsan.supp.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

// GCC's UndefinedBehaviorSanitizer is a library of its own beside AddressSanitizer's, with its own
// report file, and the call that would set that file from UBSAN_OPTIONS' log_path reaches the
// AddressSanitizer copy of the function instead; so its reports would always go to standard error.
// Set the path on UndefinedBehaviorSanitizer's own copy.
__attribute__((constructor)) static void send_ubsan_reports_to_log_path(void) {
    const char* options = getenv("UBSAN_OPTIONS");
    if (options == NULL) return;
    const char* separators = ": ,\t\n";
    const char* found = NULL;
    for (const char* at = strstr(options, "log_path="); at != NULL; at = strstr(at + 1, "log_path="))
        if (at == options || strchr(separators, at[-1]) != NULL) found = at + strlen("log_path=");
    if (found == NULL) return;
    char path[4096];
    const size_t length = strcspn(found, separators);
    if (length == 0 || length >= sizeof path) return;
    memcpy(path, found, length);
    path[length] = '\0';
    void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (ubsan == NULL) return;
    // dlsym returns an object pointer; copying its bytes into a function pointer is the portable form.
    void* symbol = dlsym(ubsan, "__sanitizer_set_report_path");
    void (*set_report_path)(const char*) = NULL;
    memcpy(&set_report_path, &symbol, sizeof symbol);
    if (set_report_path != NULL) set_report_path(path);
}
