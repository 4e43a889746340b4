// The page around the program, built into dravenok.js ahead of the program's own code: the
// screen laid out in the 4:3 of the PC's monitor beside the page's controls, the keys (from
// the whole page, and from the on-screen keys), full screen, the screenshot, the small font
// put into the program's file system before it starts, the settings and keys of the address
// (?adapter=ega&alfa=45&keys=%0Dz), the link to the picture shown, and the notice once the
// program has ended. Nothing here runs while the program waits for a key, unless the page is
// resized or a control is used.
(() => {
const $ = id => document.getElementById(id);
const stage = $("stage"), shown = $("screen"), panel = $("panel"), keys = $("keys");
const pixels = document.createElement("canvas");    // the screen at its own size, as the host puts it
const enlarged = document.createElement("canvas");  // that, a whole number of times larger
const output = [];  // what the program wrote on stdout and stderr, for the notice

// The address: ?adapter=, the help screen's first values and keys=, the key values the
// program reads before any typed key, a byte each: %XX is that byte, any other character its
// own code (no UTF-8 decoding, which would break the bytes from 128 on).
const query = new URLSearchParams(location.search);
const adapter = query.get("adapter");
function keysOfAddress() {
    const field = location.search.slice(1).split("&").find(part => part.startsWith("keys="));
    const values = [];
    for (let i = 5; field && i < field.length; ++i) {
        const hex = field.slice(i + 1, i + 3);
        if (field[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(hex)) {
            values.push(parseInt(hex, 16));
            i += 2;
        } else {
            values.push(field.charCodeAt(i));
        }
    }
    return Uint8Array.from(values);
}
const taken = [];  // "name=value" of each of the address's first values that the program took
const read = [];   // every key value the program has read since it started

// The screen's pixels, enlarged by the smallest whole factor that reaches the shown size
// (nearest neighbour), then shrunk to it in one smooth step: an edge blurs into one device
// pixel at most and every row of the screen gets the same height.
function present() {
    if (!pixels.width || !shown.width) return;
    const across = Math.ceil(shown.width / pixels.width), down = Math.ceil(shown.height / pixels.height);
    if (enlarged.width !== pixels.width * across || enlarged.height !== pixels.height * down) {
        enlarged.width = pixels.width * across;
        enlarged.height = pixels.height * down;
    }
    const big = enlarged.getContext("2d");
    big.imageSmoothingEnabled = false;
    big.drawImage(pixels, 0, 0, enlarged.width, enlarged.height);
    const out = shown.getContext("2d");
    out.imageSmoothingEnabled = true;
    // Below one device pixel per screen pixel the smooth step averages, so thin lines stay.
    out.imageSmoothingQuality = across === 1 || down === 1 ? "high" : "low";
    out.drawImage(enlarged, 0, 0, shown.width, shown.height);
}

// The largest 4:3 area of the stage, in whole device pixels (whole CSS pixels where the
// ratio is a whole number, so that the browser draws the canvas without resampling it).
function layOut() {
    const ratio = devicePixelRatio || 1, step = Number.isInteger(ratio) ? ratio : 1;
    const box = stage.getBoundingClientRect();
    const align = v => Math.ceil(v * ratio / step) * step;
    const left = align(box.left), top = align(box.top);
    const width = Math.floor(box.right * ratio) - left, height = Math.floor(box.bottom * ratio) - top;
    const unit = Math.max(step, Math.floor(Math.min(width / 4, height / 3) / step) * step);
    const w = 4 * unit, h = 3 * unit;
    const x = left + Math.floor((width - w) / 2 / step) * step, y = top + Math.floor((height - h) / 2 / step) * step;
    Object.assign(shown.style, {
        left: x / ratio - box.left + "px", top: y / ratio - box.top + "px",
        width: w / ratio + "px", height: h / ratio + "px",
    });
    if (shown.width !== w || shown.height !== h) {
        shown.width = w;
        shown.height = h;
        present();
    }
}

// The height of the panel down to the legend's summary, which stays in sight under the screen.
function measureEssentials() {
    const bottom = $("legend").firstElementChild.getBoundingClientRect().bottom;
    const height = bottom - panel.getBoundingClientRect().top + panel.scrollTop + parseFloat(getComputedStyle(panel).paddingBottom);
    document.body.style.setProperty("--essentials", height + "px");
}

// The controls beside the screen or under it, whichever leaves the screen larger.
function arrange() {
    let best = "", most = -1;
    for (const way of ["row", "column"]) {
        document.body.className = way;
        measureEssentials();
        const box = stage.getBoundingClientRect();
        const size = Math.min(box.width / 4, box.height / 3);
        if (size > most + 0.5) [best, most] = [way, size];
    }
    document.body.className = best;
    measureEssentials();
    layOut();
}

// Called by the web host with the screen's pixels (RGBA, width by height) whenever it shows
// the screen; x, y, w, h is what changed.
Module.showScreen = (data, width, height, x, y, w, h) => {
    if (pixels.width !== width || pixels.height !== height) {
        pixels.width = width;
        pixels.height = height;
    }
    pixels.getContext("2d").putImageData(new ImageData(data, width, height), 0, 0, x, y, w, h);
    present();
    if (Module.firstScreen === undefined) Module.firstScreen = performance.now();
};
Module.screenPixels = pixels;  // for the tests, which read the screen as the program gave it

// The on-screen keys: label, KeyboardEvent.key and .code, as a keyboard without Shift gives them.
const keyTable = [
    ..."XYZWSHNQAVBIOP".split("").map(c => [c, c.toLowerCase(), "Key" + c]),
    ["Enter", "Enter", "Enter", "wide"], ["Esc", "Escape", "Escape", "wide"],
    ..."1234567890".split("").map(d => [d, d, "Digit" + d, "editing"]),
    ["-", "-", "Minus", "editing"], [".", ".", "Period", "editing"], ["e", "e", "KeyE", "editing"],
    ["Backspace", "Backspace", "Backspace", "wide editing"],
];
for (const [label, key, code, kind] of keyTable) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    if (kind) button.className = kind;
    // A tap is the keydown a keyboard gives, so it takes the keyboard's way into the program.
    button.onclick = () => document.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
    keys.append(button);
}

function showKeys(on) {
    keys.hidden = !on;
    $("show-keys").setAttribute("aria-pressed", on);
    arrange();
}
let keysChosen = false;
$("show-keys").onclick = () => {
    keysChosen = true;
    showKeys(keys.hidden);
};
const touch = matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;
// A first touch on a screen that did not say it has one shows them too.
addEventListener("touchstart", () => { if (!keysChosen && keys.hidden) showKeys(true); }, { once: true, passive: true });

// The page's controls never take the focus from a click or a tap: the keyboard stays the program's.
panel.addEventListener("mousedown", e => { if (e.target.closest("button, summary")) e.preventDefault(); });

// (The page's script is minified by a tool that knows no optional chaining.)
const lock = navigator.keyboard && navigator.keyboard.lock ? navigator.keyboard : null;
function toggleFullScreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
        // In full screen Esc is the program's where the browser lets the page lock it;
        // holding it leaves full screen.
        document.documentElement.requestFullscreen()
            .then(() => lock && lock.lock(["Escape"]))
            .catch(() => {});
    }
}
$("full-screen").onclick = toggleFullScreen;
$("full-screen").hidden = !document.fullscreenEnabled;  // phones whose browser has none for a page
document.addEventListener("fullscreenchange", () => {
    const on = !!document.fullscreenElement;
    $("full-screen").textContent = on ? "Leave full screen" : "Full screen";
    if (!on && lock) lock.unlock();
});

