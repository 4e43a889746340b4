// How soon the web page shows its first screen: from the request to open it (in a browser
// context already made) to the program's first screen put into its canvas (Module.firstScreen,
// taken on the same clock from the page's time origin), beside a bare page served
// the same way that puts one picture of the text screen's size into a canvas, each load in a
// fresh browser context (nothing cached), the two interleaved, their order alternating.
// Imported by the web test; `node firstscreen.mjs [SITE]` (bench/run.sh) prints make bench's
// row, name, figure, budget and verdict, tab-separated.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { serve } from "../../web/serve.mjs";

const budget = 1.5;

// The floor: one picture, 640x400 pixels, put into a canvas shown at the page's size.
const barePage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bare</title></head>
<body style="margin: 0; background: #000">
<canvas width="640" height="400" style="width: 960px; height: 600px"></canvas>
<script>
const canvas = document.querySelector("canvas"), image = new ImageData(640, 400);
for (let i = 0; i < image.data.length; ++i) image.data[i] = i % 4 === 3 ? 255 : i * 7 & 255;
canvas.getContext("2d").putImageData(image, 0, 0);
window.firstScreen = performance.now();
</script>
</body></html>
`;

async function load(browser, url, viewport) {
    const context = await browser.newContext({ viewport });
    try {
        const page = await context.newPage();
        const asked = Date.now();
        await page.goto(url);
        await page.waitForFunction(() => (window.Module?.firstScreen ?? window.firstScreen) !== undefined, null,
                                   { polling: 10 });
        return await page.evaluate(() => performance.timeOrigin + (window.Module?.firstScreen ?? window.firstScreen)) - asked;
    } finally {
        await context.close();
    }
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor(q * (values.length - 1) + 0.5)];

// { page, bare, ratio, low, high }: the medians in ms of `rounds` loads each, the median of
// their paired ratios and its quartiles.
export async function firstScreen(browser, origin, { rounds = 15, viewport = { width: 1280, height: 800 } } = {}) {
    const dir = mkdtempSync(join(tmpdir(), "dravenok-bare-"));
    writeFileSync(join(dir, "index.html"), barePage);
    const server = await serve(dir);
    const bareOrigin = `http://127.0.0.1:${server.address().port}/`;
    try {
        const page = [], bare = [], ratios = [];
        await load(browser, origin, viewport);  // the browser's own first start, in neither
        for (let round = 0; round < rounds; ++round) {
            let p, b;
            if (round % 2) {
                b = await load(browser, bareOrigin, viewport);
                p = await load(browser, origin, viewport);
            } else {
                p = await load(browser, origin, viewport);
                b = await load(browser, bareOrigin, viewport);
            }
            page.push(p);
            bare.push(b);
            ratios.push(p / b);
        }
        return { page: quantile(page, 0.5), bare: quantile(bare, 0.5), ratio: quantile(ratios, 0.5),
                 low: quantile(ratios, 0.25), high: quantile(ratios, 0.75) };
    } finally {
        server.close();
        rmSync(dir, { recursive: true, force: true });
    }
}

// make bench's row.
export function benchRow({ page, bare, ratio, low, high }) {
    return ["the web page's first screen, beside a bare page putting one picture",
            `${page.toFixed(1)} ms, bare page ${bare.toFixed(1)} ms: ${ratio.toFixed(2)} (${low.toFixed(2)}-${high.toFixed(2)})x`,
            `${budget} x floor`, ratio <= budget ? "within" : "over"].join("\t");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const { launch } = await import("./browser.mjs");
    const site = process.argv[2] ?? fileURLToPath(new URL("../../build-web", import.meta.url));
    const { browser, server, origin } = await launch(site);
    try {
        console.log(benchRow(await firstScreen(browser, origin)));
    } finally {
        await browser.close();
        server.close();
    }
}
