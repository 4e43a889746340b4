// Test support.
#include "support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/run.h"
#include "hosts/host.h"
#include "pc/runtime.h"
#include "program/geometry.h"
#include "program/program.h"
#include "program/startup.h"

namespace dravenok::test {
namespace {

// Gives tests two ways to drive the program: in this process, on its own globals and the headless
// host, or as a forked child whose standard streams are files. In-process runs first put the
// globals back to a copy taken at start-up, since changes made by one test would otherwise reach
// the next. Both ways can use scratch directories from temp_dir, which lists each name until
// take_temp_dirs hands the list over for removal.
struct Globals {
    int16_t alfa, beta;
    float otoceni, posunuti, zvetseni, Jx, Jy, Jz;
    float matvrch[8][3];
    int16_t matsous[8][8];
};

// The braces fill Globals by position, so their order must follow the struct's; a global added
// there needs a line here and in reset_program.
Globals capture() {
    Globals g{alfa, beta, otoceni, posunuti, zvetseni, Jx, Jy, Jz, {}, {}};
    std::memcpy(g.matvrch, matvrch, sizeof matvrch);
    std::memcpy(g.matsous, matsous, sizeof matsous);
    return g;
}

// Taken before any test runs.
const Globals initial = capture();

}  // namespace

void reset_program() {
    alfa = initial.alfa;
    beta = initial.beta;
    otoceni = initial.otoceni;
    posunuti = initial.posunuti;
    zvetseni = initial.zvetseni;
    Jx = initial.Jx;
    Jy = initial.Jy;
    Jz = initial.Jz;
    std::memcpy(matvrch, initial.matvrch, sizeof matvrch);
    std::memcpy(matsous, initial.matsous, sizeof matsous);
}

void use_machine(Adapter adapter) {
    install_adapter(adapter);
    set_keyboard([] {
        const int key = host_headless.wait_key();
        // A negative key means the input has run out. exit ends the whole process, so a test that
        // expects it needs a child process.
        if (key < 0) exit(3);
        return key;
    });
}

int run_keys(const std::string& keys, Adapter adapter, std::string* trace) {
    reset_program();
    Settings settings;
    settings.adapter = adapter;
    const std::string dir = trace ? temp_dir() : "";
    if (trace) settings.trace = dir + "/trace";
    set_headless_input(reinterpret_cast<const unsigned char*>(keys.data()), keys.size());
    const int status = run_program(settings, host_headless, dravenok::main);
    set_headless_input(nullptr, 0);
    if (trace) {
        *trace = read_file(settings.trace);
        remove_tree(dir);
    }
    return status;
}

void start_picture(Adapter adapter) {
    reset_program();
    use_machine(adapter);
    vektory();
    spust_grafiku();
}

Process run_binary(const std::vector<std::string>& env, const std::string& input, const std::string& dir,
                   const std::vector<std::string>& args, const std::string& program) {
    const std::string base = temp_dir();
    const std::string in = base + "/in", out = base + "/out", err = base + "/err";
    // The temporary stream closes at the end of this statement, so the input is on file before the
    // child opens it.
    std::ofstream(in, std::ios::binary) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer it is given, hence the copy; only the child's environment
        // changes.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        // _exit skips the exit handlers and stdio buffers inherited from the test process. 120
        // means the directory could not be entered, 121 below that execv failed.
        if (chdir(dir.empty() ? DRAVENOK_BUILD_DIR : dir.c_str()) != 0) _exit(120);
        const int i = open(in.c_str(), O_RDONLY), o = creat(out.c_str(), 0600), e = creat(err.c_str(), 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Process p;
    // Exit status 5 stays 5; an end by signal 9 gives 137.
    p.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    p.out = read_file(out);
    p.err = read_file(err);
    remove_tree(base);
    return p;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

std::vector<uint8_t> framebuffer() {
    return std::vector<uint8_t>(screen.pixels.begin(), screen.pixels.begin() + screen.width * screen.height);
}

namespace {
std::vector<std::string> made_dirs;
}  // namespace

std::string temp_dir() {
    char name[] = "/tmp/dravenok-test-XXXXXX";
    // mkdtemp fills in the X's in place, so name has to be a writable array.
    const char* dir = mkdtemp(name);
    if (!dir) {
        std::perror("mkdtemp");
        std::abort();  // never fall back to a shared directory that remove_tree could empty
    }
    made_dirs.push_back(dir);
    return dir;
}

std::vector<std::string> take_temp_dirs() { return std::exchange(made_dirs, {}); }

void remove_tree(const std::string& path) {
    // FTW_DEPTH reaches a directory after its contents, when it can be removed; FTW_PHYS removes
    // links themselves and leaves their targets alone.
    nftw(
        path.c_str(), [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string copy_program(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(dir);
    // copy_file throws when there is already a file at path.
    std::filesystem::copy_file(DRAVENOK_BINARY, path);
    return path;
}

}  // namespace dravenok::test
