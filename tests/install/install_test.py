#!/usr/bin/env python3
"""The program installed: into a temporary prefix with cmake --install, as a Debian package
with CPack, and as a copy of the build directory. An installed copy run from / draws what
build/dravenok draws in build/, the window takes its module from the prefix, the man page
and the desktop entry pass their checkers, lintian finds no error in the package, and a copy
without its module says which file it looked for.

Usage: install_test.py BUILD_DIR [unittest arguments]. A check whose tool is missing is
skipped (Xvfb and xdotool, desktop-file-validate, man, dpkg-deb, lintian).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
# What the sanitizer build's leak checker is to pass over in the display's libraries.
WINDOW_LSAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window", "lsan.supp")
TIMEOUT = 20

# What an installation holds, below its prefix.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
INSTALLED = [
    "bin/dravenok",
    "lib/dravenok/dravenok-window.so",
    "lib/dravenok/dravenok-terminal.so",
    "share/dravenok/small.fnt",
    "share/applications/dravenok.desktop",
    "share/doc/dravenok/copyright",
    "share/doc/dravenok/changelog.gz",
    "share/icons/hicolor/scalable/apps/dravenok.svg",
] + [f"share/icons/hicolor/{n}x{n}/apps/dravenok.png" for n in ICON_SIZES]

# Keys through both screens: the help screen, an edit of the steps, the picture and its keys.
KEYS = b"o5\r20\r1.5\r\rzzwvhb\x1b"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def snapshots(program, cwd, keys=KEYS, env=None):
    """The snapshot files of a headless run, name to bytes."""
    shots = tempfile.mkdtemp(prefix="dravenok-install-shots-")
    done = subprocess.run([program], cwd=cwd, input=keys, capture_output=True, timeout=60,
                          env={**os.environ, "DRAVENOK_HOST": "headless", "DRAVENOK_SNAPSHOTS": shots, **(env or {})})
    files = {}
    for name in sorted(os.listdir(shots)):
        with open(os.path.join(shots, name), "rb") as f:
            files[name] = f.read()
    shutil.rmtree(shots)
    return done, files


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise unittest.SkipTest(f"{', '.join(missing)} not installed")


class Prefix(unittest.TestCase):
    """cmake --install into a temporary prefix."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="dravenok-prefix-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)

    def path(self, name):
        return os.path.join(self.prefix, name)

    def test_files_in_their_places(self):
        for name in INSTALLED + ["share/man/man6/dravenok.6"]:
            self.assertTrue(os.path.isfile(self.path(name)), name)
        self.assertTrue(os.access(self.path("bin/dravenok"), os.X_OK))
        for n in ICON_SIZES:
            self.assertEqual(png_size(self.path(f"share/icons/hicolor/{n}x{n}/apps/dravenok.png")), (n, n))
        self.assertIn(b"<svg", open(self.path("share/icons/hicolor/scalable/apps/dravenok.svg"), "rb").read(200))

    def test_run_from_root_draws_what_the_build_draws(self):
        installed, shots = snapshots(self.path("bin/dravenok"), "/")
        built, expected = snapshots(os.path.join(BUILD, "dravenok"), BUILD)
        self.assertEqual((installed.returncode, installed.stderr), (0, b""))
        self.assertEqual((built.returncode, built.stderr), (0, b""))
        self.assertGreater(len(expected), 8)
        self.assertEqual(shots.keys(), expected.keys())
        for name in expected:
            self.assertTrue(shots[name] == expected[name], f"{name} differs")
        # The texts are in the stroked font: without its file they differ.
        alone = tempfile.mkdtemp(prefix="dravenok-alone-")
        self.addCleanup(shutil.rmtree, alone, True)
        shutil.copy(self.path("bin/dravenok"), alone)
        _, plain = snapshots(os.path.join(alone, "dravenok"), alone)
        last = sorted(n for n in expected if n.endswith(".png"))[-1]  # the picture
        self.assertTrue(plain[last] != expected[last], "the same picture without the font file")

    def test_the_man_page_renders_without_warnings(self):
        need("man")
        done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", self.path("share/man/man6/dravenok.6")],
                              capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "", "MANWIDTH": "80"})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertIn(b"DRAVENOK_SNAPSHOTS", done.stdout)

    def test_the_desktop_entry_validates(self):
        need("desktop-file-validate")
        done = subprocess.run(["desktop-file-validate", self.path("share/applications/dravenok.desktop")],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))

    def test_the_window_loads_its_module_from_the_prefix(self):
        need("Xvfb", "xdotool")
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = ":" + f.readline().strip()
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVENOK_") and k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=display, HOME=self.prefix, LSAN_OPTIONS=f"print_suppressions=0:suppressions={WINDOW_LSAN}")
        program = subprocess.Popen([self.path("bin/dravenok")], cwd="/", env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^dravenok( |$)"], env=env,
                               capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(found.returncode, 0, found.stderr)
        with open(f"/proc/{program.pid}/maps") as f:
            modules = {line.split()[-1] for line in f if line.rstrip().endswith(".so")}
        self.assertIn(self.path("lib/dravenok/dravenok-window.so"), modules)
        window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=TIMEOUT)
        subprocess.run(["xdotool", "key", "Escape"], env=env, timeout=TIMEOUT)
        _, err = program.communicate(timeout=TIMEOUT)
        self.assertEqual((program.returncode, err), (0, b""))


