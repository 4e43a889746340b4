// A static file server for the built page, on localhost only: `node web/serve.mjs DIR [PORT]`
// (make serve-web), and serve(dir, port) for the browser test. Port 0 picks a free one. It
// takes any address a browser sends, the page's longest links included (Chromium's limit is
// 2 MB), where Node's own limit on a request's head would answer 431 past 16 KB.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",  // what streaming compilation asks for
    ".ico": "image/x-icon",
    ".md": "text/plain; charset=utf-8",  // the GIF encoder's licence
    ".png": "image/png",
};
const longestHead = 4 * 1024 * 1024;

// Resolves to the listening server; its URL is http://127.0.0.1:PORT/.
export function serve(dir, port = 0) {
    const server = createServer({ maxHeaderSize: longestHead }, async (request, response) => {
        let path;
        try {
            path = normalize(decodeURIComponent(new URL(request.url, "http://localhost").pathname));
        } catch {
            response.writeHead(400).end();  // an escape that decodes to no text
            return;
        }
        try {
            const body = await readFile(join(dir, path.endsWith("/") ? path + "index.html" : path));
            response.writeHead(200, { "Content-Type": types[extname(path) || ".html"] ?? "application/octet-stream" });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise(resolve => server.listen(port, "127.0.0.1", () => resolve(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const server = await serve(process.argv[2] ?? "build-web", Number(process.argv[3] ?? 8000));
    console.log(`dravenok's page: http://127.0.0.1:${server.address().port}/`);
}
