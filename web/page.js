// The page around the program, built into dravenok.js ahead of the program's own code: the
// screen laid out in the 4:3 of the PC's monitor beside or under the side panels, its text for
// a screen reader, the keys (from the whole page, and from the on-screen keys), full screen,
// the screenshot, the settings and keys of the address (?adapter=ega&alfa=45&keys=%0Dz*3), the
// link to the picture (or, past 8,000 characters, a file holding it, which the page opens
// again), the program's numbers, and the notices. Nothing here runs while the program waits for
// a key, unless the page is resized or a control is used.
(() => {
const $ = id => document.getElementById(id);
const layout = $("layout"), stage = $("stage"), shown = $("screen"), panel = $("panel"), keys = $("keys");
const legend = $("legend"), numbers = $("numbers");
const pixels = document.createElement("canvas");    // the screen at its own size, as the host puts it
const enlarged = document.createElement("canvas");  // that, a whole number of times larger
const output = [];  // what the program wrote on stdout and stderr, for the notice

function say(text) {
    const notice = $("notice");
    notice.textContent += (notice.textContent ? "\n" : "") + text;
    notice.hidden = false;
}

// Opened from the file system the browser does not fetch the program: it is not started, and
// the page says how to serve it. Served, index.html has already asked for the program's
// compiled module (dravenokStart).
const start = window.dravenokStart;
if (!start) {
    say("This page must be served, not opened as a file: run `make serve-web` in the project's " +
        "folder (or `node web/serve.mjs build-web`), then open http://127.0.0.1:8000/.");
    Module.instantiateWasm = () => ({});  // never calls back, so nothing starts
} else {
    Module.instantiateWasm = (imports, done) => {
        start.module.then(module => WebAssembly.instantiate(module, imports).then(instance => done(instance, module)))
            .catch(error => showStop("the program's module did not load: " + error));
        return {};
    };
}

// The link: the address's, or one opened from a file (openLinkFile, below), which a reload
// of the page keeps. ?adapter=, the help screen's first values and keys=, the key values the
// program reads before any typed key. A parameter given twice is said, and its first value taken.
const fromFile = location.hash === "#link-file" ? sessionStorage.getItem("dravenok.link") : null;
if (location.hash === "#link-file" && fromFile === null)
    say("The link opened from a file is no longer kept here: open the file again.");
const search = fromFile ?? location.search;
const query = new URLSearchParams(search);
const settingNames = ["adapter", "lang", "alfa", "beta", "otoceni", "posunuti", "zvetseni", "keys"];
for (const name of new Set(query.keys())) {
    if (!settingNames.includes(name)) say(`The link's \`${name}\` is not a setting: ${settingNames.join(", ")}.`);
    const times = query.getAll(name).length;
    if (times > 1) say(`The link gives \`${name}\` ${times} times: the first is taken.`);
}

// keys=, a byte each: %XX is that byte, any other character its own code (no UTF-8 decoding,
// which would break the bytes from 128 on); and runs: a byte, or a group of them in brackets,
// followed by *N stands for N of it ("z*40" is 40 turns about z, "(%00H)*9" nine cursor ups).
// The keys ( ) and * themselves are %28, %29 and %2A, as the page has always written them.
const keyLimit = 1000000;
function keysOfLink() {
    const field = (search.slice(1).split("&").find(part => part.startsWith("keys=")) || "keys=").slice(5);
    const values = [], times = /\*(\d+)/y;
    let i = 0, cut = false;
    const byte = () => {
        const hex = field.slice(i + 1, i + 3);
        if (field[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(hex)) {
            i += 3;
            return parseInt(hex, 16);
        }
        return field.charCodeAt(i++);
    };
    while (i < field.length && !cut) {
        const unit = [], close = field[i] === "(" ? field.indexOf(")", i) : -1;
        if (close > 0) {
            for (++i; i < close;) unit.push(byte());
            i = close + 1;
        } else {
            unit.push(byte());
        }
        times.lastIndex = i;
        const run = times.exec(field);
        let n = 1;
        if (run) {
            n = Number(run[1]);
            i = times.lastIndex;
        }
        for (let k = 0; k < n && !cut; ++k) {
            if (values.length + unit.length > keyLimit) cut = true;
            else values.push(...unit);
        }
    }
    if (cut) say(`The link's keys= stand for more than ${keyLimit.toLocaleString("en")} keys: the first ${keyLimit.toLocaleString("en")} are read.`);
    return Uint8Array.from(values);
}

// keys= for these values as short as the runs make it: of the runs of a byte, or of a group of
// up to 4, the one that saves most where one saves anything. A digit just after a count is
// written %3X, so that it is not read as part of the count.
function keysText(values) {
    const byte = (v, afterCount) => /[A-Za-z0-9._~-]/.test(String.fromCharCode(v)) && !(afterCount && v >= 48 && v <= 57)
        ? String.fromCharCode(v) : "%" + v.toString(16).toUpperCase().padStart(2, "0");
    const same = (a, b, length) => { for (let k = 0; k < length; ++k) if (values[a + k] !== values[b + k]) return false; return true; };
    let text = "", counted = false;
    for (let i = 0; i < values.length;) {
        let best = null;
        for (let length = 1; length <= 4 && i + 2 * length <= values.length; ++length) {
            let n = 1;
            while (i + (n + 1) * length <= values.length && same(i, i + n * length, length)) ++n;
            if (n < 2) continue;
            let unit = "";
            for (let k = 0; k < length; ++k) unit += byte(values[i + k], counted && k === 0 && length === 1);
            const written = (length > 1 ? `(${unit})` : unit) + "*" + n;
            const saving = unit.length * n - written.length;
            if (saving > 0 && (!best || saving > best.saving)) best = { saving, written, span: length * n };
        }
        if (best) {
            text += best.written;
            counted = true;
            i += best.span;
        } else {
            text += byte(values[i++], counted);
            counted = false;
        }
    }
    return text;
}
const taken = [];  // "name=value" of each of the address's settings that the program took
const read = [];   // every key value the program has read since it started

// The screen's pixels, enlarged by the smallest whole factor that reaches the shown size
// (nearest neighbour), then shrunk to it in one smooth step: an edge blurs into one device
// pixel at most and every row of the screen gets the same height. Only the part of both that
// the changed rectangle x, y, w, h reaches is drawn again: the smooth step draws the whole
// enlarged picture clipped to it, so every pixel is the one a whole redraw gives.
// The shown canvas is desynchronized: where the browser composites without a GPU, a changed
// canvas otherwise costs a copy of all its pixels at every frame.
const out = shown.getContext("2d", { desynchronized: true });
let across = 1, down = 1;
function present(x = 0, y = 0, w = pixels.width, h = pixels.height) {
    if (!pixels.width || !shown.width || !w || !h) return;
    const big = enlarged.getContext("2d");
    big.imageSmoothingEnabled = false;
    big.drawImage(pixels, x, y, w, h, x * across, y * down, w * across, h * down);
    out.imageSmoothingEnabled = true;
    // Below one device pixel per screen pixel the smooth step averages, so thin lines stay.
    out.imageSmoothingQuality = across === 1 || down === 1 ? "high" : "low";
    // What a changed pixel reaches on the shown canvas: its place there and what the smoothing
    // mixes it into, a few screen pixels around it (more than the mipmaps of a screen shown at
    // a quarter of its size take).
    const sx = shown.width / pixels.width, sy = shown.height / pixels.height, margin = 4;
    const left = Math.max(0, Math.floor((x - margin) * sx)), top = Math.max(0, Math.floor((y - margin) * sy));
    const right = Math.min(shown.width, Math.ceil((x + w + margin) * sx));
    const bottom = Math.min(shown.height, Math.ceil((y + h + margin) * sy));
    out.save();
    out.beginPath();
    out.rect(left, top, right - left, bottom - top);
    out.clip();
    out.drawImage(enlarged, 0, 0, shown.width, shown.height);
    out.restore();
}

// The enlarged picture for the shown size, and all of the screen drawn on it.
function resize() {
    across = Math.ceil(shown.width / pixels.width);
    down = Math.ceil(shown.height / pixels.height);
    if (enlarged.width !== pixels.width * across || enlarged.height !== pixels.height * down) {
        enlarged.width = pixels.width * across;
        enlarged.height = pixels.height * down;
    }
    present();
}

// The largest 4:3 area of the stage, in whole device pixels (whole CSS pixels where the
// ratio is a whole number, so that the browser draws the canvas without resampling it).
function layOut() {
    const ratio = devicePixelRatio || 1, step = Number.isInteger(ratio) ? ratio : 1;
    const box = stage.getBoundingClientRect();
    const align = v => Math.round(v * ratio / step) * step;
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
        if (pixels.width) resize();
    }
}

// The room the open legend and the open numbers each keep in sight for their text, in CSS
// pixels: all of it where it is short, else a fifth of the window and 150 pixels at least.
function reading() {
    const room = text => Math.min(text, Math.max(150, innerHeight / 5));
    const gap = parseFloat(getComputedStyle(panel).rowGap);
    return (legend.open ? room(legend.offsetHeight - legend.firstElementChild.offsetHeight) : 0) +
           (numbers.hidden ? 0 : room(numbers.offsetHeight + gap));
}

// The height of the panel down to the legend's summary, and what it leaves under that, with
// the open numbers (above the summary) left out of the one and counted in the other: their
// reading room is kept as the legend's is.
function panelTop() {
    const summary = legend.firstElementChild.getBoundingClientRect(), box = panel.getBoundingClientRect();
    const style = getComputedStyle(panel), padding = parseFloat(style.paddingBottom);
    const skipped = numbers.hidden ? 0 : numbers.offsetHeight + parseFloat(style.rowGap);
    return { essentials: summary.bottom - box.top + panel.scrollTop + padding - skipped,
             below: box.bottom - padding - summary.bottom + skipped };
}

// The screen's size in that arrangement: under the screen, the screen gets what the panels
// leave (their controls, the legend's summary and, with `room`, the reading room), or with
// `room` "whole" the whole width, leaving the panel 40 pixels (a row of buttons) at least;
// beside it, an arrangement that leaves no reading room has none.
function fit(way, room) {
    layout.className = way;
    if (way === "column") {
        layout.style.removeProperty("--stage-height");
        const head = $("head").offsetHeight, full = innerWidth * 3 / 4;
        const height = room === "whole" ? Math.min(full, innerHeight - head - 40)
                                        : Math.min(full, innerHeight - head - panelTop().essentials - (room ? reading() : 0));
        layout.style.setProperty("--stage-height", Math.max(0, Math.floor(height)) + "px");
    }
    const box = stage.getBoundingClientRect();
    return way === "row" && room && panelTop().below < reading() ? 0 : Math.min(box.width / 4, box.height / 3);
}

// The panels beside the screen or under it, whichever leaves the screen larger. An open
// legend or open numbers keep their reading room in sight, unless that leaves the screen less
// than 60 % of its size: then the panel scrolls to them.
function arrange() {
    const best = room => {
        let way = "", most = -1;
        for (const w of ["row", "column"]) {
            const size = fit(w, room);
            if (size > most + 0.5) [way, most] = [w, size];
        }
        return { way, room, most };
    };
    const closed = best(false), open = legend.open || !numbers.hidden ? best(true) : closed;
    let chosen = open.most >= 0.6 * closed.most ? open : closed;
    // Where both would leave the screen less than half the window's width and half its height
    // (a small phone with its keys), it takes the whole width, and the panel under it scrolls.
    if (chosen.most * 4 < innerWidth / 2 && chosen.most * 3 < innerHeight / 2) chosen = { way: "column", room: "whole" };
    fit(chosen.way, chosen.room);
    layOut();
    arrangedOpen = legend.open;
}
let arrangedOpen = null;  // the legend's state the last arrangement was for

// An opened legend's top and reading room in sight, scrolling the panel where they are not.
function showLegend() {
    if (panelTop().below < reading()) panel.scrollTop += legend.getBoundingClientRect().top - panel.getBoundingClientRect().top;
}

// The screen's description, and its rows as text for a screen reader (the host hands them
// over in text mode, a line each); a row is written only when it changed, so that the live
// region says what changed.
const mirror = $("mirror");
const rows = Array.from({ length: 25 }, () => mirror.appendChild(document.createElement("div")));
let textMode = false;
function describe() {
    const mode = { 400: "text, 80×25", 480: "VGA graphics, 640×480", 350: "EGA graphics, 640×350" }[pixels.height];
    shown.setAttribute("aria-label", textMode
        ? `The help and settings screen (${mode}); its text follows.`
        : `The picture (${mode}): the x, y and z axes and the wireframe cube on them.`);
}
Module.showText = lines => lines.split("\n").forEach((line, i) => {
    if (rows[i] && rows[i].textContent !== line) rows[i].textContent = line;
});

// Called by the web host with the screen's pixels (RGBA, width by height) whenever it shows
// the screen; x, y, w, h is what changed.
Module.showScreen = (data, width, height, x, y, w, h) => {
    const resized = pixels.width !== width || pixels.height !== height;
    if (resized) {
        pixels.width = width;
        pixels.height = height;
        textMode = height === 400;
        if (!textMode) rows.forEach(row => { row.textContent = ""; });
        describe();
        showEditing();
    }
    pixels.getContext("2d").putImageData(new ImageData(data, width, height), 0, 0, x, y, w, h);
    if (resized) resize();
    else present(x, y, w, h);
    if (Module.firstScreen === undefined) {
        Module.firstScreen = performance.now();
        // The legend's long text laid out after the first screen, not on its way.
        if (legendOpens) {
            legend.open = true;
            arrange();
        }
    }
};
Module.screenPixels = pixels;  // for the tests, which read the screen as the program gave it

// The on-screen keys: label, caption, KeyboardEvent.key and .code as a keyboard without Shift
// gives them, and what it does, for the tooltip.
const keyTable = [
    ["X", "turn x", "Turn the cube about the x axis"], ["Y", "turn y", "Turn the cube about the y axis"],
    ["Z", "turn z", "Turn the cube about the z axis"],
    ["W", "+x", "Move the cube along x, plus"], ["S", "−x", "Move the cube along x, minus"],
    ["H", "+y", "Move the cube along y, plus"], ["N", "−y", "Move the cube along y, minus"],
    ["Q", "+z", "Move the cube along z, plus"], ["A", "−z", "Move the cube along z, minus"],
    ["V", "bigger", "Enlarge the cube by the scale factor"], ["B", "smaller", "Shrink the cube by the scale factor"],
    ["I", "angles", "On the help screen: set the two angles"], ["O", "steps", "On the help screen: set the three steps"],
    ["P", "help", "Back to the help screen"],
].map(([c, caption, title]) => [c, caption, c.toLowerCase(), "Key" + c, "", title]).concat([
    ["Enter", "draw", "Enter", "Enter", "wide", "Draw the picture; ends a value in a field"],
    ["Esc", "end", "Escape", "Escape", "wide", "End the program"],
    ..."1234567890".split("").map(d => [d, "", d, "Digit" + d, "editing", "Type " + d + " into the field"]),
    ["-", "minus", "-", "Minus", "editing", "Type a minus sign into the field"],
    [".", "point", ".", "Period", "editing", "Type a decimal point into the field"],
    ["e", "exp", "e", "KeyE", "editing", "Type e, the exponent, into the field"],
    ["Backspace", "erase", "Backspace", "Backspace", "wide editing", "Erase the last character typed"],
]);
for (const [label, caption, key, code, kind, title] of keyTable) {
    const button = document.createElement("button");
    button.type = "button";
    button.append(label);
    if (caption) button.append(" ", Object.assign(document.createElement("small"), { textContent: caption }));
    button.title = title;
    if (kind) button.className = kind;
    // A tap is the keydown a keyboard gives, so it takes the keyboard's way into the program.
    button.onclick = () => document.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
    keys.append(button);
}
// The editing keys only where there are fields: on the help screen; laid out anew where they
// are shown.
function showEditing() {
    for (const button of keys.querySelectorAll(".editing")) button.hidden = !textMode;
    if (!keys.hidden) arrange();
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
layout.addEventListener("mousedown", e => { if (e.target.closest("#panel button, #panel summary, #help")) e.preventDefault(); });

function toggleFullScreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
    }
}
$("full-screen").onclick = toggleFullScreen;
$("full-screen").hidden = !document.fullscreenEnabled;  // phones whose browser has none for a page
document.addEventListener("fullscreenchange", () => {
    $("full-screen").textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
});

// Every key typed on the page goes to the program (the web host listens on the document),
// except Alt+Enter, the page's full screen; Esc typed in full screen, which leaves it (where
// the browser does not take that Esc itself); Tab and Shift+Tab, which move among the page's
// controls; Esc on a control that has the focus, which gives the focus back to the screen;
// the keys typed into the link's field; and Enter and Space on a control, which are its own.
addEventListener("keydown", e => {
    const control = e.target.closest && e.target.closest("button, summary, a, input, select, textarea");
    if (e.key === "Enter" && e.altKey && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.repeat) toggleFullScreen();
    } else if (e.key === "Escape" && e.isTrusted && document.fullscreenElement) {
        e.preventDefault();
        e.stopPropagation();
        document.exitFullscreen().catch(() => {});
    } else if (e.key === "Tab") {
        e.stopPropagation();
    } else if (e.key === "Escape" && control) {
        e.preventDefault();
        e.stopPropagation();
        shown.focus();
    } else if (e.target === linkField) {
        e.stopPropagation();
    } else if ((e.key === "Enter" || e.key === " ") && control) {
        e.stopPropagation();
    }
}, true);

