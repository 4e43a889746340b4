// A page for the web test only, never shipped: built by web/build.sh with this entry in place of
// the program's, it makes the calls on files that the program's outputs and font make and
// prints what each gave, a line each ("name result errno"), so that the test sees every one
// fail with ENOSYS: the page has no files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

void said(const char* name, long result) {
    std::printf("%s %ld %d\n", name, result, errno);
    errno = 0;
}

}  // namespace

int main() {
    struct stat st;
    char link[64];
    said("open", open("/small.fnt", O_RDONLY));
    said("create", open("/dravenok.gif", O_WRONLY | O_CREAT | O_TRUNC, 0600));
    said("fopen", std::fopen("/numbers.json", "w") ? 0 : -1);
    said("stat", stat("/", &st));
    said("mkdir", mkdir("/shots", 0700));
    said("unlink", unlink("/dravenok.gif"));
    said("readlink", readlink("/proc/self/exe", link, sizeof link));
    said("read", read(5, link, sizeof link));
    std::printf("done\n");
    return 0;
}
