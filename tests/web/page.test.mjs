// The web page (build-web/, or make web-test's build-test-web/) in Debian's Chromium, against the
// native program (build/dravenok, or build-test/dravenok, headless): after each key pressed or
// tapped on the page, the screen pixel for pixel against the native snapshot for the same key
// values, and its text against the text snapshot; the
// layout at every size; the keys, the keyboard, full screen, the messages, axe, the
// screenshot, the icon, the notice at the end, the numbers' panel against the native numbers
// file, the 16 colours through the web host; and the page's budgets (size, first screen,
// nothing running while it waits, a long link, a key's cost). Run by `make web-test` (in
// `make test`), which brings playwright-core, pngjs and @axe-core/playwright with `npm ci`.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import AxeBuilder from "@axe-core/playwright";
import pngjs from "pngjs";

import { launch } from "./browser.mjs";
import { keyCost } from "./keycost.mjs";
import { serve } from "../../web/serve.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
// The native build and the page built from it: the tests' (make web-test), else make web's.
const nativeBuild = join(root, process.env.DRAVENOK_NATIVE_BUILD ?? "build");
const site = join(root, process.env.DRAVENOK_WEB_BUILD ?? "build-web");
const scratch = mkdtempSync(join(tmpdir(), "dravenok-web-"));
// Pictures of the page for a look, where DRAVENOK_SHOTS names a folder (else in the scratch one).
const shots = process.env.DRAVENOK_SHOTS ?? join(scratch, "shots");

let browser, server, origin;

before(async () => {
    ({ browser, server, origin } = await launch(site));
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
});

// The native program's snapshots for these key values (and options): snapshot k is the screen
// at the k-th key wait.
function nativeSnapshots(values, env = {}, args = []) {
    const dir = mkdtempSync(join(scratch, "native-"));
    const run = spawnSync(join(nativeBuild, "dravenok"), args, {
        cwd: nativeBuild,  // beside small.fnt, as the page has it
        input: Buffer.from(values),
        env: { ...process.env, ...env, DRAVENOK_HOST: "headless", DRAVENOK_SNAPSHOTS: dir },
    });
    assert.ok(run.status === 0 || run.status === 3, `native run: ${run.stderr}`);
    return readdirSync(dir).filter(f => f.endsWith(".png")).sort(byNumber)
        .map(f => pngjs.PNG.sync.read(readFileSync(join(dir, f))));
}
// The native program's last snapshot for these key values (and options).
function nativeLast(values, args = []) {
    const dir = mkdtempSync(join(scratch, "last-"));
    const run = spawnSync(join(nativeBuild, "dravenok"), args, { cwd: nativeBuild, input: Buffer.from(values),
        env: { ...process.env, DRAVENOK_HOST: "headless", DRAVENOK_SNAPSHOTS: dir } });
    assert.ok(run.status === 0 || run.status === 3, `native run: ${run.stderr}`);
    const last = readdirSync(dir).filter(f => f.endsWith(".png")).sort(byNumber).at(-1);
    return pngjs.PNG.sync.read(readFileSync(join(dir, last)));
}
// Snapshot names in the order of their numbers, which pass 9999.
const byNumber = (a, b) => parseInt(a) - parseInt(b);