// The heading's Help: the legend opened and in sight; from the keyboard, the focus on it.
$("help").onclick = e => {
    e.preventDefault();
    legend.open = true;
    arrange();
    showLegend();
    if (e.detail === 0) legend.firstElementChild.focus();
};

// The screenshot: the screen in the monitor's 4:3 at its own width, rows repeated whole
// (640x400 and 640x350 become 640x480), as a PNG download.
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
    canvas.toBlob(blob => download(blob, "dravenok-" + new Date().toISOString().slice(0, 19).replace(/\D/g, "") + ".png"),
                  "image/png");
};

// The program asks for the address's settings (src/app/entry_web.cpp); a value it would not
// take is ignored, and said so here at once.
Module.linkValue = name => query.get(name);
Module.linkValueRead = (name, form) => {
    const value = query.get(name);
    if (form === null) {
        taken.push(name + "=" + encodeURIComponent(value));
        if (name === "adapter" && value === "none")
            say("The link's adapter=none is a PC without a graphics adapter: the help screen works, " +
                "and Enter, which starts the graphics for the picture, ends the program with the " +
                "graphics library's error.");
    } else {
        const what = name === "adapter" ? "the adapter is" : name === "lang" ? "the language is" : "its field on the help screen takes";
        say(`The link's ${name}=${value} is ignored: ${what} ${form}.`);
    }
    arrange();
};
Module.linkKeys = keysOfLink();