class Copy(unittest.TestCase):
    """A copy of the build directory, less or more than it should hold."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dravenok-copy-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in ("dravenok", "small.fnt", "dravenok-terminal.so", "dravenok-window.so"):
            shutil.copy(os.path.join(BUILD, name), self.dir)

    def run_window(self):
        # Any display name will do: the module is loaded before the display is asked.
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVENOK_")}
        return subprocess.run([os.path.join(self.dir, "dravenok"), "--host=window"], cwd="/", input="\x1b",
                              capture_output=True, text=True, timeout=60, env={**env, "DISPLAY": ":999"})

    def test_a_copy_draws_what_the_build_draws(self):
        self.assertTrue(snapshots(os.path.join(self.dir, "dravenok"), "/")[1] ==
                        snapshots(os.path.join(BUILD, "dravenok"), BUILD)[1])

    def test_a_missing_module_is_named_with_the_loaders_message(self):
        os.remove(os.path.join(self.dir, "dravenok-window.so"))
        done = self.run_window()
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        self.assertIn(os.path.join(self.dir, "dravenok-window.so") + ": cannot open shared object file", done.stderr)
        # A copy that is not in a bin/ directory has no installed place beside it to look in.
        self.assertNotIn("lib/dravenok", done.stderr)
        self.assertNotIn("needs a display", done.stderr)

    def test_a_module_that_does_not_load_is_named_with_the_loaders_message(self):
        with open(os.path.join(self.dir, "dravenok-window.so"), "wb") as f:
            f.write(b"not a shared object " * 100)
        done = self.run_window()
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, "dravenok: the window host cannot be loaded: "
                         f"{self.dir}/dravenok-window.so: invalid ELF header\n")

    def test_the_default_host_says_which_module_it_could_not_load(self):
        os.remove(os.path.join(self.dir, "dravenok-window.so"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVENOK_")}
        done = subprocess.run([os.path.join(self.dir, "dravenok")], cwd="/", input="\x1b", capture_output=True,
                              text=True, timeout=60, env={**env, "DISPLAY": ":999"})
        self.assertEqual(done.returncode, 0)  # headless, standard input being no terminal
        self.assertIn(f"{self.dir}/dravenok-window.so", done.stderr)


class Package(unittest.TestCase):
    """The Debian package CPack makes of the build."""

    @classmethod
    def setUpClass(cls):
        need("dpkg-deb", "dpkg-shlibdeps")
        cls.dir = tempfile.mkdtemp(prefix="dravenok-package-")
        done = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.dir],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f"cpack failed:\n{done.stdout}\n{done.stderr}")
        cls.deb = next(os.path.join(cls.dir, n) for n in os.listdir(cls.dir) if n.endswith(".deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_contents(self):
        listed = subprocess.run(["dpkg-deb", "--contents", self.deb], capture_output=True, text=True, check=True).stdout
        files = {line.split()[-1].removeprefix("./") for line in listed.splitlines() if not line.startswith("d")}
        expected = {"usr/" + name for name in INSTALLED + ["share/man/man6/dravenok.6.gz"]}
        self.assertEqual(files, expected)
        self.assertRegex(os.path.basename(self.deb), r"^dravenok_[0-9.]+_[a-z0-9]+\.deb$")
        control = subprocess.run(["dpkg-deb", "--field", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        for library in ("libsdl2", "libncursesw6", "libchafa0", "libpng16"):
            self.assertIn(library, control)

    def test_removed_without_a_trace(self):
        # No maintainer script: a postrm would keep a removed package in dpkg's "rc" state.
        listed = subprocess.run(["dpkg-deb", "--info", self.deb], capture_output=True, text=True, check=True).stdout
        self.assertNotIn("postrm", listed)
        self.assertNotIn("postinst", listed)
        maintainer = subprocess.run(["dpkg-deb", "--field", self.deb, "Maintainer"], capture_output=True, text=True,
                                    check=True).stdout
        self.assertNotIn("example.org", maintainer)
        self.assertRegex(maintainer.strip(), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        if shutil.which("dpkg") is None:
            return
        # Into a package database and a root of the test's own: the machine's database is left
        # alone, and no other dpkg running beside the test holds its lock. What dpkg said goes
        # into the failure.
        root = tempfile.mkdtemp(prefix="dravenok-dpkg-")
        admin = os.path.join(root, "admin")
        os.makedirs(os.path.join(root, "root"))
        for folder in ("updates", "info", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", "--admindir=" + admin, "--instdir=" + os.path.join(root, "root"), "--force-not-root",
                "--force-script-chrootless", "--force-depends"]

        def run(*arguments):
            done = subprocess.run(dpkg + list(arguments), capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, f"dpkg {' '.join(arguments)}:\n{done.stdout}{done.stderr}")

        try:
            run("--install", self.deb)
            self.assertTrue(os.path.isfile(os.path.join(root, "root/usr/bin/dravenok")))
            run("--remove", "dravenok")
            known = subprocess.run(["dpkg-query", "--admindir=" + admin, "-W", "dravenok"], capture_output=True, text=True)
            self.assertNotEqual(known.returncode, 0, "the removed package is still known to dpkg: " + known.stdout)
            left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(root, "root")) for f in files]
            self.assertEqual(left, [], "files the removed package left")
        finally:
            shutil.rmtree(root, True)

    def test_lintian_finds_no_error(self):
        need("lintian")
        done = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True, text=True)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    if not BUILD:
        sys.exit("usage: install_test.py BUILD_DIR [unittest arguments]")
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