// Desktops have a mouse and one CSS pixel a device pixel; phones and tablets touch.
const desktop = { viewport: { width: 1400, height: 1000 } };
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const tablet = { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const turned = device => ({ ...device, viewport: { width: device.viewport.height, height: device.viewport.width } });
const sized = (width, height) => ({ viewport: { width, height } });

// A page of its own browser context, once the program waits for its first key; `init` runs
// in it before the page's own script.
async function open(device, query = "", init = null) {
    const context = await browser.newContext({ ...device, acceptDownloads: true });
    if (init) await context.addInitScript(init);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", error => errors.push(error));
    await page.goto(origin + query);
    await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
    page.done = async () => {
        await context.close();
        assert.deepEqual(errors, [], "errors on the page");
    };
    return page;
}

async function dataUrlImage(page, canvas) {
    const url = await page.evaluate(canvas, null);
    return pngjs.PNG.sync.read(Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
}
// The screen at its own size, as the page has it from the program, and the canvas shown.
const screenImage = page => dataUrlImage(page, () => Module.screenPixels.toDataURL("image/png"));
const shownImage = page => dataUrlImage(page, () => document.getElementById("screen").toDataURL("image/png"));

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

function keep(image, what) {
    const kept = join(tmpdir(), `dravenok-web-${what.replace(/\W+/g, "-").replace(/^-|-$/g, "")}.png`);
    writeFileSync(kept, pngjs.PNG.sync.write(image));
    return kept;
}

// Waits (a few seconds at most) for the screen to be `expected`; on a mismatch keeps the
// page's picture for a look, and says where.
async function expectScreen(page, expected, what) {
    let actual, diff;
    for (const deadline = Date.now() + 5000; Date.now() < deadline; await page.waitForTimeout(50)) {
        actual = await screenImage(page);
        diff = difference(actual, expected);
        if (!diff) return;
    }
    assert.fail(`${what}: ${diff}; the page showed ${keep(actual, what)}`);
}

// The shown canvas against the screen it shows: a device pixel is the colour of the screen
// pixel under its centre or, at an edge, a mix of the colours around that one; and an edge
// blurs into one device pixel at most, so there are no more mixed pixels than edges crossed.
function checkSharp(shown, screen, what) {
    const colour = (image, x, y) => image.data.readUInt32BE(4 * (y * image.width + x));
    const column = x => Math.floor((x + 0.5) * screen.width / shown.width);
    const row = y => Math.floor((y + 0.5) * screen.height / shown.height);
    let mixed = 0, edges = 0;
    for (let y = 0; y < shown.height; ++y)
        for (let x = 0; x < shown.width; ++x) {
            const p = column(x), q = row(y), got = colour(shown, x, y), own = colour(screen, p, q);
            if (x > 0 && colour(screen, column(x - 1), q) !== own) ++edges;
            if (y > 0 && colour(screen, p, row(y - 1)) !== own) ++edges;
            if (got === own) continue;
            ++mixed;
            for (let shift = 8; shift < 32; shift += 8) {
                const around = [];
                for (let dq = -1; dq <= 1; ++dq)
                    for (let dp = -1; dp <= 1; ++dp) {
                        const c = colour(screen, Math.min(Math.max(p + dp, 0), screen.width - 1),
                                         Math.min(Math.max(q + dq, 0), screen.height - 1));
                        around.push(c >>> shift & 255);
                    }
                const channel = got >>> shift & 255;
                assert.ok(channel >= Math.min(...around) && channel <= Math.max(...around),
                          `${what}: device pixel (${x}, ${y}) is no mix of the screen's colours around (${p}, ${q})`);
            }
        }
    assert.ok(mixed <= edges, `${what}: ${mixed} mixed device pixels for ${edges} edges`);
}

// The canvas shown is sharp, and the browser puts it on the page as it is, not resampled.
async function checkShown(page, screen, what) {
    const shown = await shownImage(page);
    checkSharp(shown, screen, what);
    const box = await page.locator("#screen").boundingBox();
    const onPage = pngjs.PNG.sync.read(await page.screenshot({ clip: box, scale: "device" }));
    const diff = difference(onPage, shown);
    assert.ok(!diff, `${what}: the page shows the canvas resampled: ${diff}`);
}

// Where the screen and the controls are, in CSS pixels, once the page has drawn the next frame.
async function measure(page) {
    await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    return page.evaluate(() => {
        const box = e => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
        const visible = e => e.getClientRects().length > 0;
        const screen = document.getElementById("screen");
        const root = document.documentElement;
        return {
            viewport: { w: innerWidth, h: innerHeight },
            scroll: { w: root.scrollWidth, h: root.scrollHeight },
            screen: box(screen),
            pixels: { w: screen.width, h: screen.height, ratio: devicePixelRatio },
            keys: [...document.querySelectorAll("#keys button")].filter(visible).map(box),
            controls: ["bar", "keys", "legend"].map(id => document.getElementById(id)).filter(visible).map(box),
            head: box(document.getElementById("head")),
            panel: box(document.getElementById("panel")),
            scrolled: document.getElementById("panel").scrollTop > 0,
            way: document.getElementById("layout").className,
        };
    });
}

const inside = (r, area) => r.x >= area.x - 0.5 && r.y >= area.y - 0.5 && r.x + r.w <= area.x + area.w + 0.5 && r.y + r.h <= area.y + area.h + 0.5;
const overlap = (a, b) => a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;

// The screen is a 4:3 canvas whose CSS box is its device pixels, on the page beside the
// heading and the controls, inside the viewport with every on-screen key (44x44 at least,
// unless the panel is scrolled to an open legend), and nothing scrolls; on a desktop it takes
// 95 % of the largest 4:3 area beside the heading and the controls at least.
async function checkLayout(page, what, { fills = false } = {}) {
    const m = await measure(page);
    const view = { x: 0, y: 0, w: m.viewport.w, h: m.viewport.h };
    assert.ok(m.scroll.w <= view.w && m.scroll.h <= view.h, `${what}: the page scrolls (${JSON.stringify(m.scroll)})`);
    assert.ok(inside(m.screen, view), `${what}: the screen ${JSON.stringify(m.screen)} leaves the viewport`);
    assert.ok(Math.abs(m.screen.w / m.screen.h / (4 / 3) - 1) < 0.01, `${what}: the screen is ${m.screen.w}x${m.screen.h}`);
    assert.ok(Math.abs(m.screen.w * m.pixels.ratio - m.pixels.w) < 0.5 && Math.abs(m.screen.h * m.pixels.ratio - m.pixels.h) < 0.5,
              `${what}: a canvas of ${m.pixels.w}x${m.pixels.h} shown at ${m.screen.w}x${m.screen.h} CSS pixels`);
    for (const key of m.keys) {
        assert.ok(m.scrolled || (inside(key, view) && inside(key, m.panel)), `${what}: a key ${JSON.stringify(key)} is out of sight`);
        assert.ok(key.w >= 44 && key.h >= 44, `${what}: a key of ${key.w}x${key.h}`);
    }
    // Where the panel is scrolled, only what is in its visible part.
    const seen = c => !m.scrolled || overlap(c, m.panel);
    for (const control of [m.head, ...m.controls].filter(seen))
        assert.ok(!overlap(control, m.screen), `${what}: a control covers the screen`);
    if (fills) {
        const x0 = Math.min(...[m.head, ...m.controls].map(c => c.x)), x1 = Math.max(...[m.head, ...m.controls].map(c => c.x + c.w));
        const y0 = Math.min(...m.controls.map(c => c.y)), y1 = Math.max(...m.controls.map(c => Math.min(c.y + c.h, view.h)));
        const fit = (w, h) => Math.min(w, h * 4 / 3) ** 2 * 3 / 4;
        const best = Math.max(fit(view.w - (x1 - x0), view.h), fit(view.w, view.h - (y1 - y0) - m.head.h));
        const area = m.screen.w * m.screen.h;
        assert.ok(area >= 0.95 * best, `${what}: the screen has ${Math.round(area)} px², the room beside the controls ${Math.round(best)}`);
    }
    return m;
}

async function endNotice(page) {
    await page.locator("#end").waitFor({ state: "visible", timeout: 5000 });
    return {
        status: await page.locator("#end-status").textContent(),
        output: await page.locator("#end-output").textContent(),
    };
}

// A control by its name, or an on-screen key by its label, which its caption follows.
const key = (page, name) =>
    page.getByRole("button", { name: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\-]/g, "\\$&")}( |$)`) });

// Playwright types only the keys of the US layout; another character comes as the keydown
// event of a keyboard that has it.
async function press(page, name) {
    if (name.length === 1 && name > "~")
        await page.locator("#screen").dispatchEvent("keydown", { key: name, bubbles: true, cancelable: true });
    else
        await page.keyboard.press(name);
}

// Presses (or with `tap`, taps the on-screen keys of) `keys` ([key, the values the program
// gets], the last one ending it) and checks every screen and the end against the native run
// of the same values, then starts again.
async function checkSession(t, { device = desktop, query = "", env = {}, tap = false, keys }) {
    const snapshots = nativeSnapshots(keys.flatMap(([, values]) => values), env);
    const page = await open(device, query);
    try {
        await expectScreen(page, snapshots[0], "the first screen");
        let read = 0;
        for (const [i, [name, values]] of keys.entries()) {
            if (tap) await key(page, name).tap();
            else await press(page, name);
            read += values.length;
            if (i < keys.length - 1) await expectScreen(page, snapshots[read], `after ${name} (key ${i + 1})`);
        }
        assert.equal(read, snapshots.length, "the native run waited for a key after the last one");
        assert.equal((await endNotice(page)).status, "The program has ended.");
        await (tap ? page.locator("#again").tap() : page.locator("#again").click());
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        await expectScreen(page, snapshots[0], "the first screen after starting again");
    } finally {
        await page.done();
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
            ["4", [52]], ["Control+KeyI", [9]],  // Tab's value, a blank: ends the first angle, skipped before the second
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

// The link to the picture, copied after keys typed on a page opened with settings, opens a
// fresh page on the screen of the native run with the same options and key values, and the
// keys typed there come after the link's.
const clipboard = { ...desktop, permissions: ["clipboard-read", "clipboard-write"] };

async function copiedLink(page) {
    await key(page, "Copy link").click();
    await key(page, "Link copied").waitFor();
    return page.evaluate(() => navigator.clipboard.readText());
}

test("Copy link: the link to the picture opens the same screen", async () => {
    const typed = [
        enter, ["z", [122]], ["w", [119]], ["v", [118]], ["ArrowUp", [0, 72]], ["p", [112]],
        ["i", [105]], ["6", [54]], ["0", [48]], enter, ["1", [49]], ["é", [130]],  // alfa 60, beta 1
        enter, ["x", [120]],
    ];
    const values = typed.flatMap(([, v]) => v);
    const snapshots = nativeSnapshots([...values, 122], {}, ["--alfa=45", "--beta=20", "--zvetseni=1.5"]);
    const query = "?alfa=45&beta=20&zvetseni=1.5";
    const keys = "keys=%0Dzwv%00Hpi60%0D1%82%0Dx";
    let page = await open(clipboard, query);
    try {
        await expectScreen(page, snapshots[0], "the first screen of the link's settings");
        for (const [name] of typed) await press(page, name);
        await expectScreen(page, snapshots[values.length], "after the keys typed");
        assert.equal(await copiedLink(page), `${origin}${query}&${keys}`);
    } finally {
        await page.done();
    }
    page = await open(clipboard, `${query}&${keys}`);
    try {
        await expectScreen(page, snapshots[values.length], "the link opened afresh");
        await page.keyboard.press("z");
        await expectScreen(page, snapshots[values.length + 1], "a key typed after the link's");
        assert.equal(await copiedLink(page), `${origin}${query}&${keys}z`);
    } finally {
        await page.done();
    }
});

// ?lang=en: the English help screen and hint, pixel for pixel the native --lang=en run's; its
// English and Czech control opens the same run again in the other language, at the same screen.
test("the help screen in English: ?lang=en and the page's language control", async () => {
    const en = nativeSnapshots([13, 122], {}, ["--lang=en"]), cs = nativeSnapshots([13, 122]);
    let page = await open(desktop, "?lang=en");
    try {
        await expectScreen(page, en[0], "?lang=en, the help screen");
        await page.keyboard.press("Enter");
        await page.keyboard.press("z");
        await expectScreen(page, en[2], "?lang=en, the picture after z");
        await page.getByRole("link", { name: "Czech" }).click();
        await page.waitForURL(url => !url.search.includes("lang"));
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        assert.equal(new URL(page.url()).search, "?keys=%0Dz");
        await expectScreen(page, cs[2], "Czech, the same keys");
        await page.getByRole("link", { name: "English" }).click();
        await page.waitForURL(url => url.search.includes("lang=en"));
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        assert.equal(new URL(page.url()).search, "?lang=en&keys=%0Dz");
        await expectScreen(page, en[2], "English again, the same keys");
    } finally {
        await page.done();
    }
    page = await open(desktop, "?lang=de");
    try {
        await expectScreen(page, cs[0], "?lang=de, the Czech help screen");
        await page.getByText("The link's lang=de is ignored").waitFor();
    } finally {
        await page.done();
    }
});

// A session of 20,000 keys held down (runs of turns, moves and cursor ups) as an old link
// writes it, a byte a key (40,000 characters, which the server takes): it opens on the native
// run's screen, its Copy link writes the runs compactly, under 8,000 characters, and that link
// opens the same screen. A session without runs is offered as a file, which the page opens.
test("long sessions: an old link of 20,000 keys, its compact copy, and a file past 8,000 characters", async () => {
    const held = [[13, 1], [122, 4000], [119, 3000], [0, 72, 2500], [118, 30], [120, 5000], [98, 30], [121, 5439]];
    const values = held.flatMap(([...run]) => { const n = run.pop(); return Array.from({ length: n }, () => run).flat(); });
    assert.equal(held.reduce((sum, run) => sum + run.at(-1), 0), 20000);
    const oldForm = "?keys=" + values.map(v => v === 0 ? "%00" : v === 13 ? "%0D" : String.fromCharCode(v)).join("");
    const last = nativeLast(values);
    let page = await open(clipboard, oldForm);
    let compact;
    try {
        await expectScreen(page, last, "the old link of 20,000 keys");
        compact = await copiedLink(page);
        assert.ok(compact.length < 8000, `the copied link has ${compact.length} characters`);
        assert.match(compact, /^[^?]*\?keys=%0Dz\*4000w\*3000\(%00H\)\*2500v\*30x\*5000b\*30y\*5439$/);
    } finally {
        await page.done();
    }
    page = await open(clipboard, compact.slice(origin.length));
    try {
        await expectScreen(page, last, "the compact link");
    } finally {
        await page.done();
    }

    // Hand-written runs: a digit after a count is written %3X, a run too short to save is not a run,
    // a bare ( with no ) is its own key.
    const small = [13, ...Array(5).fill(122), 53, 0, 72, 0, 72, 0, 72, 120, 120, 40];
    page = await open(clipboard, "?keys=%0Dz*5%35(%00H)*3x*2(");
    try {
        await expectScreen(page, nativeLast(small), "a hand-written compact link");
        assert.equal(await copiedLink(page), `${origin}?keys=%0Dz*5%35(%00H)*3xx%28`);
    } finally {
        await page.done();
    }

    // Keys that repeat nothing: 9,000 of them make a link past 8,000 characters.
    const cycle = [122, 120, 121, 119, 115, 104, 110, 113, 97];
    const mixed = [13, ...Array.from({ length: 9000 }, (_, i) => cycle[(i * 7 + (i >> 3)) % cycle.length])];
    const mixedLast = nativeLast(mixed, ["--alfa=40"]);
    page = await open(clipboard, "?alfa=40&keys=" + mixed.map(v => v === 13 ? "%0D" : String.fromCharCode(v)).join(""));
    let saved;
    try {
        await expectScreen(page, mixedLast, "the link of 9,000 keys");
        await key(page, "Copy link").click();
        const offer = page.locator("#long-link");
        await offer.waitFor();
        assert.match(await offer.textContent(), /link would be 9,0\d\d characters, more than a link is sure to keep \(8,000\)/);
        const [download] = await Promise.all([page.waitForEvent("download"), key(page, "Save the link as a file").click()]);
        assert.equal(download.suggestedFilename(), "dravenok-link.txt");
        saved = join(scratch, "link.txt");
        await download.saveAs(saved);
        await page.keyboard.press("z");
        await offer.waitFor({ state: "hidden" });
    } finally {
        await page.done();
    }
    page = await open(desktop);
    try {
        await page.evaluate(() => { document.getElementById("legend").open = true; });
        const [chooser] = await Promise.all([page.waitForEvent("filechooser"), key(page, "Open a saved link").click()]);
        await chooser.setFiles(saved);
        await page.waitForURL(/#link-file$/);
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        await expectScreen(page, mixedLast, "the saved link opened");
        await page.reload();
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        await expectScreen(page, mixedLast, "the saved link reloaded");
    } finally {
        await page.done();
    }
});

// A parameter given twice: a notice names it, the first value is taken.
test("a link's parameter given twice: a notice naming it, the first value taken", async () => {
    const snapshots = nativeSnapshots([13, 122], {}, ["--alfa=40"]);
    const page = await open(desktop, "?alfa=40&keys=%0Dz&alfa=50&keys=x&beta=30");
    try {
        await expectScreen(page, snapshots[2], "the first values");
        const text = await page.locator("#notice").textContent();
        assert.match(text, /The link gives `alfa` 2 times: the first is taken\./);
        assert.match(text, /The link gives `keys` 2 times: the first is taken\./);
        assert.ok(!text.includes("`beta`"), `the notice names beta, given once: ${text}`);
    } finally {
        await page.done();
    }
});

// A small phone, where the on-screen keys would leave the screen a few pixels: the screen takes
// the viewport's whole width, and the panel under it scrolls.
test("a small phone, 240x320: the screen as wide as the viewport", async () => {
    for (const device of [phoneAt(240, 320)]) {
        const page = await open(device);
        try {
            for (const state of ["help screen", "picture"]) {
                if (state === "picture") {
                    await key(page, "Enter").tap();
                    await page.waitForFunction(() => Module.screenPixels.height === 480);
                }
                const m = await measure(page);
                const what = `${device.viewport.width}x${device.viewport.height}, ${state}`;
                assert.ok(m.screen.w >= m.viewport.w - 1, `${what}: the screen is ${m.screen.w}x${m.screen.h}`);
                assert.ok(m.screen.y + m.screen.h <= m.viewport.h && m.panel.h >= 36, `${what}: no room for the panel (${m.panel.h} px)`);
            }
        } finally {
            await page.done();
        }
    }
});

// Where the clipboard is refused, the link is shown in a field whose keys are its own; the
// adapter stays in the link.
test("Copy link without a clipboard: the link in a field to copy", async () => {
    const snapshots = nativeSnapshots([13, 122, 119], { DRAVENOK_ADAPTER: "ega" });
    const page = await open(desktop, "?adapter=ega", () => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
    });
    try {
        await page.keyboard.press("Enter");
        await page.keyboard.press("z");
        await key(page, "Copy link").click();
        const field = page.locator("#link");
        await field.waitFor();
        assert.equal(await field.inputValue(), `${origin}?adapter=ega&keys=%0Dz`);
        assert.ok(await field.evaluate(e => e === document.activeElement && e.selectionEnd - e.selectionStart === e.value.length),
                  "the link is not selected in its field");
        await page.keyboard.press("Control+c");
        await page.keyboard.press("x");
        await expectScreen(page, snapshots[2], "keys typed into the link's field");
        await page.mouse.click(5, 5);
        await page.keyboard.press("w");
        await expectScreen(page, snapshots[3], "a key typed after leaving the field");
        await field.waitFor({ state: "hidden" });
    } finally {
        await page.done();
    }
});

// A value its field would not take (letters, two points, a blank before it, a NUL inside) is
// ignored, said so on the page at once, and left out of the copied link.
test("the link's values the help screen would not take: a notice, and the program's own", async () => {
    const snapshots = nativeSnapshots([13], {}, ["--beta=20"]);
    const page = await open(clipboard, "?alfa=abc&beta=20&otoceni=%201&posunuti=4%00&zvetseni=1.2.3");
    try {
        await expectScreen(page, snapshots[0], "the first screen");
        const notice = page.locator("#notice");
        assert.ok(await notice.isVisible(), "no notice while the program runs");
        const text = await notice.textContent();
        for (const refused of ["alfa=abc", "otoceni= 1", "posunuti=4", "zvetseni=1.2.3"])
            assert.ok(text.includes(`The link's ${refused}`), `the notice does not name ${refused}: ${text}`);
        assert.ok(!text.includes("beta"), `the notice names beta=20, which is taken: ${text}`);
        await checkLayout(page, "with the notice");
        await page.keyboard.press("Enter");
        await expectScreen(page, snapshots[1], "the picture of the default alfa");
        assert.equal(await copiedLink(page), `${origin}?beta=20&keys=%0D`);
    } finally {
        await page.done();
    }
});