// Every key typed on the page goes to the program (the web host listens on the document),
// except Alt+Enter, the page's full screen, the keys typed into the link's field, and Enter
// and Space on a control that has the focus (after Tab or from assistive technology), which
// are that control's.
addEventListener("keydown", e => {
    if (e.key === "Enter" && e.altKey && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.repeat) toggleFullScreen();
    } else if (e.target === linkField) {
        e.stopPropagation();
    } else if ((e.key === "Enter" || e.key === " ") && e.target.closest && e.target.closest("button, summary, a, input, select, textarea")) {
        e.stopPropagation();
    }
}, true);

// The screenshot: the screen in the monitor's 4:3 at its own width, rows repeated whole
// (640x400 and 640x350 become 640x480), as a PNG download.
let lastShot = "";
$("snap").onclick = () => {
    if (!pixels.width) return;
    const w = pixels.width, h = pixels.height, rows = w * 3 / 4;
    const from = pixels.getContext("2d").getImageData(0, 0, w, h).data;
    const shot = new ImageData(w, rows);
    for (let y = 0; y < rows; ++y) {
        const row = Math.floor(y * h / rows) * w * 4;  // the rule of the recordings too
        shot.data.set(from.subarray(row, row + w * 4), y * w * 4);
    }
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = rows;
    canvas.getContext("2d").putImageData(shot, 0, 0);
    canvas.toBlob(blob => {
        if (lastShot) URL.revokeObjectURL(lastShot);
        lastShot = URL.createObjectURL(blob);
        const link = document.createElement("a");
        link.href = lastShot;
        link.download = "dravenok-" + new Date().toISOString().slice(0, 19).replace(/\D/g, "") + ".png";
        link.click();
    }, "image/png");
};

