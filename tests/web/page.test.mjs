// The web page (build-web/) in Debian's Chromium: after each key pressed on the page, the
// canvas pixel for pixel against the native program's snapshot for the same key values
// (build/dravenok, headless) and its place on the page, then the notice with the exit status
// and a new start; settings from the address; the page's size.
// Run by `make web-test` (in `make test`), which brings playwright-core and pngjs with `npm ci`.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import { chromium } from "playwright-core";
import pngjs from "pngjs";

import { serve } from "../../web/serve.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
const nativeBuild = join(root, "build");
const site = join(root, "build-web");
const scratch = mkdtempSync(join(tmpdir(), "dravenok-web-"));

function onPath(name) {
    for (const dir of (process.env.PATH ?? "").split(delimiter)) {
        try {
            accessSync(join(dir, name), constants.X_OK);
            return join(dir, name);
        } catch {}
    }
    throw new Error(`${name} is not on PATH (Debian's package chromium)`);
}

let browser, server, origin;

before(async () => {
    server = await serve(site);
    origin = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch({
        executablePath: onPath("chromium"),
        // Chromium's sandbox cannot start as root.
        chromiumSandbox: process.getuid?.() !== 0,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
});

// The native program's snapshots for these key values: snapshot k is the screen at the k-th key wait.
function nativeSnapshots(values, env) {
    const dir = mkdtempSync(join(scratch, "native-"));
    const run = spawnSync(join(nativeBuild, "dravenok"), {
        cwd: nativeBuild,  // beside small.fnt, as the page has it
        input: Buffer.from(values),
        env: { ...process.env, ...env, DRAVENOK_HOST: "headless", DRAVENOK_SNAPSHOTS: dir },
    });
    assert.equal(run.status, 0, `native run: ${run.stderr}`);
    return readdirSync(dir).filter(f => f.endsWith(".png")).sort()
        .map(f => pngjs.PNG.sync.read(readFileSync(join(dir, f))));
}

async function canvasImage(page) {
    const url = await page.evaluate(() => document.getElementById("screen").toDataURL("image/png"));
    return pngjs.PNG.sync.read(Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
}

// Null when the pictures are the same, else what differs.
function difference(actual, expected) {
    if (actual.width !== expected.width || actual.height !== expected.height)
        return `${actual.width}x${actual.height} instead of ${expected.width}x${expected.height}`;
    let count = 0, first = -1;
    for (let i = 0; i < expected.data.length; i += 4)
        if (actual.data.readUInt32LE(i) !== expected.data.readUInt32LE(i)) {
            if (first < 0) first = i / 4;
            ++count;
        }
    return count === 0 ? null : `${count} pixels differ, the first at (${first % expected.width}, ${Math.floor(first / expected.width)})`;
}

// The page's window, in which a screen fits twice (at one device pixel per CSS pixel).
const viewport = { width: 1400, height: 1000 };

// Waits (a few seconds at most) for the canvas to show `expected`, twice its size in the
// middle of the window; on a mismatch keeps the page's picture for a look, and says where.
async function expectScreen(page, expected, what) {
    let actual, diff;
    for (const deadline = Date.now() + 5000; Date.now() < deadline; await page.waitForTimeout(50)) {
        actual = await canvasImage(page);
        diff = difference(actual, expected);
        if (!diff) {
            const box = await page.locator("#screen").boundingBox();
            const w = 2 * expected.width, h = 2 * expected.height;
            assert.deepEqual(box, { x: (viewport.width - w) / 2, y: (viewport.height - h) / 2, width: w, height: h }, what);
            return;
        }
    }
    const kept = join(tmpdir(), `dravenok-web-${what.replace(/\W+/g, "-").replace(/^-|-$/g, "")}.png`);
    writeFileSync(kept, pngjs.PNG.sync.write(actual));
    assert.fail(`${what}: ${diff}; the page showed ${kept}`);
}

async function endNotice(page) {
    await page.locator("#end").waitFor({ state: "visible", timeout: 5000 });
    return {
        status: await page.locator("#end-status").textContent(),
        output: await page.locator("#end-output").textContent(),
    };
}

// Playwright types only the keys of the US layout; another character comes as the keydown
// event of a keyboard that has it.
async function press(page, key) {
    if (key.length === 1 && key > "~")
        await page.locator("#screen").dispatchEvent("keydown", { key, bubbles: true, cancelable: true });
    else
        await page.keyboard.press(key);
}

// Presses `keys` ([key for the page, the values the program gets], the last one ending it) on
// the page and checks every screen and the end against the native run of the same values.
async function checkSession(t, { query = "", env = {}, keys }) {
    const snapshots = nativeSnapshots(keys.flatMap(([, values]) => values), env);
    const page = await browser.newPage({ viewport });
    try {
        await page.goto(origin + query);
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        t.diagnostic(`first screen ${Math.round(await page.evaluate(() => performance.now()))} ms after the page was opened`);
        await expectScreen(page, snapshots[0], "the first screen");
        let read = 0;
        for (const [i, [key, values]] of keys.entries()) {
            await press(page, key);
            read += values.length;
            if (i < keys.length - 1) await expectScreen(page, snapshots[read], `after ${key} (key ${i + 1})`);
        }
        assert.equal(read, snapshots.length, "the native run waited for a key after the last one");
        assert.match((await endNotice(page)).status, /exit status 0\b/);
        await page.locator("#again").click();
        await expectScreen(page, snapshots[0], "the first screen after starting again");
    } finally {
        await page.close();
    }
}

const enter = ["Enter", [13]], esc = ["Escape", [27]];

test("a short visit: help screen, picture, three transforms, help and picture again", t =>
    checkSession(t, { keys: [enter, ["z", [122]], ["w", [119]], ["v", [118]], ["p", [112]], enter, esc] }));

// Each value is seen on the screen, and a key that gives none (or one too many) shifts every
// later screen off its snapshot.
test("keys without a character code, modifiers, code page 437 and keys the browser keeps", t =>
    checkSession(t, {
        keys: [
            ["PageUp", [0, 73]],      // "I": the angles' editor
            ["4", [52]], ["Tab", [9]],  // a blank ends the first angle and is skipped before the second
            ["5", [53]], ["é", [130]],  // one value, which ends the second angle
            ["End", [0, 79]],         // "O": the steps' editor
            ["2", [50]], enter,
            ["Shift+Digit2", [64]],   // "@" on the US layout: ends the other two steps
            ["Backspace", [8]],
            enter,
            ["Meta+z", []], ["F12", []], ["Shift", []], ["Control+Enter", []],  // the browser's
            ["Control+c", [3]],       // does nothing, and does not end the program
            ["ArrowUp", [0, 72]],     // "H": along y
            ["Shift+F3", [0, 86]],    // "V": larger
            ["Alt+Digit1", [0, 120]], // "x": about x
            ["Control+ArrowLeft", [0, 115]],  // "s": back along x
            ["Shift+KeyZ", [90]],     // "Z", folded to "z"
            ["F7", [0, 65]],          // "A": down along z
            ["Alt+F9", [0, 112]],     // "p": the help screen
            esc,
        ],
    }));

test("the adapter from the address: EGA's 640x350 picture", t =>
    checkSession(t, { query: "?adapter=ega", env: { DRAVENOK_ADAPTER: "ega" }, keys: [enter, ["y", [121]], ["p", [112]], esc] }));

test("a setting that is not one of its values ends with status 2 and says why", async () => {
    const native = spawnSync(join(nativeBuild, "dravenok"), { env: { ...process.env, DRAVENOK_ADAPTER: "cga" } });
    assert.equal(native.status, 2);
    const page = await browser.newPage();
    try {
        await page.goto(origin + "?adapter=cga");
        const end = await endNotice(page);
        assert.match(end.status, /exit status 2\b/);
        assert.equal(end.output, native.stderr.toString().trim());
    } finally {
        await page.close();
    }
});

test("the page, all its files, fits 300 KB as served and 120 KB gzipped", () => {
    const files = readdirSync(site).map(f => readFileSync(join(site, f)));
    const served = files.reduce((sum, f) => sum + f.length, 0);
    const gzipped = files.reduce((sum, f) => sum + gzipSync(f, { level: 9 }).length, 0);
    assert.ok(served < 300 * 1024, `${served} bytes served`);
    assert.ok(gzipped < 120 * 1024, `${gzipped} bytes gzipped`);
});

// A picture on the recording's 640x480 canvas: row r shows row floor(r * height / 480).
function onRecordingCanvas(png) {
    const row = png.width * 4, data = Buffer.alloc(480 * row);
    for (let r = 0; r < 480; ++r) png.data.copy(data, r * row, Math.floor(r * png.height / 480) * row, (Math.floor(r * png.height / 480) + 1) * row);
    return { width: png.width, height: 480, data };
}

test("Record: a frame at every key wait until the second press, which downloads the GIF", async () => {
    const keys = [enter, ["z", [122]], ["p", [112]], enter];
    const snapshots = nativeSnapshots([13, 122, 112, 13, 27]);
    const page = await browser.newPage({ viewport, acceptDownloads: true });
    try {
        await page.goto(origin);
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        await expectScreen(page, snapshots[0], "the first screen");
        const button = page.locator("#record");
        await button.click();
        await page.waitForFunction(() => document.getElementById("record").textContent === "Stop recording");
        for (const [i, [key]] of keys.entries()) {
            await press(page, key);
            await expectScreen(page, snapshots[i + 1], `after ${key} (key ${i + 1})`);
        }
        const downloaded = page.waitForEvent("download");
        await button.click();
        const download = await downloaded;
        assert.equal(download.suggestedFilename(), "dravenok.gif");
        const gif = readFileSync(await download.path());
        assert.equal(await button.textContent(), "Record");
        // The browser's own decoder plays it: each frame's whole canvas and its duration.
        const frames = await page.evaluate(async bytes => {
            const decoder = new ImageDecoder({ data: new Uint8Array(bytes), type: "image/gif" });
            await decoder.tracks.ready;
            await decoder.completed;
            const canvas = document.createElement("canvas");
            canvas.width = 640;
            canvas.height = 480;
            const context = canvas.getContext("2d");
            const frames = [];
            for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; ++i) {
                const { image } = await decoder.decode({ frameIndex: i });
                context.clearRect(0, 0, 640, 480);
                context.drawImage(image, 0, 0);
                frames.push({ png: canvas.toDataURL("image/png"), duration: image.duration });
                image.close();
            }
            return frames;
        }, [...gif]);
        assert.equal(frames.length, snapshots.length, "one frame at the press and one at each key wait after it");
        for (const [i, { png, duration }] of frames.entries()) {
            const frame = pngjs.PNG.sync.read(Buffer.from(png.slice(png.indexOf(",") + 1), "base64"));
            const diff = difference(frame, onRecordingCanvas(snapshots[i]));
            assert.equal(diff, null, `frame ${i + 1}`);
            assert.ok(duration >= 20000 && duration <= 5000000, `frame ${i + 1} lasts ${duration} us`);
        }
        await press(page, "Escape");
        assert.match((await endNotice(page)).status, /exit status 0\b/);
    } finally {
        await page.close();
    }
});