test("the editors filled by taps on a phone's on-screen keys", t =>
    checkSession(t, {
        device: phone, tap: true,
        keys: [
            ["I", [105]], ["4", [52]], ["5", [53]], ["Enter", [13]], ["1", [49]], ["5", [53]], ["Enter", [13]],
            ["O", [111]], ["2", [50]], [".", [46]], ["5", [53]], ["Enter", [13]], ["-", [45]], ["3", [51]],
            ["Enter", [13]], ["1", [49]], ["e", [101]], ["1", [49]], ["Backspace", [8]],
            ["Enter", [13]], ["X", [120]], ["Q", [113]], ["Esc", [27]],
        ],
    }));

// What the page says of a link that is not quite right, naming the link's parameter: an
// adapter that is none is ignored, a parameter that is no setting is named, and adapter=none
// says what the screen shows, before and after Enter.
test("the link's odd settings: an adapter that is none, a misspelt name, adapter=none", async () => {
    const [first] = nativeSnapshots([]);
    let page = await open(clipboard, "?adapter=cga&alpha=40&beta=20");
    try {
        const text = await page.locator("#notice").textContent();
        assert.match(text, /The link's adapter=cga is ignored: the adapter is vga \(640x480, the default\), ega \(640x350\) or none \(the picture cannot start\)\./);
        assert.match(text, /The link's `alpha` is not a setting: adapter, lang, alfa, beta, otoceni, posunuti, zvetseni, keys\./);
        assert.ok(!/DRAVENOK_|beta=/.test(text), `the notice names a variable or a value taken: ${text}`);
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => Module.screenPixels.height === 480);  // VGA, the default
        assert.equal(await copiedLink(page), `${origin}?beta=20&keys=%0D`);
    } finally {
        await page.done();
    }
    page = await open(desktop, "?adapter=none");
    try {
        await expectScreen(page, first, "the help screen without an adapter");
        assert.match(await page.locator("#notice").textContent(), /adapter=none is a PC without a graphics adapter: the help screen works/);
        await page.keyboard.press("Enter");
        const end = await endNotice(page);
        assert.match(end.status, /^The program has ended with status 255\. The link's adapter=none gives it no graphics adapter, so the picture could not start/);
        const native = spawnSync(join(nativeBuild, "dravenok"), { input: "\r", env: { ...process.env, DRAVENOK_HOST: "headless", DRAVENOK_ADAPTER: "none" } });
        assert.equal(end.output.trim(), native.stdout.toString().trim());
        assert.ok(await page.locator("#again").isVisible(), "no way to start again");
    } finally {
        await page.done();
    }
});

// Opened from the file system the page starts nothing and says how to serve it.
test("file://: the page says it must be served", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", error => errors.push(error));
    try {
        await page.goto("file://" + join(site, "index.html"));
        const notice = page.locator("#notice");
        await notice.waitFor();
        assert.match(await notice.textContent(), /must be served.*make serve-web.*node web\/serve\.mjs build-web/s);
        assert.deepEqual(errors, []);
    } finally {
        await context.close();
    }
});

// Every key the program reads is on the screen, named by its label, and a tap on it is the
// keydown that key gives on a (US) keyboard without Shift, so it takes the keyboard's way in.
test("the on-screen keys: the program's keys, each the keydown of that key on a keyboard", async () => {
    const places = {
        ..."XYZWSHNQAVBPIO".split("").reduce((all, c) => ({ ...all, [c]: "Key" + c }), {}),
        ..."0123456789".split("").reduce((all, d) => ({ ...all, [d]: "Digit" + d }), {}),
        "-": "Minus", ".": "Period", e: "KeyE", Enter: "Enter", Esc: "Escape", Backspace: "Backspace",
    };
    const page = await open(phone);
    try {
        const labels = await page.locator("#keys button").evaluateAll(keys => keys.map(k => k.firstChild.textContent));
        assert.deepEqual([...labels].sort(), Object.keys(places).sort());
        // The events are recorded and kept from the program.
        await page.evaluate(() => {
            window.seen = [];
            addEventListener("keydown", e => {
                window.seen.push(["key", "code", "shiftKey", "ctrlKey", "altKey", "metaKey", "repeat"].map(p => e[p]));
                e.stopImmediatePropagation();
            }, true);
        });
        for (const label of labels) {
            await key(page, label).tap();
            await page.keyboard.press(places[label]);
            const [tapped, typed] = await page.evaluate(() => window.seen.splice(0));
            assert.deepEqual(tapped, typed, `the on-screen ${label}`);
        }
    } finally {
        await page.done();
    }
});

// A phone and a tablet, each upright and turned: the layout in every mode, and the taps of
// Enter and X give the native picture of "\rx", shown sharp at the device's pixels.
test("phones and tablets: screen and keys in sight, 4:3 in every mode, taps as keys", async t => {
    const vga = nativeSnapshots([13, 120]), ega = nativeSnapshots([13], { DRAVENOK_ADAPTER: "ega" });
    for (const [name, device] of [["phone", phone], ["phone turned", turned(phone)], ["tablet", tablet], ["tablet turned", turned(tablet)]]) {
        let page = await open(device);
        try {
            const m = await checkLayout(page, `${name}, text`);
            assert.ok(m.keys.length >= 30, `${name}: ${m.keys.length} on-screen keys shown`);
            await key(page, "Enter").tap();
            await expectScreen(page, vga[1], `${name}, after Enter`);
            await checkLayout(page, `${name}, VGA`);
            await key(page, "X").tap();
            await expectScreen(page, vga[2], `${name}, after X`);
            if (device.deviceScaleFactor === 3) {
                await checkShown(page, vga[2], `${name}, after X`);
                // Turned while the program waits: laid out and drawn anew by the next frame.
                await page.setViewportSize({ width: device.viewport.height, height: device.viewport.width });
                await checkLayout(page, `${name}, turned while waiting`);
                await checkShown(page, vga[2], `${name}, turned while waiting`);
            }
            assert.equal(await page.evaluate(() => document.activeElement.tagName), "BODY", "a tapped key took the focus");
            t.diagnostic(`${name}: the screen ${m.screen.w}x${m.screen.h} CSS px at (${m.screen.x}, ${m.screen.y})`);
        } finally {
            await page.done();
        }
        page = await open(device, "?adapter=ega");
        try {
            await key(page, "Enter").tap();
            await expectScreen(page, ega[1], `${name}, EGA after Enter`);
            await checkLayout(page, `${name}, EGA`);
        } finally {
            await page.done();
        }
    }
});

test("the text screen shown sharp on a phone turned", async () => {
    const page = await open(turned(phone));
    try {
        const [first] = nativeSnapshots([]);
        await expectScreen(page, first, "the first screen");
        await checkShown(page, first, "the text screen");
    } finally {
        await page.done();
    }
});

test("desktop windows: the screen takes the 4:3 area beside the controls in every mode", async () => {
    for (const device of [sized(1920, 940), sized(1366, 768)]) {
        const what = `${device.viewport.width}x${device.viewport.height}`;
        let page = await open(device);
        try {
            const m = await checkLayout(page, `${what}, text`, { fills: true });
            assert.equal(m.keys.length, 0, `${what}: on-screen keys shown without a touch screen`);
            await page.keyboard.press("Enter");
            await page.waitForFunction(() => Module.screenPixels.height === 480);
            await checkLayout(page, `${what}, VGA`, { fills: true });
            await key(page, "Keys").click();
            await checkLayout(page, `${what}, VGA with the on-screen keys`, { fills: true });
        } finally {
            await page.done();
        }
        page = await open(device, "?adapter=ega");
        try {
            await page.keyboard.press("Enter");
            await page.waitForFunction(() => Module.screenPixels.height === 350);
            await checkLayout(page, `${what}, EGA`, { fills: true });
        } finally {
            await page.done();
        }
    }
});

// Every size visitors' screens have, upright and turned where they differ: phones and tablets
// touch (the on-screen keys shown), desktops do not. At each, on the help screen and the
// picture, the layout as checkLayout says; under the heading no gap above the screen; a
// phone's text 12 CSS px at least; and the legend, opened, in view: its summary and first
// paragraph inside the viewport and the panel's visible part.
const phoneAt = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const tabletAt = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
const both = ([w, h]) => [[w, h], [h, w]];
const everySize = [
    ...[[360, 640], [390, 844], [412, 915]].flatMap(both).map(([w, h]) => ["phone", phoneAt(w, h)]),
    ...[[768, 1024], [820, 1180]].flatMap(both).map(([w, h]) => ["tablet", tabletAt(w, h)]),
    ...[[1024, 768], [1280, 720], [1280, 800], [1366, 768], [1440, 900], [1536, 864], [1920, 1080], [2560, 1440]]
        .map(([w, h]) => ["desktop", sized(w, h)]),
];

async function checkLegendInView(page, what) {
    const m = await measure(page);
    const [summary, paragraph] = await page.evaluate(() => ["#legend > summary", "#legend > p"].map(selector => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { x: r.x, y: r.y, w: r.width, h: r.height };
    }));
    const view = { x: 0, y: 0, w: m.viewport.w, h: m.viewport.h };
    for (const [part, r] of [["summary", summary], ["first paragraph", paragraph]])
        assert.ok(inside(r, view) && inside(r, m.panel), `${what}: the open legend's ${part} ${JSON.stringify(r)} is out of sight`);
}

