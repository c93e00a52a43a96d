// The main program's stand-in in the updater's tests, copied into temporary
// installations under whatever name a test needs.
//
//   standin --wait          runs two minutes; on SIGTERM it ends at once with exit code 0
//   standin --ignore-term   runs two minutes and ignores SIGTERM
//                           (both write "ready" to standard output once set up)
//   standin                 (as the updater restarts the main program) writes "v1" to
//                           the file "restarted" beside its own file and ends

#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

void EndOnRequest(int) {
    _exit(0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);
        else
            std::signal(SIGTERM, EndOnRequest);
        std::puts("ready");
        std::fflush(stdout);
        // Bounded, so a copy left behind by a failed test ends by itself.
        for (unsigned left = 120; left > 0;)
            left = sleep(left);
        return 0;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    std::string mark(self, std::size_t(length));
    mark.erase(mark.rfind('/') + 1);
    mark += "restarted";
    FILE* file = std::fopen(mark.c_str(), "w");
    if (!file)
        return 1;
    std::fputs("v1\n", file);
    std::fclose(file);
    return 0;
}
