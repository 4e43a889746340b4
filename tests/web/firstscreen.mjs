// How soon the web page shows its first screen: from the request to open it (in a browser
// context already made) to the program's first screen put into its canvas (Module.firstScreen,
// taken on the same clock from the page's time origin), beside a bare page served
// the same way that puts one picture of the text screen's size into a canvas, each load in a
// fresh browser context (nothing cached), the two interleaved, their order alternating.
// Beside both, the page itself without the program: its own index.html, laid out the same,
// putting that picture into its canvas as the page puts the program's (enlarged to a whole
// factor, then smoothed to the shown size), which is what the page costs before the program
// does anything. `node firstscreen.mjs [SITE]` (bench/run.sh) prints make bench's row, name,
// figure, budget and verdict, tab-separated.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

// The site's page without the program: its request for the module and its script taken out,
// and in the script's place the drawing of one 640x400 picture into the canvas at the size
// and place the page's own layout gives it.
function pageItself(site) {
    let html = readFileSync(join(site, "index.html"), "utf8");
    const cut = (pattern, by = "") => {
        if (!pattern.test(html)) throw new Error(`firstscreen.mjs: the page has no ${pattern}`);
        html = html.replace(pattern, by);
    };
    cut(/<link rel="preload"[^>]*>\n/);
    cut(/<script>\s*var dravenokStart[\s\S]*?<\/script>\n/);
    cut(/<script src="dravenok.js"><\/script>/, `<script>
const stage = document.getElementById("stage"), shown = document.getElementById("screen");
const box = stage.getBoundingClientRect(), ratio = devicePixelRatio || 1;
const unit = Math.floor(Math.min(box.width * ratio / 4, box.height * ratio / 3));
shown.width = 4 * unit;
shown.height = 3 * unit;
Object.assign(shown.style, { left: "0px", top: "0px", width: shown.width / ratio + "px", height: shown.height / ratio + "px" });
const pixels = document.createElement("canvas"), enlarged = document.createElement("canvas"), image = new ImageData(640, 400);
for (let i = 0; i < image.data.length; ++i) image.data[i] = i % 4 === 3 ? 255 : i * 7 & 255;
pixels.width = 640;
pixels.height = 400;
pixels.getContext("2d").putImageData(image, 0, 0);
enlarged.width = 640 * Math.ceil(shown.width / 640);
enlarged.height = 400 * Math.ceil(shown.height / 400);
const big = enlarged.getContext("2d");
big.imageSmoothingEnabled = false;
big.drawImage(pixels, 0, 0, enlarged.width, enlarged.height);
shown.getContext("2d", { desynchronized: true }).drawImage(enlarged, 0, 0, shown.width, shown.height);
window.firstScreen = performance.now();
</script>`);
    return html;
}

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

// { page, bare, ratio, low, high, itself, itselfRatio }: the medians in ms of `rounds` loads
// each, the median of the page's paired ratios to the bare page and its quartiles, and the
// same median for the page without the program. SITE is the built page's folder.
export async function firstScreen(browser, origin, site, { rounds = 15, viewport = { width: 1280, height: 800 } } = {}) {
    const dir = mkdtempSync(join(tmpdir(), "dravenok-bare-"));
    writeFileSync(join(dir, "index.html"), barePage);
    mkdirSync(join(dir, "itself"));
    writeFileSync(join(dir, "itself", "index.html"), pageItself(site));
    const server = await serve(dir);
    const bareOrigin = `http://127.0.0.1:${server.address().port}/`, itselfOrigin = bareOrigin + "itself/";
    try {
        const times = { page: [], bare: [], itself: [] }, ratios = [], itselfRatios = [];
        const origins = { page: origin, bare: bareOrigin, itself: itselfOrigin };
        const orders = [["page", "bare", "itself"], ["bare", "itself", "page"], ["itself", "page", "bare"]];
        await load(browser, origin, viewport);  // the browser's own first start, in none
        for (let round = 0; round < rounds; ++round) {
            const t = {};
            for (const which of orders[round % orders.length]) t[which] = await load(browser, origins[which], viewport);
            for (const which in t) times[which].push(t[which]);
            ratios.push(t.page / t.bare);
            itselfRatios.push(t.itself / t.bare);
        }
        return { page: quantile(times.page, 0.5), bare: quantile(times.bare, 0.5), ratio: quantile(ratios, 0.5),
                 low: quantile(ratios, 0.25), high: quantile(ratios, 0.75),
                 itself: quantile(times.itself, 0.5), itselfRatio: quantile(itselfRatios, 0.5) };
    } finally {
        server.close();
        rmSync(dir, { recursive: true, force: true });
    }
}

// make bench's row.
export function benchRow({ page, bare, ratio, low, high, itself, itselfRatio }) {
    return ["the web page's first screen, beside a bare page putting one picture",
            `${page.toFixed(1)} ms, bare page ${bare.toFixed(1)} ms: ${ratio.toFixed(2)} (${low.toFixed(2)}-${high.toFixed(2)})x; ` +
            `the page without the program ${itself.toFixed(1)} ms, ${itselfRatio.toFixed(2)}x`,
            `${budget} x floor`, ratio <= budget ? "within" : "over"].join("\t");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const { launch } = await import("./browser.mjs");
    const site = process.argv[2] ?? fileURLToPath(new URL("../../build-web", import.meta.url));
    const { browser, server, origin } = await launch(site);
    try {
        console.log(benchRow(await firstScreen(browser, origin, site)));
    } finally {
        await browser.close();
        server.close();
    }
}
