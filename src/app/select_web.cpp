// The web page's hosts: a browser has the page and nothing else; headless is there for a
// run that asks for it.
#include "app/select.h"

namespace dravenok {

const Host* find_host(HostName name, const std::string& from, std::string& error) {
    if (name == HostName::headless) return &host_headless;
    error = "dravenok: " + from + "=" + host_name(name) + " does not exist in the web page";
    return nullptr;
}

const Host* default_host(HostName*) { return &host_web; }

}  // namespace dravenok
