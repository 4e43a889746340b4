// Build tool for the README's picture of the web page: the built page in Debian's Chromium at
// 1280x800, opened on a link whose keys bring the program to a screen, captured once it waits
// for its next key. playwright-core is the web test's (npm ci in tests/web).
//   node tools/webshot.mjs SITE QUERY OUT.png
import { createRequire } from "node:module";
import { serve } from "../web/serve.mjs";

const [site, query, out] = process.argv.slice(2);
if (!out) throw new Error("usage: node tools/webshot.mjs SITE QUERY OUT.png");
const { chromium } = createRequire(new URL("../tests/web/package.json", import.meta.url))("playwright-core");

const server = await serve(site);
const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    chromiumSandbox: process.getuid?.() !== 0,  // its sandbox cannot start as root
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
});
try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
    // The link's keys are read before the program first sleeps in its key wait.
    await page.waitForFunction(() => window.Module?.wakeProgram, null, { polling: "raf" });
    await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: out });
} finally {
    await browser.close();
    server.close();
}