test("every size: screen, heading, controls, keys and the opened legend in sight", async t => {
    for (const [kind, device] of everySize) {
        const what = `${kind} ${device.viewport.width}x${device.viewport.height}`;
        const page = await open(device);
        try {
            const m = await checkLayout(page, `${what}, help screen`);
            assert.equal(m.keys.length > 0, kind !== "desktop", `${what}: ${m.keys.length} on-screen keys`);
            if (m.way === "column")
                assert.ok(m.screen.y - (m.head.y + m.head.h) < 4, `${what}: ${m.screen.y - m.head.y - m.head.h} px above the screen`);
            if (kind === "phone") {
                const small = await page.evaluate(() => [...document.querySelectorAll("body *")]
                    .filter(e => e.getClientRects().length && !e.closest("#mirror") &&
                                 [...e.childNodes].some(n => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
                    .map(e => [e.tagName + " " + e.textContent.trim().slice(0, 20), parseFloat(getComputedStyle(e).fontSize)])
                    .filter(([, size]) => size < 12));
                assert.deepEqual(small, [], `${what}: text under 12 CSS px`);
            }
            const open = async () => page.evaluate(() => document.getElementById("legend").open);
            if (!(await open())) await (device.hasTouch ? page.locator("summary").tap() : page.locator("summary").click());
            assert.ok(await open(), `${what}: the legend did not open`);
            await checkLayout(page, `${what}, the legend open`);
            await checkLegendInView(page, what);
            await (device.hasTouch ? page.locator("summary").tap() : page.locator("summary").click());
            await checkLayout(page, `${what}, the legend closed`);
            await page.keyboard.press("Enter");
            await page.waitForFunction(() => Module.screenPixels.height === 480);
            const picture = await checkLayout(page, `${what}, picture`);
            t.diagnostic(`${what}: ${picture.way}, the screen ${picture.screen.w}x${picture.screen.h} CSS px`);
        } finally {
            await page.done();
        }
    }
});

// Each on-screen key: its label, then a caption (but for the digits), the two its accessible
// name, and a tooltip; the editing keys only on the help screen.
test("the on-screen keys' captions, names and tooltips; the editing keys on the help screen only", async () => {
    const page = await open(phone);
    try {
        const keys = () => page.locator("#keys button").evaluateAll(keys => keys.map(k => ({
            label: k.firstChild.textContent, caption: k.querySelector("small")?.textContent ?? "",
            title: k.title, shown: k.getClientRects().length > 0, editing: k.classList.contains("editing"),
        })));
        for (const k of await keys()) {
            assert.ok(/^\d$/.test(k.label) || k.caption, `the key ${k.label} has no caption`);
            assert.ok(k.title.length > 10, `the key ${k.label} has no tooltip`);
            const name = k.caption ? `${k.label} ${k.caption}` : k.label;
            assert.equal(await page.getByRole("button", { name, exact: true }).count(), 1, `no button named "${name}"`);
            assert.ok(k.shown, `the key ${k.label} is hidden on the help screen`);
        }
        for (const name of ["X turn x", "W +x", "V bigger", "Enter draw", "Esc end"])
            assert.equal(await page.getByRole("button", { name, exact: true }).count(), 1, `no key "${name}"`);
        await key(page, "Enter").tap();
        await page.waitForFunction(() => Module.screenPixels.height === 480);
        for (const k of await keys()) assert.equal(k.shown, !k.editing, `the key ${k.label} over the picture`);
        await key(page, "P").tap();
        await page.waitForFunction(() => Module.screenPixels.height === 400);
        for (const k of await keys()) assert.ok(k.shown, `the key ${k.label} back on the help screen`);
    } finally {
        await page.done();
    }
});

// The heading, the version of the build, its Help, which opens the page's own help, and the
// legend's translation of the screen's Czech, which is the README's table.
test("what this is: the heading, the version, Help and the screen's Czech in English", async () => {
    const readme = readFileSync(join(root, "README.md"), "utf8");
    const table = readme.slice(readme.indexOf("## The help screen in English")).split("\n\n")[2]
        .split("\n").slice(2).map(line => line.split("|").slice(1, -1).map(cell => cell.trim()));
    assert.ok(table.length > 10, "the README's table was not found");
    const page = await open(desktop);
    try {
        assert.match(await page.locator("h1").textContent(), /^dravenok: a wireframe cube turned, moved and scaled in 3D/);
        const version = readFileSync(join(nativeBuild, "version.txt"), "utf8").trim();
        assert.ok((await page.locator("#about").textContent()).includes(`version ${version}`), "no version");
        await page.evaluate(() => { document.getElementById("legend").open = false; });
        await page.getByRole("link", { name: "Help" }).click();
        assert.ok(await page.locator("#legend").evaluate(e => e.open), "Help did not open the legend");
        await checkLegendInView(page, "after Help");
        const rows = await page.locator("#legend tr").evaluateAll(rows => rows.map(r => [...r.cells].map(c => c.textContent)));
        assert.deepEqual(rows, table);
    } finally {
        await page.done();
    }
});

// axe finds nothing on a phone and a desktop, on the help screen and on the picture.
test("axe: no violation on a phone and a desktop, help screen and picture", async () => {
    for (const [name, device] of [["phone", phone], ["desktop", sized(1280, 800)]]) {
        const page = await open(device);
        try {
            for (const state of ["help screen", "picture"]) {
                if (state === "picture") {
                    await page.keyboard.press("Enter");
                    await page.waitForFunction(() => Module.screenPixels.height === 480);
                }
                const { violations } = await new AxeBuilder({ page }).analyze();
                assert.deepEqual(violations.map(v => `${v.id}: ${v.nodes.map(n => n.target).join(", ")}`), [], `${name}, ${state}`);
            }
        } finally {
            await page.done();
        }
    }
});

// The native run's numbers for these key values: the JSON line of each key wait, every number
// kept as the text the writer wrote (a string), so that it is compared digit for digit.
function nativeNumbers(values) {
    const file = join(mkdtempSync(join(scratch, "numbers-")), "numbers.jsonl");
    const run = spawnSync(join(nativeBuild, "dravenok"), ["--numbers=" + file], {
        cwd: nativeBuild, input: Buffer.from(values), env: { ...process.env, DRAVENOK_HOST: "headless" },
    });
    assert.equal(run.status, 3, `native run: ${run.stderr}`);
    const numbersAsText = line => line.replace(/("(?:[^"\\]|\\.)*")|-?[0-9][0-9.eE+-]*/g, (m, text) => text ?? `"${m}"`);
    return readFileSync(file, "utf8").trim().split("\n").map(line => JSON.parse(numbersAsText(line)));
}

// The lines of the numbers' panel that hold the numbers of `n` (a line of the native run's
// file), as the panel writes them: the values, the step, its matrix in right-aligned columns
// (a scaling's factor as its float), the vertices with their screen points, the edges' drift
// (%+.2e) from the side 30 times `scale`, the product of the factors of the scalings so far.
function panelLines(n, scale) {
    const s = n.step, lines = [`Key wait ${n.wait}, ${n.screen === "picture" ? "picture" : "help screen"}`,
        `alfa ${n.alfa}  beta ${n.beta}`, `Jx ${n.Jx}  Jy ${n.Jy}  Jz ${n.Jz}`,
        `otoceni ${n.otoceni}  posunuti ${n.posunuti}  zvetseni ${n.zvetseni}`];
    if (s.transform === "rotation")
        lines.push(`Step ${s.count}, key ${s.key}`, `  rotation about ${s.osa} by ${s.uhel}`, `  uh ${s.uh}`, `  c  ${s.cos}`,
                   `  s  ${s.sin}`);
    if (s.transform === "scaling") lines.push(`Step ${s.count}, key ${s.key}`, `  scale by ${s.zvec}`);
    // A rotation's matrix names its cosine and sine where the matrix holds them; a scaling's
    // factor is its float.
    const named = e => s.transform === "rotation" ? (e === s.cos ? "c" : e === s.sin ? "s" : e === "-" + s.sin ? "-s" : e)
                     : s.transform === "scaling" && e !== "0" && e !== "1" ? s.zvec : e;
    const table = (rows, gap) => rows.map(row => row.map((c, j) => c.padStart(Math.max(...rows.map(r => r[j].length))))
                                                    .join(" ".repeat(gap)));
    for (const row of table(s.matrix.map(row => row.map(named)), 1)) lines.push(`  | ${row} |`);
    const vertices = [["#", "x", "y", "z", "screen"], ...n.vertices.map((v, i) => [String(i), ...v, n.projection.points[i].join(",")])];
    for (const row of table(vertices, 2)) lines.push(" " + row);
    const drift = d => {
        const [mantissa, exponent] = Number(d).toExponential(2).split("e");
        return (mantissa.startsWith("-") ? "" : "+") + mantissa + "e" + exponent[0] + exponent.slice(1).padStart(2, "0");
    };
    for (let i = 0; i < n.edges.length; i += 3)
        lines.push(n.edges.slice(i, i + 3).map(e => `${e.from}-${e.to} ${drift(Number(e.length) - 30 * scale)}`).join("  ").replace(/^/, " "));
    return lines;
}

// The product of the factors of the scalings in a native run's lines, each step once.
function scaleOf(lines) {
    const steps = new Map(lines.filter(n => n.step?.transform === "scaling" && n.step.applied).map(n => [n.step.count, n.step.zvec]));
    return [...steps.values()].reduce((product, zvec) => product * Math.fround(Number(zvec)), 1);
}

// The numbers' panel as the page shows it (a line a row, the matrix's rows as its cells
// between bars) and as Copy gives it.
async function shownNumbers(page) {
    const shown = await page.evaluate(() => [...document.getElementById("numbers-text").children].flatMap(part =>
        part.querySelector("table") ? [...part.querySelectorAll("tr")].map(row => [...row.cells].map(c => c.textContent))
                                    : [part.textContent]));
    await page.getByRole("button", { name: "Copy", exact: true }).click();
    await key(page, "Copied").waitFor();
    const copied = (await page.evaluate(() => navigator.clipboard.readText())).replace(/\n$/, "").split("\n");
    return { shown, copied };
}

// The Numbers panel on a phone and a desktop: the numbers of the native run with the same link
// and keys, shown and copied, updated by a key; the screen, its layout and axe as without it.
test("Numbers: the native run's numbers beside the screen, updated at each key, copied as text", async t => {
    const link = [13, ..."zwv"].map(k => typeof k === "number" ? k : k.charCodeAt(0)), typed = [120];
    for (const [name, device] of [["phone", phone], ["desktop", desktop]]) {
        const page = await open({ ...device, permissions: ["clipboard-read", "clipboard-write"] }, "?keys=%0Dzwv");
        try {
            const tap = device.hasTouch ? "tap" : "click";
            await key(page, "Numbers")[tap]();
            for (const [values, what] of [[link, "after the link"], [[...link, ...typed], "after x"]]) {
                if (values.length > link.length) await (device.hasTouch ? key(page, "X").tap() : page.keyboard.press("x"));
                const native = nativeNumbers(values), expected = native.at(-1);
                await page.getByText(`Key wait ${expected.wait}, picture`).waitFor();
                const { shown, copied } = await shownNumbers(page);
                for (const line of panelLines(expected, scaleOf(native)))
                    assert.ok(copied.includes(line), `${name}, ${what}: the copied numbers have no line "${line}":\n${copied.join("\n")}`);
                const matrixRow = /^ +\|(.*) \|$/;
                assert.deepEqual(shown, copied.map(line => matrixRow.test(line) ? line.match(matrixRow)[1].trim().split(/ +/) : line),
                                 `${name}, ${what}: the panel shows what Copy gives`);
                const snapshot = nativeSnapshots(values).at(-1);
                await expectScreen(page, snapshot, `${name}, ${what}, the numbers open`);
                await checkShown(page, snapshot, `${name}, ${what}, the numbers open`);
                await checkLayout(page, `${name}, ${what}, the numbers open`);
            }
            const box = await page.locator("#numbers").boundingBox();
            assert.ok(box.y < device.viewport.height - 100, `${name}: the numbers start at ${box.y}, out of sight`);
            const shot = join(tmpdir(), `dravenok-web-numbers-${name}.png`);
            await page.screenshot({ path: shot });
            t.diagnostic(`the page with its numbers open: ${shot}`);
            const { violations } = await new AxeBuilder({ page }).analyze();
            assert.deepEqual(violations.map(v => `${v.id}: ${v.nodes.map(n => n.target).join(", ")}`), [], `${name}, axe`);
        } finally {
            await page.done();
        }
    }
});

// The Numbers panel whole at every listed size: no part of it wider than its box (nothing
// scrolled or cut sideways), for a rotation's, a translation's and a scaling's matrix.
test("Numbers: every line and matrix whole at a phone's and the desktops' sizes", async () => {
    const sizes = [[390, 844], [1024, 768], [1280, 800], [1366, 768], [1920, 1080]];
    const links = ["?keys=%0Dzx", "?posunuti=-1e-9&keys=%0Dzxs", "?zvetseni=1e-5&keys=%0Dzxb"];
    for (const [width, height] of sizes)
        for (const link of links) {
            const page = await open(sized(width, height), link);
            try {
                await page.getByRole("button", { name: "Numbers", exact: true }).click();
                await page.getByText("Key wait", { exact: false }).first().waitFor();
                const wide = await page.evaluate(() => {
                    const box = document.getElementById("numbers"), right = box.getBoundingClientRect().right + 0.5;
                    const over = e => e.scrollWidth > e.clientWidth + 0.5;
                    return [box, document.getElementById("panel"), ...document.querySelectorAll("#numbers-text *")]
                        .filter(e => over(e) || (box.contains(e) && e !== box && e.getBoundingClientRect().right > right))
                        .map(e => `${e.id || e.tagName}: ${e.scrollWidth} in ${e.clientWidth}, "${e.textContent.slice(0, 60)}"`);
                });
                assert.deepEqual(wide, [], `${width}x${height}, ${link}`);
            } finally {
                await page.done();
            }
        }
});

// The 16 colours of the PC, 0 to 15, as the standard palette has them.
const standardPalette = ["000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA", "AA5500", "AAAAAA",
                         "555555", "5555FF", "55FF55", "55FFFF", "FF5555", "FF55FF", "FFFF55", "FFFFFF"];

// A page of the test's own, built by web/build.sh with tests/web/NAME.cpp in place of the
// program's entry and served: `use` gets a fresh desktop page and the page's address.
async function withTestPage(name, use) {
    const pages = mkdtempSync(join(scratch, `${name}-`));
    const build = spawnSync(join(root, "web/build.sh"), [nativeBuild, pages, `tests/web/${name}.cpp`], { encoding: "utf8" });
    assert.equal(build.status, 0, `building the ${name} page: ${build.stderr}`);
    const server = await serve(pages);
    const context = await browser.newContext(desktop);
    try {
        await use(await context.newPage(), `http://127.0.0.1:${server.address().port}/`);
    } finally {
        await context.close();
        server.close();
    }
}

// Every pixel value through the web host's conversion into the canvas: a page of the test's own
// (tests/web/colours.cpp, built by web/build.sh in place of the program's entry) shows the 16
// values as 16 stripes; each is read back from the page's canvas and the one shown.
test("the 16 colours through the web host, read back from the canvas as the standard palette", async () => {
    await withTestPage("colours", async (page, origin) => {
        await page.goto(origin);
        await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
        const hex = (image, x, y) => image.data.readUInt32BE(4 * (y * image.width + x)).toString(16).toUpperCase().padStart(8, "0");
        const screen = await screenImage(page), shown = await shownImage(page);
        assert.deepEqual([screen.width, screen.height], [640, 480]);
        for (const [what, image] of [["the page's canvas", screen], ["the canvas shown", shown]]) {
            const got = standardPalette.map((_, i) => hex(image, Math.floor((i * 40 + 20) * image.width / 640), image.height >> 1));
            assert.deepEqual(got, standardPalette.map(c => c + "FF"), what);
        }
    });
});

// The page has no files: a page of the test's own (tests/web/files.cpp, built in place of the
// program's entry) makes the program's calls on files, and each fails with ENOSYS, none with a
// descriptor or a success that Emscripten's stubs without a file system would give.
test("every call on a file fails on the page, with ENOSYS", async () => {
    await withTestPage("files", async (page, origin) => {
        const lines = [], errors = [];
        page.on("console", message => lines.push(message.text()));
        page.on("pageerror", error => errors.push(error.message));
        await page.goto(origin);
        await page.locator("#end").waitFor();
        assert.deepEqual(errors, []);
        assert.deepEqual(lines, ["open", "create", "fopen", "stat", "mkdir", "unlink", "readlink", "read"]
                                    .map(call => `${call} -1 52`).concat("done"));
    });
});

// The 25 rows of the native text snapshot at the end of these key values.
function nativeText(values) {
    const dir = mkdtempSync(join(scratch, "text-"));
    spawnSync(join(nativeBuild, "dravenok"), { cwd: nativeBuild, input: Buffer.from(values),
        env: { ...process.env, DRAVENOK_HOST: "headless", DRAVENOK_SNAPSHOTS: dir } });
    const last = readdirSync(dir).filter(f => f.endsWith(".txt")).sort(byNumber).at(-1);
    return readFileSync(join(dir, last), "utf8").split("\n").slice(1, 26);
}
const mirrorRows = page => page.locator("#mirror > div").allTextContents();

// The screen as text for a screen reader: the text screen's rows as the native snapshot has
// them, after a link's keys and after keys typed, and the picture's description.
test("the text screen mirrored as text, the picture described", async () => {
    for (const [link, values] of [["", []], ["?keys=i4", [105, 52]], ["?keys=o2%0D3", [111, 50, 13, 51]], ["?keys=%0Dzp", [13, 122, 112]]]) {
        const page = await open(desktop, link);
        try {
            assert.deepEqual(await mirrorRows(page), nativeText(values), `the mirror after ${link || "no keys"}`);
            assert.equal(await page.locator("#mirror").getAttribute("aria-live"), "polite");
            assert.match(await page.locator("#screen").getAttribute("aria-label"), /help and settings screen \(text, 80×25\)/);
        } finally {
            await page.done();
        }
    }
    const page = await open(desktop);
    try {
        await page.keyboard.press("i");
        await page.keyboard.press("7");
        await page.waitForFunction(() => document.querySelector("#mirror").textContent.includes("7"));
        assert.deepEqual(await mirrorRows(page), nativeText([105, 55]), "the mirror after keys typed");
        for (const name of ["Enter", "5", "Enter", "Enter"]) await page.keyboard.press(name);
        await page.waitForFunction(() => Module.screenPixels.height === 480);
        assert.deepEqual((await mirrorRows(page)).filter(row => row), [], "text left over the picture");
        assert.match(await page.locator("#screen").getAttribute("aria-label"), /picture \(VGA graphics, 640×480\).*cube/);
    } finally {
        await page.done();
    }
});

// From the keyboard alone: from a fresh page Tab reaches the first control, and the order runs
// from the top down; Enter and Space press a control, the other keys still reach the program,
// and Esc on a control gives the focus back to the screen, where the next Esc ends the program.
// At 1280x800 and on a small phone, with a picture of each kept.
test("the page from the keyboard alone: Tab from the top, Esc back to the screen", async () => {
    const snapshots = nativeSnapshots([13, 122, 27]);
    for (const device of [sized(1280, 800), phoneAt(240, 320)]) {
        const what = `${device.viewport.width}x${device.viewport.height}`;
        const page = await open(device);
        // The focused element and its top on the page, the panel's scrolling undone.
        const focused = () => page.evaluate(() => {
            const e = document.activeElement, panel = document.getElementById("panel");
            return { id: e.id || e.tagName, y: e.getBoundingClientRect().y + (panel.contains(e) ? panel.scrollTop : 0) };
        });
        try {
            await page.keyboard.press("Tab");
            assert.equal((await focused()).id, "help", `${what}: the first Tab`);
            mkdirSync(shots, { recursive: true });
            await page.screenshot({ path: join(shots, `after-tab-${what}.png`) });
            const order = [await focused()];
            for (let i = 0; i < 60 && order.at(-1).id !== "SUMMARY"; ++i) {
                await page.keyboard.press("Tab");
                order.push(await focused());
            }
            assert.deepEqual(order.slice(0, 3).map(f => f.id), ["help", "language", "show-keys"], what);
            assert.equal(order.at(-1).id, "SUMMARY", `${what}: Tab did not reach the legend`);
            for (let i = 1; i < order.length; ++i)
                assert.ok(order[i].y >= order[i - 1].y - 0.5, `${what}: Tab went up from ${order[i - 1].id} to ${order[i].id}`);
            await page.keyboard.press("Shift+Tab");
            assert.equal((await focused()).id, order.at(-2).id, `${what}: Shift+Tab`);
            await page.keyboard.press("Escape");
            assert.equal((await focused()).id, "screen", `${what}: Esc on a control`);
            assert.ok(await page.locator("#end").isHidden(), `${what}: Esc on a control ended the program`);
            await page.keyboard.press("Enter");
            await expectScreen(page, snapshots[1], `${what}: Enter with the screen focused`);
            await page.keyboard.press("Tab");
            await page.keyboard.press("z");
            await expectScreen(page, snapshots[2], `${what}: z with a control focused`);
            await page.keyboard.press("Enter");  // the control's
            await page.keyboard.press("Escape");
            assert.equal((await focused()).id, "screen", `${what}: Esc on the second control`);
            await expectScreen(page, snapshots[2], `${what}: Enter and Esc on a control, kept from the program`);
            await page.keyboard.press("Escape");
            assert.equal((await endNotice(page)).status, "The program has ended.", `${what}: Esc on the screen`);
        } finally {
            await page.done();
        }
    }
});

// A link of 15,000 keys: the page draws only at the end, giving the browser a turn every few
// milliseconds, so that no task is long and the first screen comes within a second.
test("a link of 15,000 keys: the last screen within a second, no long task", async t => {
    const cycle = "zxyvbwsqahn";
    const keys = "\r" + Array.from({ length: 14999 }, (_, i) => cycle[i % cycle.length]).join("");
    const dir = mkdtempSync(join(scratch, "long-"));
    spawnSync(join(nativeBuild, "dravenok"), { cwd: nativeBuild, input: keys,
        env: { ...process.env, DRAVENOK_HOST: "headless", DRAVENOK_SNAPSHOTS: dir } });
    const last = readdirSync(dir).filter(f => f.endsWith(".png")).sort(byNumber).at(-1);
    assert.equal(last, "15001.png");  // the first before any key
    const context = await browser.newContext(desktop);
    await context.addInitScript(() => {
        window.longest = 0;
        new PerformanceObserver(list => {
            for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
        }).observe({ type: "longtask", buffered: true });
    });
    const page = await context.newPage();
    try {
        await page.goto(origin + "?keys=%0D" + keys.slice(1));
        await page.waitForFunction(() => window.Module?.firstScreen !== undefined, null, { timeout: 20000 });
        await expectScreen(page, pngjs.PNG.sync.read(readFileSync(join(dir, last))), "the screen after 15,000 keys");
        const first = await page.evaluate(() => Module.firstScreen), longest = await page.evaluate(() => window.longest);
        t.diagnostic(`15,000 keys: the first screen ${Math.round(first)} ms after the page was opened, ` +
                     (longest ? `the longest task ${Math.round(longest)} ms` : "no task of 50 ms or more"));
        assert.ok(first <= 1000, `the first screen after ${first} ms`);
        assert.ok(longest < 100, `a task of ${longest} ms`);
    } finally {
        await context.close();
    }
});

// The changed rectangle drawn alone gives the very pixels a whole redraw does: the shown
// canvas after keys typed against a page opened on a link with those keys, which draws its
// first screen whole; at a size where the smooth step averages (under two device pixels a
// screen pixel), one where it does not, and a phone's.
test("only the changed part drawn, the same pixels as a whole redraw", async () => {
    for (const device of [sized(800, 600), sized(1400, 1000), phone]) {
        const what = `${device.viewport.width}x${device.viewport.height}`;
        let page = await open(device);
        let typed;
        try {
            for (const name of ["Enter", "z", "z", "y", "v", "w", "b"]) await press(page, name);
            await expectScreen(page, nativeSnapshots([13, 122, 122, 121, 118, 119, 98]).at(-1), `${what}: after the keys`);
            typed = await shownImage(page);
        } finally {
            await page.done();
        }
        page = await open(device, "?keys=%0Dzzyvwb");
        try {
            const diff = difference(await shownImage(page), typed);
            if (diff) assert.fail(`${what}: ${diff}; drawn by parts: ${keep(typed, what + " by parts")}`);
        } finally {
            await page.done();
        }
    }
});

// What a key costs the page's main thread, beside a bare page (printed; make bench has it too).
test("a key's main-thread task time beside a bare page", async t => {
    const cost = await keyCost(browser, origin);
    t.diagnostic(`a key: ${cost.page.toFixed(3)} ms of main-thread task time, a bare page putting the same ${cost.rectangle} ` +
                 `${cost.bare.toFixed(3)} ms (budget: ${(cost.page - cost.bare).toFixed(3)} ms more at most 0.5 ms, not asserted)`);
});

// Clicks on the page's margin, its panel and its controls leave the keyboard to the program;
// a control that has the focus keeps only Tab, Enter, Space and Esc.
test("keys reach the program wherever the page was clicked", async () => {
    const snapshots = nativeSnapshots([13, 120, 121, 122, 27]);
    const page = await open(sized(1920, 940));
    try {
        const screen = await page.locator("#screen").boundingBox();
        assert.ok(screen.x > 20, "no margin beside the screen");
        await page.mouse.click(screen.x / 2, 400);
        await page.keyboard.press("Enter");
        await expectScreen(page, snapshots[1], "Enter after a click on the margin");
        await page.locator("summary").click();
        await page.keyboard.press("x");
        await expectScreen(page, snapshots[2], "x after a click on the legend");
        await key(page, "Keys").click();
        await key(page, "Y").click();
        await expectScreen(page, snapshots[3], "a click on the on-screen Y");
        await page.keyboard.press("z");
        await expectScreen(page, snapshots[4], "z after a click on an on-screen key");
        await page.locator("summary").focus();
        const wasOpen = await page.locator("#legend").evaluate(e => e.open);
        await page.keyboard.press("Enter");
        assert.equal(await page.locator("#legend").evaluate(e => e.open), !wasOpen, "Enter on the focused legend");
        await expectScreen(page, snapshots[4], "Enter on the focused legend, not the program's");
        await page.keyboard.press("Escape");  // leaves the legend for the screen
        await page.keyboard.press("Escape");
        assert.equal((await endNotice(page)).status, "The program has ended.");
    } finally {
        await page.done();
    }
});

// Esc typed in full screen leaves it and never reaches the program; outside it, and from
// the on-screen key in it, Esc ends the program as ever.
test("full screen from its button and Alt+Enter, left by Esc", async () => {
    const snapshots = nativeSnapshots([13, 120, 121, 27]);
    const full = page => page.evaluate(() => !!document.fullscreenElement);
    let page = await open(sized(1366, 768));
    try {
        await key(page, "Full screen").click();
        await page.waitForFunction(() => document.fullscreenElement);
        await page.keyboard.press("Enter");
        await expectScreen(page, snapshots[1], "Enter in full screen");
        await key(page, "Leave full screen").click();
        await page.waitForFunction(() => !document.fullscreenElement);
        await page.keyboard.press("Alt+Enter");
        await page.waitForFunction(() => document.fullscreenElement);
        await page.keyboard.press("x");
        await expectScreen(page, snapshots[2], "x after Alt+Enter, which the program does not get");
        await checkLayout(page, "full screen", { fills: true });
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => !document.fullscreenElement);
        await page.keyboard.press("y");
        await expectScreen(page, snapshots[3], "y after the Esc that left full screen");
        assert.ok(await page.locator("#end").isHidden(), "the Esc that left full screen ended the program");
        await page.keyboard.press("Escape");
        assert.equal((await endNotice(page)).status, "The program has ended.");
    } finally {
        await page.done();
    }
    page = await open(sized(1366, 768));
    try {
        await page.keyboard.press("Alt+Enter");
        await page.waitForFunction(() => document.fullscreenElement);
        await key(page, "Keys").click();
        await key(page, "Esc").click();
        assert.equal((await endNotice(page)).status, "The program has ended.");
        assert.ok(await full(page), "the on-screen Esc left full screen");
    } finally {
        await page.done();
    }
});

// Whether `shot` is `screen` stretched by whole rows: each of its rows in order, repeated
// n or n + 1 times (any such choice, as rows alike can hide where a repeat went).
function wholeRows(shot, screen) {
    const rowOf = (image, y) => image.data.subarray(4 * image.width * y, 4 * image.width * (y + 1));
    const n = Math.floor(shot.height / screen.height);
    let reached = new Set([0]);  // the screenshot's rows that the screen's rows so far can make
    for (let y = 0; y < screen.height && reached.size; ++y) {
        const next = new Set();
        for (const start of reached)
            for (let count = 1, end = start; count <= n + 1 && end < shot.height && rowOf(shot, end).equals(rowOf(screen, y)); ++count)
                if (++end, count >= Math.max(n, 1)) next.add(end);
        reached = next;
    }
    return reached.has(shot.height);
}

// The screenshot of the text screen and of EGA's picture: 640x480 by whole rows.
test("the screenshot: the screen at 4:3 by whole rows", async () => {
    const [text, picture] = nativeSnapshots([13], { DRAVENOK_ADAPTER: "ega" });
    const page = await open(desktop, "?adapter=ega");
    try {
        for (const [expected, what] of [[text, "the text screen"], [picture, "EGA's picture"]]) {
            if (expected === picture) await page.keyboard.press("Enter");
            await expectScreen(page, expected, what);
            const [download] = await Promise.all([page.waitForEvent("download"), key(page, "Screenshot").click()]);
            assert.match(download.suggestedFilename(), /^dravenok-\d{14}\.png$/);
            const shot = pngjs.PNG.sync.read(readFileSync(await download.path()));
            assert.deepEqual([shot.width, shot.height], [640, 480], what);
            if (!wholeRows(shot, expected))
                assert.fail(`${what}: the screenshot ${keep(shot, what + " screenshot")} is not the screen by whole rows`);
        }
    } finally {
        await page.done();
    }
});

// The icon is the program's picture made small: its colours are the picture's, its
// background and the cube's.
test("the icon: /favicon.ico, cut from the program's picture", async () => {
    const response = await fetch(origin + "favicon.ico");
    assert.equal(response.status, 200);
    assert.equal(response.headers.get("content-type"), "image/x-icon");
    const ico = Buffer.from(await response.arrayBuffer());
    assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1], "an ICO header");
    const [, picture] = nativeSnapshots([13]);
    const colours = new Map();
    for (let i = 0; i < picture.data.length; i += 4) colours.set(picture.data.readUInt32BE(i), (colours.get(picture.data.readUInt32BE(i)) ?? 0) + 1);
    const background = [...colours].sort((a, b) => b[1] - a[1])[0][0];
    for (let i = 0; i < ico.readUInt16LE(4); ++i) {
        const entry = 6 + 16 * i, size = ico[entry];
        const image = pngjs.PNG.sync.read(ico.subarray(ico.readUInt32LE(entry + 12), ico.readUInt32LE(entry + 12) + ico.readUInt32LE(entry + 8)));
        assert.deepEqual([image.width, image.height], [size, size]);
        const used = new Set();
        for (let j = 0; j < image.data.length; j += 4) used.add(image.data.readUInt32BE(j));
        assert.ok([...used].every(c => colours.has(c)), `the ${size} px icon has colours of its own`);
        assert.ok(used.has(background) && used.size >= 2, `the ${size} px icon is not the picture's background and more`);
    }
    const page = await open(desktop);
    try {
        assert.equal(await page.evaluate(() => document.querySelector("link[rel=icon]").href), origin + "favicon.ico");
    } finally {
        await page.done();
    }
});

