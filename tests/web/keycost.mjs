// What a key costs the web page: main-thread task time per key (Chromium's TaskDuration) over
// a run of keys that turn the picture, each key a keydown event sent on the page and then a
// frame drawn, beside a bare page that only puts the same rectangles into a canvas of the
// screen's size shown at the same size, in the same browser and run.
// Imported by the web test; `node keycost.mjs [SITE]` (bench/run.sh) prints make bench's row,
// name, figure, budget and verdict, tab-separated.
import { fileURLToPath } from "node:url";

const budgetMs = 0.5;

// Main-thread task time in ms a key: `keys` keydown events of z, each followed by a frame.
async function taskTime(page, keys) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const tasks = async () => (await cdp.send("Performance.getMetrics")).metrics.find(m => m.name === "TaskDuration").value;
    const before = await tasks();
    await page.evaluate(async keys => {
        for (let i = 0; i < keys; ++i) {
            document.dispatchEvent(new KeyboardEvent("keydown", { key: "z", code: "KeyZ", bubbles: true, cancelable: true }));
            await new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
        }
    }, keys);
    const spent = (await tasks()) - before;
    await cdp.detach();
    return spent * 1000 / keys;
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// { page, bare, rectangle }: the medians of `rounds` runs of `keys` keys (z, a turn about z,
// on the picture), in ms a key, and the size of the rectangles the program changed.
export async function keyCost(browser, origin, { keys = 100, rounds = 3, viewport = { width: 1280, height: 800 } } = {}) {
    const page = [], bare = [];
    let rectangle = "";
    for (let round = 0; round < rounds; ++round) {
        let context = await browser.newContext({ viewport });
        const program = await context.newPage();
        await program.goto(origin + "?keys=%0D");
        await program.waitForFunction(() => window.Module && Module.wakeProgram && Module.firstScreen !== undefined);
        await program.evaluate(() => {
            window.changed = [];
            const show = Module.showScreen;
            Module.showScreen = (data, width, height, x, y, w, h) => {
                window.changed.push([x, y, w, h]);
                show(data, width, height, x, y, w, h);
            };
        });
        page.push(await taskTime(program, keys));
        const changed = await program.evaluate(() => window.changed);
        const size = await program.evaluate(() => {
            const r = document.getElementById("screen").getBoundingClientRect();
            return { width: r.width, height: r.height, pixels: [Module.screenPixels.width, Module.screenPixels.height] };
        });
        await context.close();
        const area = changed.reduce((sum, [, , w, h]) => sum + w * h, 0) / changed.length;
        rectangle = `${Math.round(area)} px`;

        context = await browser.newContext({ viewport });
        const plain = await context.newPage();
        await plain.setContent(`<canvas width="${size.pixels[0]}" height="${size.pixels[1]}"
            style="width: ${size.width}px; height: ${size.height}px"></canvas>`);
        await plain.evaluate(changed => {
            const canvas = document.querySelector("canvas"), context = canvas.getContext("2d");
            const image = context.createImageData(canvas.width, canvas.height);
            for (let i = 0; i < image.data.length; ++i) image.data[i] = i % 4 === 3 ? 255 : i * 7 & 255;
            let put = 0;
            addEventListener("keydown", () => {
                const [x, y, w, h] = changed[put++ % changed.length];
                context.putImageData(image, 0, 0, x, y, w, h);
            });
        }, changed);
        bare.push(await taskTime(plain, keys));
        await context.close();
    }
    return { page: median(page), bare: median(bare), rectangle };
}

// make bench's row: the page's figure beside the bare page's; the budget is for what the page
// costs beyond it, the browser's own work for a changed canvas being the bare page's too.
export function benchRow({ page, bare, rectangle }) {
    return ["a key on the web page, main-thread task time", `${page.toFixed(2)} ms, a bare page putting the same ` +
            `${rectangle} ${bare.toFixed(2)} ms: ${(page - bare).toFixed(2)} ms more`, `${budgetMs} ms more`,
            page - bare <= budgetMs ? "within" : "over"].join("\t");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const { launch } = await import("./browser.mjs");
    const site = process.argv[2] ?? fileURLToPath(new URL("../../build-web", import.meta.url));
    const { browser, server, origin } = await launch(site);
    try {
        console.log(benchRow(await keyCost(browser, origin)));
    } finally {
        await browser.close();
        server.close();
    }
}