// The program asks for the address's first values (src/app/entry_web.cpp); a value its
// field would not take is ignored, and said so here at once.
Module.linkValue = name => query.get(name);
Module.linkValueRead = (name, form) => {
    if (form === null) {
        taken.push(name + "=" + encodeURIComponent(query.get(name)));
        return;
    }
    const notice = $("notice");
    notice.textContent += (notice.textContent ? "\n" : "") +
        `The link's ${name}=${query.get(name)} is ignored: its field on the help screen takes ${form}.`;
    notice.hidden = false;
    arrange();
};
Module.linkKeys = keysOfAddress();

// The link to the picture shown: this page with the settings of this run and every key value
// the program has read, which the program, being deterministic, follows to the same screen.
function pictureLink() {
    const parts = [...(adapter === null ? [] : ["adapter=" + encodeURIComponent(adapter)]), ...taken];
    const byte = v => /[A-Za-z0-9._~-]/.test(String.fromCharCode(v)) ? String.fromCharCode(v)
                                                                    : "%" + v.toString(16).toUpperCase().padStart(2, "0");
    if (read.length) parts.push("keys=" + read.map(byte).join(""));
    return location.origin + location.pathname + (parts.length ? "?" + parts.join("&") : "");
}
// Where the clipboard is refused, the link is shown in a field to copy from; the keys typed
// there are the field's. The next key the program reads makes it, and "Link copied", stale.
const linkField = $("link");
$("copy-link").onclick = () => {
    const link = pictureLink();
    const show = () => {
        linkField.value = link;
        $("link-box").hidden = false;
        arrange();
        linkField.focus();
        linkField.select();
    };
    if (!navigator.clipboard || !navigator.clipboard.writeText) return show();
    navigator.clipboard.writeText(link).then(() => {
        $("copy-link").textContent = "Link copied";
        if (!$("link-box").hidden) {
            $("link-box").hidden = true;
            arrange();
        }
    }, show);
};
Module.keyRead = value => {
    read.push(value);
    $("copy-link").textContent = "Copy link";
    if (!$("link-box").hidden) {
        $("link-box").hidden = true;
        arrange();
    }
};

function showEnd(text) {
    $("end-status").textContent = text;
    $("end-output").textContent = output.join("\n");
    $("end").hidden = false;
    $("again").focus();
}

Module.noInitialRun = true;
Module.print = Module.printErr = line => {
    output.push(line);
    console.log(line);
};
Module.preRun = [() => {
    if (adapter !== null) ENV.DRAVENOK_ADAPTER = adapter;
    addRunDependency("small.fnt");
    fetch("small.fnt")
        .then(response => response.ok ? response.arrayBuffer() : Promise.reject(response.status))
        .then(data => FS.writeFile("small.fnt", new Uint8Array(data)))
        .catch(() => {})  // without its file the graphics layer draws the texts in its 8x8 font
        .finally(() => removeRunDependency("small.fnt"));
}];
// main runs through ccall because only ccall's promise still has its status after Asyncify
// has suspended it.
Module.onRuntimeInitialized = () => {
    ccall("main", "number", [], [], { async: true }).then(
        status => showEnd(status === 0 ? "The program has ended." : `The program has ended with status ${status}.`),
        error => showEnd("The program stopped: " + error));
};

// Record, a toggle: the program records the screen at its key waits until the next press,
// which hands the GIF over as a download. The press wakes the key wait, where the recorder runs.
$("record").onclick = () => {
    Module.recordAsked = true;
    const wake = Module.wakeProgram;
    Module.wakeProgram = null;
    if (wake) wake();
};
Module.showRecording = on => $("record").setAttribute("aria-pressed", on ? "true" : "false");

$("again").onclick = () => location.reload();

// Open where there is room for it beside the screen.
if (!touch && matchMedia("(min-aspect-ratio: 3/2) and (min-height: 600px)").matches) $("legend").open = true;
addEventListener("resize", arrange);
$("legend").addEventListener("toggle", () => {
    measureEssentials();
    layOut();
});
new ResizeObserver(layOut).observe(stage);
showKeys(touch);
})();
