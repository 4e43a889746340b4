// The fuzz target: the whole program in-process on the headless host, each input its key
// stream (the help screen's edits included), then the invariants of a finished run. The
// adapter comes from DRAVENOK_ADAPTER, as for the program itself. A finding reruns with
// `./dravenok_fuzz FILE` in build-fuzz; the program itself takes the same file as its keys.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "invariants.h"
#include "support.h"

namespace {

dravenok::Adapter adapter = dravenok::Adapter::vga;
// A copy of standard error taken before -close_fd_mask closes it, for the broken invariants.
FILE* findings = stderr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dravenok::Settings settings;
    dravenok::Request request;
    std::string error;
    char name[] = "dravenok_fuzz";
    char* argv[] = {name, nullptr};
    if (!dravenok::read_settings(1, argv, settings, request, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    adapter = settings.adapter;
    if (FILE* copy = fdopen(dup(STDERR_FILENO), "w")) findings = copy;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int status = dravenok::test::run_keys(std::string(reinterpret_cast<const char*>(data), size), adapter);

    const std::string broken = dravenok::fuzz::broken_invariant(status, adapter);
    if (!broken.empty()) {
        std::fprintf(findings, "dravenok_fuzz: %s\n", broken.c_str());
        std::fflush(findings);
        std::abort();
    }
    return 0;
}
