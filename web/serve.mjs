// A static file server for the built page, on localhost only: `node web/serve.mjs DIR [PORT]`
// (make serve-web), and serve(dir, port) for the browser test. Port 0 picks a free one. The
// project's README.md and docs/ are served beside the page, which links to them.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",  // what streaming compilation asks for
    ".ico": "image/x-icon",
    ".md": "text/plain; charset=utf-8",
    ".png": "image/png",
};
const project = fileURLToPath(new URL("..", import.meta.url));
const fromProject = path => path === "/README.md" || path.startsWith("/docs/");

// Resolves to the listening server; its URL is http://127.0.0.1:PORT/.
export function serve(dir, port = 0) {
    const server = createServer(async (request, response) => {
        let path;
        try {
            path = normalize(decodeURIComponent(new URL(request.url, "http://localhost").pathname));
        } catch {
            response.writeHead(400).end();  // an escape that decodes to no text
            return;
        }
        try {
            const body = await readFile(join(fromProject(path) ? project : dir, path.endsWith("/") ? path + "index.html" : path));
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