// The link to the picture shown: this page with the settings of this run and every key value
// the program has read, which the program, being deterministic, follows to the same screen.
function pictureLink(lang = taken.includes("lang=en") ? "en" : "cs") {
    const parts = taken.filter(part => !part.startsWith("lang="));
    if (lang === "en") parts.unshift("lang=en");
    if (read.length) parts.push("keys=" + keysText(read));
    return location.origin + location.pathname + (parts.length ? "?" + parts.join("&") : "");
}

// The other language: the same run again, its settings and every key read so far, so that the
// program comes back to this very screen with the other texts.
const inEnglish = query.get("lang") === "en";
$("language").textContent = inEnglish ? "Czech" : "English";
$("language").lang = inEnglish ? "cs" : "en";
$("language").onclick = event => {
    event.preventDefault();
    location.href = pictureLink(inEnglish ? "cs" : "en");
};
// Where the clipboard is refused, the link is shown in a field to copy from; the keys typed
// there are the field's. A link longer than servers are sure to take is offered as a file
// instead, which the page opens again. The next key the program reads makes them, and "Link
// copied", stale.
const linkField = $("link"), longestLink = 8000;
let linkShown = false, linkCopied = false;
$("copy-link").onclick = () => {
    const link = pictureLink();
    if (link.length > longestLink) {
        $("long-link-text").textContent = `This picture's link would be ${link.length.toLocaleString("en")} characters, ` +
            `more than a link is sure to keep (${longestLink.toLocaleString("en")}). Save it as a file; ` +
            "\u201cOpen a saved link\u201d under \u201cHow to use it\u201d, or a drop on the page, opens it again.";
        $("save-link").onclick = () => download(new Blob([link + "\n"], { type: "text/plain" }), "dravenok-link.txt");
        $("long-link").hidden = false;
        linkShown = true;
        arrange();
        return;
    }
    const show = () => {
        linkField.value = link;
        $("link-box").hidden = false;
        linkShown = true;
        arrange();
        linkField.focus();
        linkField.select();
    };
    if (!navigator.clipboard || !navigator.clipboard.writeText) return show();
    navigator.clipboard.writeText(link).then(() => {
        $("copy-link").textContent = "Link copied";
        linkCopied = true;
        if (linkShown) hideLink();
    }, show);
};
function hideLink() {
    $("link-box").hidden = $("long-link").hidden = true;
    linkShown = false;
    arrange();
}