// The budgets, measured and printed: the files, the first screen, and what runs while the
// program waits for a key (no animation frames, no timers, next to no script time).
test("budgets: 300 KB served, 120 KB gzipped, first screen within 1 s, nothing running while waiting", async t => {
    const files = readdirSync(site).map(f => readFileSync(join(site, f)));
    const served = files.reduce((sum, f) => sum + f.length, 0);
    const gzipped = files.reduce((sum, f) => sum + gzipSync(f, { level: 9 }).length, 0);
    t.diagnostic(`the page's ${files.length} files: ${served} bytes served (budget ${300 * 1024}), ${gzipped} gzipped (budget ${120 * 1024})`);
    assert.ok(served <= 300 * 1024, `${served} bytes served`);
    assert.ok(gzipped <= 120 * 1024, `${gzipped} bytes gzipped`);

    const context = await browser.newContext(phone);
    await context.addInitScript(() => {
        window.calls = 0;
        for (const name of ["requestAnimationFrame", "setTimeout", "setInterval", "requestIdleCallback"]) {
            const original = window[name];
            if (original) window[name] = (...args) => (++window.calls, original.apply(window, args));
        }
    });
    const page = await context.newPage();
    try {
        await page.goto(origin);
        await page.waitForFunction(() => window.Module?.firstScreen !== undefined, null, { polling: 20 });
        const first = await page.evaluate(() => Module.firstScreen);
        t.diagnostic(`the first screen ${Math.round(first)} ms after the page was opened (budget 1000)`);
        assert.ok(first <= 1000, `the first screen after ${first} ms`);
        const cdp = await context.newCDPSession(page);
        await cdp.send("Performance.enable");
        const scriptTime = async () => (await cdp.send("Performance.getMetrics")).metrics.find(m => m.name === "ScriptDuration").value;
        for (const what of ["at the help screen", "at the picture"]) {
            if (what === "at the picture") await key(page, "Enter").tap();
            await page.waitForFunction(() => Module.wakeProgram);
            const calls = await page.evaluate(() => window.calls), before = await scriptTime();
            await new Promise(resolve => setTimeout(resolve, 1000));
            const idle = (await scriptTime()) - before, later = await page.evaluate(() => window.calls);
            t.diagnostic(`waiting 1 s ${what}: ${later - calls} timer or frame requests, ${(idle * 1000).toFixed(1)} ms of script`);
            assert.equal(later, calls, `timers or animation frames requested while waiting ${what}`);
            assert.ok(idle < 0.01, `${idle * 1000} ms of script while waiting ${what}`);
        }
    } finally {
        await context.close();
    }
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
    const page = await open(desktop);
    try {
        await expectScreen(page, snapshots[0], "the first screen");
        const record = key(page, "Record");
        await record.click();
        await key(page, "Stop").waitFor();
        for (const [i, [name]] of keys.entries()) {
            await press(page, name);
            await expectScreen(page, snapshots[i + 1], `after ${name} (key ${i + 1})`);
        }
        const [download] = await Promise.all([page.waitForEvent("download"), key(page, "Stop").click()]);
        assert.equal(download.suggestedFilename(), "dravenok.gif");
        const gif = readFileSync(await download.path());
        await record.waitFor();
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
            if (diff) assert.fail(`frame ${i + 1}: ${diff}; kept in ${keep(frame, `recorded frame ${i + 1}`)}`);
            assert.ok(duration >= 20000 && duration <= 5000000, `frame ${i + 1} lasts ${duration} us`);
        }
        await press(page, "Escape");
        assert.equal((await endNotice(page)).status, "The program has ended.");
    } finally {
        await page.done();
    }
});
