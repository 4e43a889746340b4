// The page has no files (the web build's -sFILESYSTEM=0): every call on a file or a
// directory fails with ENOSYS (52 in Emscripten's numbering, WASI's), so that a path the page
// never takes (the headless host's outputs, the native font directories) still ends in an
// error the program reports, not in Emscripten's stubs, which answer some calls with a success
// and others with a function that is missing. Writing to standard output and standard error
// stays Emscripten's: the page's Module.print and Module.printErr.
const failing = {};
for (const name of ["__syscall_faccessat", "__syscall_fcntl64", "__syscall_fstat64", "__syscall_fstatat64",
                    "__syscall_ftruncate64", "__syscall_getdents64", "__syscall_ioctl", "__syscall_lstat64",
                    "__syscall_mkdir", "__syscall_mkdirat", "__syscall_newfstatat", "__syscall_open",
                    "__syscall_openat", "__syscall_poll", "__syscall_readlink", "__syscall_readlinkat",
                    "__syscall_rename", "__syscall_renameat", "__syscall_rmdir", "__syscall_stat64",
                    "__syscall_unlink", "__syscall_unlinkat"])
    failing[name] = function () { return -52; };  // the syscalls return the error negated
// WASI's calls return it as it is; only standard output and standard error are open.
for (const name of ["fd_close", "fd_pread", "fd_pwrite", "fd_read", "fd_seek", "fd_sync", "fd_fdstat_get"])
    failing[name] = function () { return 52; };
mergeInto(LibraryManager.library, failing);