// Offers `blob` as a download named `name`.
let lastDownload = "";
function download(blob, name) {
    if (lastDownload) URL.revokeObjectURL(lastDownload);
    lastDownload = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = lastDownload;
    link.download = name;
    link.click();
}

// A saved link opened again: kept for this tab, and the page loaded afresh on it.
async function openLinkFile(file) {
    const text = (await file.text()).trim();
    let link = null;
    try {
        link = new URL(text, location.href);
    } catch {}  // no address at all: link stays null
    if (!link || !text.includes("?") || link.origin + link.pathname !== location.origin + location.pathname) {
        say(`${file.name} is no saved link of this page.`);
        arrange();
        return;
    }
    sessionStorage.setItem("dravenok.link", link.search);
    history.replaceState(null, "", location.pathname + "#link-file");
    location.reload();
}
$("open-link").onclick = () => $("link-file").click();
$("link-file").onchange = () => { if ($("link-file").files[0]) openLinkFile($("link-file").files[0]); };
addEventListener("dragover", e => e.preventDefault());
addEventListener("drop", e => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) openLinkFile(e.dataTransfer.files[0]);
});
// (Cheap: a link's keys come through here too, thousands of them before the first screen.)
Module.keyRead = value => {
    read.push(value);
    if (linkCopied) {
        linkCopied = false;
        $("copy-link").textContent = "Copy link";
    }
    if (linkShown) hideLink();
};

