# Run by CPack after it made the Debian package: the package again without the maintainer
# scripts CPack adds whenever shared objects sit below /usr/lib. They only call ldconfig, which
# the program's modules do not need (they are loaded by their path, never found through the
# linker's cache), and a postrm script keeps a removed package in dpkg's "rc" state until it is
# purged. Nothing else in the package changes.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
