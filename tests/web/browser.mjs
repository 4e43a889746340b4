// Debian's Chromium, started as the web tests start it, and the built page served beside it
// on a free port of localhost.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";

import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";

function onPath(name) {
    for (const dir of (process.env.PATH ?? "").split(delimiter)) {
        try {
            accessSync(join(dir, name), constants.X_OK);
            return join(dir, name);
        } catch {}
    }
    throw new Error(`${name} is not on PATH (Debian's package chromium)`);
}

// { browser, server, origin }: the page of SITE at origin.
export async function launch(site) {
    const server = await serve(site);
    const browser = await chromium.launch({
        executablePath: onPath("chromium"),
        // Chromium's sandbox cannot start as root.
        chromiumSandbox: process.getuid?.() !== 0,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
    return { browser, server, origin: `http://127.0.0.1:${server.address().port}/` };
}
