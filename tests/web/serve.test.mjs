// The page's file server on requests no browser makes: a bad escape is answered 400 and the
// server goes on answering; a path out of its folder finds nothing; an address of 1 MB, past
// Node's own 16 KB, is answered. Needs node alone.
import assert from "node:assert/strict";
import { request } from "node:http";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { dirname } from "node:path";

import { serve } from "../../web/serve.mjs";

// The status of GET `path` sent as it stands (no client-side normalisation); a server that
// died or hangs gives no answer within 5 s.
function status(port, path) {
    return new Promise((resolve, reject) => {
        const asked = request({ host: "127.0.0.1", port, path }, response => {
            response.resume();
            resolve(response.statusCode);
        });
        asked.setTimeout(5000, () => asked.destroy(new Error(`no answer to ${path}`)));
        asked.on("error", reject).end();
    });
}

test("bad escapes are 400, and the server keeps answering", async () => {
    const server = await serve(dirname(fileURLToPath(import.meta.url)));
    const port = server.address().port;
    try {
        for (const path of ["/%E0%A4%A", "/%", "/%zz", "/%C0%AF"]) assert.equal(await status(port, path), 400, path);
        assert.equal(await status(port, "/serve.test.mjs"), 200);
        assert.equal(await status(port, "/../../web/serve.mjs"), 404);
        assert.equal(await status(port, "/missing"), 404);
        assert.equal(await status(port, "/serve.test.mjs?keys=" + "z".repeat(1 << 20)), 200);
    } finally {
        server.close();
    }
});