function showEnd(status) {
    let text = status === 0 ? "The program has ended." : `The program has ended with status ${status}.`;
    if (status === 255 && query.get("adapter") === "none")
        text += " The link's adapter=none gives it no graphics adapter, so the picture could not start; the graphics library says why:";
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
function showStop(why) {
    $("end-status").textContent = "The program stopped: " + why;
    $("end").hidden = false;
    $("again").focus();
}
// main runs through ccall because only ccall's promise still has its status after Asyncify
// has suspended it.
Module.onRuntimeInitialized = () => {
    ccall("main", "number", [], [], { async: true }).then(showEnd, showStop);
};

// Wakes the program's key wait, which then takes what a control asked for and waits again.
function wakeProgram() {
    const wake = Module.wakeProgram;
    Module.wakeProgram = null;
    if (wake) wake();
}

// Record, a toggle: the program records the screen at its key waits until the next press,
// which hands the GIF over as a download. The press wakes the key wait, where the recorder runs.
$("record").onclick = () => {
    Module.recordAsked = true;
    wakeProgram();
};

// Numbers, a toggle: while the panel is open the web host hands it, at each key wait, the
// lines of the program's numbers that every host's panel shows, which the page shows as they
// are, the step's matrix (its rows between bars) typeset as a matrix. Opening it wakes the
// key wait for the numbers of this one. Copy takes the lines as text; where the clipboard is
// refused, it selects them.
const numbersText = $("numbers-text");
let numbersLines = "";
Module.showNumbers = text => {
    numbersLines = text;
    const parts = [];
    let matrix = null;
    for (const line of text.replace(/\n$/, "").split("\n")) {
        const row = /^ +\|(.*) \|$/.exec(line);
        if (!row) {
            matrix = null;
            parts.push(Object.assign(document.createElement("div"), { textContent: line }));
            continue;
        }
        if (!matrix) {
            matrix = document.createElement("table");
            matrix.setAttribute("aria-label", "The matrix of the last step");
            parts.push(Object.assign(document.createElement("div"), { className: "matrix" }));
            parts.at(-1).append(matrix);
        }
        const cells = matrix.insertRow();
        for (const entry of row[1].trim().split(/ +/)) cells.insertCell().textContent = entry;
    }
    const height = numbers.offsetHeight;
    numbersText.replaceChildren(...parts);
    $("copy-numbers").textContent = "Copy";
    if (numbers.offsetHeight !== height) arrange();
};
$("show-numbers").onclick = () => {
    const on = numbers.hidden;
    numbers.hidden = !on;
    $("show-numbers").setAttribute("aria-pressed", on);
    Module.numbersOpen = on;
    arrange();
    // Scrolled to where its heading and first lines are out of sight.
    const top = numbers.getBoundingClientRect().top - panel.getBoundingClientRect().top;
    if (on && (top < 0 || top > panel.clientHeight - 80)) panel.scrollTop += top;
    if (on) wakeProgram();
};
$("copy-numbers").onclick = () => {
    const select = () => getSelection().selectAllChildren(numbersText);
    if (!navigator.clipboard || !navigator.clipboard.writeText) return select();
    navigator.clipboard.writeText(numbersLines).then(() => { $("copy-numbers").textContent = "Copied"; }, select);
};
// Record says Stop while it records.
Module.showRecording = on => {
    const record = $("record");
    record.textContent = on ? "Stop" : "Record";
    record.title = on ? "Stop recording, and download the GIF" : "Record the screen as an animated GIF until the next press";
    record.classList.toggle("on", on);
};

$("again").onclick = () => location.reload();

// Open where there is room for it beside the screen, from the first screen on.
const legendOpens = !touch && matchMedia("(min-aspect-ratio: 3/2) and (min-height: 600px)").matches;
addEventListener("resize", arrange);
legend.addEventListener("toggle", () => {
    if (legend.open === arrangedOpen) return;  // opened by the page, which arranged for it
    arrange();
    if (legend.open) showLegend();
});
new ResizeObserver(layOut).observe(stage);
showKeys(touch);
})();
