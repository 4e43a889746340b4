// The per-key path allocates nothing: with snapshots and the trace off, a transform command,
// the key read on the headless host and the command loop around them run without a heap
// allocation. This binary replaces the global operator new with one that counts; it is a
// binary of its own, so that the other tests keep the usual allocator and its checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "hosts/host.h"
#include "pc/console.h"
#include "program/geometry.h"
#include "support.h"

namespace {

bool counting = false;
long allocations = 0;

// The heap allocations `f` makes.
template <class F>
long allocations_during(F f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations;
}

}  // namespace

// The array, nothrow and sized forms of the library all come here.
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace dravenok {
namespace {

TEST(PerKeyPath, TransformsAllocateNothing) {
    struct Command {
        const char* name;
        void (*run)();
    };
    const Command commands[] = {
        {"rotate about x", [] { otoc3d('x', 10); }},
        {"rotate about y", [] { otoc3d('y', 10); }},
        {"rotate about z", [] { otoc3d('z', 10); }},
        {"move along x and back",
         [] {
             posun3d(0, 10);
             posun3d(0, -10);
         }},
        {"move along z and back",
         [] {
             posun3d(2, 10);
             posun3d(2, -10);
         }},
        {"scale up and down",
         [] {
             zvec3d(1.1f);
             zvec3d(1 / 1.1f);
         }},
    };
    test::start_picture();
    for (const Command& c : commands)
        EXPECT_EQ(allocations_during([&] {
                      for (int i = 0; i < 50; ++i) c.run();
                  }),
                  0)
            << c.name;
}

TEST(PerKeyPath, KeyReadOnTheHeadlessHostAllocatesNothing) {
    test::start_picture();
    static const unsigned char keys[] = {'z', 0, 72, 27};
    set_headless_input(keys, sizeof keys);
    int last = 0;
    EXPECT_EQ(allocations_during([&] {
                  for (size_t i = 0; i < sizeof keys; ++i) last = getch();
              }),
              0);
    set_headless_input(nullptr, 0);
    EXPECT_EQ(last, 27);
}

// The whole program with many commands allocates exactly as much as with none: the start-up
// and the help screen may allocate, a key over the picture may not.
TEST(PerKeyPath, CommandLoopAllocatesNothingPerKey) {
    std::string commands;
    for (int i = 0; i < 40; ++i) commands += "xyzwshnqavbXZWV?0";
    const std::string none = "\r\x1b", many = "\r" + commands + "\x1b";
    ASSERT_EQ(test::run_keys(none), 0);  // first-use allocations out of the way
    int status = -1;
    const long base = allocations_during([&] { status = test::run_keys(none); });
    ASSERT_EQ(status, 0);
    const long with_commands = allocations_during([&] { status = test::run_keys(many); });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(with_commands, base);
}

}  // namespace
}  // namespace dravenok
